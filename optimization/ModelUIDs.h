#pragma once

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The cluster to optimise and its mirrored partner (0 for none).
struct ClusterUidPair
{
    uint64_t clusterUid = 0;
    uint64_t partnerUid = 0;
};

// What the optimiser may look at: every cluster of the model and every surface, in child order.
struct ModelUIDs
{
    std::vector<uint64_t> clusterIds;
    std::vector<uint64_t> surfaceIds;
};

} // namespace velmora::optimization
