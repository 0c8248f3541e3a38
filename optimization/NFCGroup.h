#pragma once

#include "optimization/CurveAlongS.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}

namespace velmora::optimization {

// One group of consecutive cabinets that shares a near-field correction, with the level change
// the group alone causes along the coverage line. A value copied whole; no lock: it lives inside
// one computeNFCs call.
struct NFCGroup
{
    std::vector<uint64_t> cabinetIndices; // in loudspeaker order of the optimised cluster
    // Each cabinet's loudspeaker, followed by the twin's of the same index when the twin has one.
    std::vector<std::shared_ptr<hardware::LoudspeakerImpl>> speakers;
    CurveAlongS sensitivity; // dB per correction step
    // The largest sensitivity, NaN values skipped; the lowest double for an empty curve.
    double maxSensitivity = std::numeric_limits<double>::lowest();
    double nfc = 0.0;
};

} // namespace velmora::optimization
