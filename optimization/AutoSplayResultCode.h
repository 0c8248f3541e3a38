/*
 * Numeric codes for an auto-splay result's state; notRun (0) is a new result's state, and every
 * value is written out, so the numbers stay fixed.
 */
#pragma once

#include <cstdint>

namespace velmora::optimization {

// The state of an auto-splay result.
enum AutoSplayResultCode : int32_t
{
    notRun = 0,
    success = 1,
    invalidClusterUids = 10,
    noSurfaces = 13,
    topOvershootTooSmall = 14,
    tooFewTargetLevels = 15,
    tooFewCabinets = 16,
    clusterNotFound = 22,
    partnerClusterNotFound = 23,
    notLineArray = 24,
    keelUnreachable = 30,
    nfcInvalid = 31,
};

} // namespace velmora::optimization
