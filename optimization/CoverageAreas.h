#pragma once

#include "core/Lock.h"
#include "core/Orientation.h"
#include "core/math/Vector3T.h"
#include "optimization/PointXZ.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::optimization {

class AreaCrossSegments;
struct TrimPoint;

// The stretch of the coverage line a cluster has to cover, between two limits, measured by one
// arc length s that starts at 0 and runs along the kept segments, continuous across gaps. Every
// operation holds the lock; it nests inside a coverage target's and outside a segment list's.
class CoverageAreas
{
public:
    CoverageAreas() = default;
    CoverageAreas(const CoverageAreas&) = delete;
    CoverageAreas& operator=(const CoverageAreas&) = delete;

    // Processes the given list in place (grouped, origin (0, z of the cluster), obstruction cut
    // away, bridged) and keeps, as a new list with origin (0, 0), its pieces from the segment
    // holding from to the segment holding to, clipped there, without pieces of surface type 0 or
    // with the bit 4; a limit on no segment sets no limit. The limits may come in either order
    // along the line, and a segment holding both keeps the part between them; limits at one point
    // keep that segment from the point to its end, or, for a point at its end, from its start to
    // the point. The limits are stored as given. A null or empty list is stored as given.
    void setCrossSegments(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                          Orientation orientation, PointXZ from, PointXZ to);
    // As above, the limits being the nearest and the farthest of the targets along the processed
    // line, every kind of piece counted (of two at one place the first is the nearer, the last
    // the farther); a target on no segment counts at the line's nearer end (a tie at the far end)
    // and as a limit sets none. No targets set no limit. The limits chosen are stored.
    void setCrossSegments(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                          Orientation orientation, const std::vector<PointXZ>& targets);
    // Ends the stretch at a point of the line (a cabinet's hit): from the last kept segment
    // backwards, while more than one remains, a segment starting beyond the hit goes and the first
    // one that does not is cut at the hit; the first segment is never cut. The length shrinks by
    // what was cut off and the far limit becomes the hit.
    void endAt(const TrimPoint& hit);
    // The arc length at p; NaN when p lies on no kept segment or there are none.
    double xz2s(PointXZ p) const;
    // Where p counts along the stretch: its arc length, or for a point off it the nearer end (0
    // or the length; a tie counts at the far end). NaN only without a kept segment.
    double placeAlong(PointXZ p) const;

    // The kept segments; null until setCrossSegments.
    std::shared_ptr<AreaCrossSegments> getSegments() const;
    // The length of the stretch: the last kept segment's arc length at its end.
    double getTotalLength() const;

private:
    // A point's place along a processed line, ordered along it: the segment that holds it and the
    // fraction along that segment; -1 before the start and the segment count past the end.
    struct LinePlace
    {
        int64_t segment = 0;
        double fraction = 0.0;
        bool operator<(const LinePlace& other) const
        {
            return segment != other.segment ? segment < other.segment : fraction < other.fraction;
        }
    };

    // Stores the cluster and the line and cuts it between the first and the last of the limits, or,
    // when outermost, between the nearest and the farthest of them along the processed line.
    void setLine(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                 Orientation orientation, const std::vector<PointXZ>& limits, bool outermost);
    // Callers hold both locks.
    void processLine(AreaCrossSegments& line) const;
    static LinePlace placeOnLine(const AreaCrossSegments& line, PointXZ p);
    void limitLine(const AreaCrossSegments& line, PointXZ from, PointXZ to);

    std::shared_ptr<AreaCrossSegments> segments;
    math::Vector3T<double> clusterPosition;
    Orientation clusterOrientation;
    PointXZ fromPoint;
    PointXZ toPoint;
    double totalLength = 0.0;
    mutable Lock lock;
};

} // namespace velmora::optimization
