#pragma once

#include "optimization/LevelAtXZ.h"

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The request of an auto-splay run.
struct AutoSplayArguments
{
    std::vector<uint64_t> UIDs; // the cluster to optimise, optionally its mirrored partner second
    bool LockTopOfCluster = false;
    double TopOvershootCabinets = 0.0;
    std::vector<LevelAtXZ> TargetLevels;
    uint64_t ReferenceIndex = 0; // index into TargetLevels of the level the others are relative to
    std::vector<uint64_t> Grouping;
};

} // namespace velmora::optimization
