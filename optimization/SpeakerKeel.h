#pragma once

#include "core/math/Angle.h"
#include "core/math/Matrix4x4T.h"
#include "optimization/IKeel.h"
#include "optimization/RayXZ.h"
#include "optimization/SegmentXZ.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}

namespace velmora::optimization {

// The keel of one cabinet: its front edge from the upper to the lower front corner, in the frame
// of the cabinet above it (or of the array's origin for the top cabinet), moved by the joint's
// hang offset and turned by the splay between the two. Only the array keel's chaining changes it
// after construction.
class SpeakerKeel : public IKeel
{
public:
    // Corners, location and pivot from the loudspeaker, and the hang offset of the joint by which
    // the cluster hangs it from the component above; a null loudspeaker leaves every point at
    // (0, 0), the UID 0 and no offset.
    explicit SpeakerKeel(const std::shared_ptr<hardware::LoudspeakerImpl>& loudspeaker);
    // An independent keel with the same corners, splay and transform; under both keel locks.
    SpeakerKeel(const SpeakerKeel& other);
    SpeakerKeel& operator=(const SpeakerKeel&) = delete;

    // 31 samples down the front edge, 30 equal intervals.
    std::vector<PointXZ> getKeelXZ(bool transformed) const override;
    // Always transformed; the argument is not used.
    PointXZ getFrontCenter(bool transformed) const;
    // Upper to lower front corner, transformed.
    SegmentXZ getSpeakerAsSegment() const;
    // The bottom ray (along the bottom face, out of the front) or the front ray (through the
    // front centre, perpendicular to the front edge, outwards).
    RayXZ getRayXZ(bool bottom) const;

    math::Angle getSplay() const;
    uint64_t getLoudspeakerUid() const;
    // Where the cabinet hangs in the frame of the component above it, before its own location,
    // pivot and splay: the identity for a cabinet hung by its location alone.
    math::Matrix4x4T<double> getHangOffset() const;
    // Takes the splay and turns the keel by it, unless the splay is already nearly that value.
    void followSplay(math::Angle value);

private:
    math::Angle splay; // the splay to the cabinet above that the pitch reflects
    uint64_t loudspeakerUid = 0;
    PointXZ upperFront;
    PointXZ lowerFront;
    PointXZ lowerRear;
    PointXZ frontCenter;
    math::Matrix4x4T<double> hangOffset; // identity unless the cluster hangs the cabinet through a joint offset
};

} // namespace velmora::optimization
