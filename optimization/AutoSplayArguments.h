#pragma once

#include "optimization/LevelAtXZ.h"

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The request of an auto-splay run, filled by the auto-splay command.
struct AutoSplayArguments
{
    std::vector<uint64_t> uids; // the cluster to optimise, optionally its mirrored partner second
    bool lockTop = false;
    double topOvershootCabinets = 0.5;
    std::vector<LevelAtXZ> targetLevels;
    uint64_t referenceIndex = 0; // index into targetLevels of the level the others are relative to
    std::vector<uint64_t> grouping; // the cabinet grouping of the near-field correction
};

} // namespace velmora::optimization
