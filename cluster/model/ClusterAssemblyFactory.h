#pragma once

#include "cluster/model/ClusterAssembly.h"

#include <string>

namespace velmora::loudspeaker {

class ClusterAssemblyFactory
{
public:
    // Row for "row", Column for "column" (whole text, letter case ignored); None for any other
    // text, the empty one included.
    static ClusterAssembly ParseClusterAssembly(std::string text);
};

} // namespace velmora::loudspeaker
