#pragma once

#include "core/Placement.h"
#include "optimization/IKeel.h"
#include "optimization/RayXZ.h"
#include "optimization/SplayVector.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}

namespace velmora::optimization {

class CoverageAreas;
class SpeakerKeel;

// The keel of a whole line array: its cabinet keels chained the way the cabinets hang, each in the
// frame of the one above, moved by its joint's hang offset and turned by the splay between them,
// below an origin offset (the top grid) inside the array's own placement. Copies share the cabinet
// keels. Cabinets follow a change of the placement, the origin or the splays only after
// syncNeighbors.
//
// Lock order: keelLock, then one at a time the splay vector's, a cabinet keel's or the origin's
// lock; the placement's own lock last.
class ArrayKeel : public IKeel
{
public:
    ArrayKeel() = default;
    // Shares the cabinet keels; copying onto itself throws std::invalid_argument.
    ArrayKeel(const ArrayKeel& other);
    ArrayKeel& operator=(const ArrayKeel&) = delete;

    // Appends a cabinet below the others. The top cabinet brings the allowed splays; every later
    // one adds its current splay name when that is allowed. A null loudspeaker adds nothing.
    void addSpeaker(const std::shared_ptr<hardware::LoudspeakerImpl>& loudspeaker, bool sync);
    // Appends a cabinet keel below the others and leaves the splays alone: the caller chooses the
    // splay of the new joint itself. A null keel adds nothing; nothing is re-chained.
    void appendCabinet(std::shared_ptr<SpeakerKeel> cabinet);
    // Turns every cabinet by its splay (only when there is one splay per neighbouring pair) and
    // re-chains all cabinet transforms.
    void syncNeighbors();

    // 30n + 1 points in the array's parent frame, always transformed: the top cabinet's front edge
    // down to its front centre, then a bridge of 30 samples from each front centre to the next
    // (straight for a zero splay, else an arc), then the bottom cabinet's lower half. With more
    // splays than pairs only the pairs are bridged. No cabinet gives the one point (0, 0).
    std::vector<PointXZ> getKeelXZ(bool transformed) const override;

    // An independent copy of cabinet index; empty past the end.
    std::shared_ptr<SpeakerKeel> getSpeaker(std::size_t index) const;
    // The front ray of cabinet index; the zero ray past the end.
    RayXZ getSpeakerRay(std::size_t index) const;
    std::size_t getSpeakerCount() const;
    // Where the bottom ray of the last cabinet meets the audience, as an arc length. When it meets
    // no segment: minus the distance from the first segment's start to where the two lines cross.
    // NaN without a cabinet, without areas, or without segments.
    double getBottomOfCoverageS(const std::shared_ptr<CoverageAreas>& areas) const;

    std::vector<std::string> getAllowedSplays() const;
    // The splay vector itself, for choosing the splay of each pair.
    SplayVector& getSplays();

    // Location and orientation of the origin offset below the array's placement (the top grid).
    void setArrayOrigin(const Placement& origin);
    math::Matrix4x4T<double> getArrayOriginTransform() const;

private:
    // Caller holds keelLock.
    void appendBridge(const SpeakerKeel& upper, const SpeakerKeel& lower, math::Angle splay,
                      std::vector<PointXZ>& result, std::size_t& position) const;

    Placement arrayOrigin;
    std::vector<std::shared_ptr<SpeakerKeel>> speakers; // top cabinet first
    SplayVector splays; // value j: the splay between cabinet j and cabinet j + 1
};

} // namespace velmora::optimization
