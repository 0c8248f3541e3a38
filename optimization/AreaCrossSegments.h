#pragma once

#include "core/Lock.h"
#include "core/math/Angle.h"
#include "optimization/AimPoint.h"
#include "optimization/AreaCrossSegment.h"
#include "optimization/PointXZ.h"
#include "optimization/TrimPoint.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::optimization {

// The cross segments of the audience in one cluster's vertical plane: built one per surface,
// grouped into chains that meet end to start, then processed and measured along the arc length.
// Every operation holds the list's lock for its whole run.
class AreaCrossSegments
{
public:
    using Segments = std::vector<AreaCrossSegment>;

    AreaCrossSegments() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument.
    AreaCrossSegments(const AreaCrossSegments& other);
    AreaCrossSegments& operator=(const AreaCrossSegments& other);

    // Removes that segment; the later ones move down one place.
    void erase(Segments::iterator position);
    // Appends copies of the other list's segments; the origin stays.
    void addSegments(AreaCrossSegments other);
    // Orders the segments by AreaCrossSegment::compareCrossSegments; segments that compare equal
    // keep their order.
    void sort();
    // The distinct group numbers present, ascending.
    std::vector<uint64_t> groupNumbers() const;
    // The position after the run of segments that starts at the first one of the group; the end
    // when the group is absent. Segments of one group lie together once sorted.
    Segments::iterator groupEnd(uint64_t group);
    // The same origin and copies of the group's run of segments; empty when the group is absent.
    AreaCrossSegments getGroup(uint64_t group) const;

    // The positions in pool of every segment connected to seed: touching it end to start or start
    // to end (each world coordinate within 1e-6) and of a surface not yet visited, then those
    // connected to each of them, depth first in pool order. Appends each found segment's surface
    // to visited and a copy of it to found, in the order returned.
    static std::vector<uint64_t> findNeighbors(AreaCrossSegment seed, std::vector<AreaCrossSegment>& pool,
                                               std::vector<uint64_t>& visited, std::vector<AreaCrossSegment>& found);
    // Gives every chain of touching segments a new group number (rising in list order), sorts, and
    // merges neighbours of one group that run in the same direction.
    void generateGroups();

    // A list is single-group when it holds segments and all of one group.
    // For a single-group list the smallest and the largest bearing of its points seen from origin
    // (0 ahead, -pi/2 straight down); empty for any other list.
    std::vector<math::Angle> groupAngles() const;
    // For a single-group list the first start and every end, in list order; empty otherwise.
    std::vector<PointXZ> groupPoints() const;
    // Cuts a single-group list at the point, keeping what lies before or after it; a piece left
    // with no length goes. Gives the kept segments the point's newGroup when that is not 0.
    void trimGroup(TrimPoint point);
    // Removes from the farther of two single-group lists with one origin what the nearer hides
    // from that origin. When their lines cross or one was cut in two, whatever remains of both
    // ends up regrouped in b and a is left empty. Holds both locks (ScopedLockPair), so one list
    // given twice throws std::invalid_argument.
    static void trimForObstruction(AreaCrossSegments& a, AreaCrossSegments& b);
    // Turns a grouped list into the coverage line: cuts away what other groups and other pieces
    // of the same group hide from origin, numbers the groups 10, 20, ... by mean bearing from the
    // lowest up (equal bearings keep their order), and bridges consecutive groups with segments
    // of surface type 2, surface 0, numbered 15, 25, ... Regrouped pieces go round again, for a
    // bounded number of rounds: past it what remains is kept untrimmed, with one line on standard
    // error.
    void processGroups();

    // Where the whole line through origin along the unit direction first crosses a segment, in
    // list order; empty for a direction not of unit length, an empty list or no crossing. A level
    // line crosses a segment whose heights enclose its own, whichever way the segment slopes.
    std::optional<TrimPoint> findIntersection(PointXZ direction, PointXZ origin) const;
    // The position of the first segment that holds the point; -1 when none does. Off a segment's
    // ends a point still counts within a height window from the lower to the higher of its two
    // heights, each widened outward by 5% of its own magnitude: the same for rising and falling
    // segments and at any height.
    int64_t findWhichSegment(PointXZ point) const;
    // The point at arc length s on the first segment whose range holds it; a default aim point
    // when none does.
    AimPoint getAimpoint(double s) const;

    PointXZ origin; // the cluster's position in the plane
    Segments segments;
    mutable Lock lock;
};

} // namespace velmora::optimization
