#pragma once

#include <string>
#include <vector>

namespace velmora::mechanical {

// The rigging configurations a cluster can take.
class ClusterConfigFactory
{
public:
    // "Default", "Flown", "Ground", in that order.
    static std::vector<std::string> getNames() { return { "Default", "Flown", "Ground" }; }
};

} // namespace velmora::mechanical
