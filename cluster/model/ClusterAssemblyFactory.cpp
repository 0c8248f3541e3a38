/*
 * Turns a text into a ClusterAssembly by testing it against the two assembly names in turn, and
 * falls back to None when neither matches.
 */
#include "cluster/model/ClusterAssemblyFactory.h"

#include "core/EqualIgnoreCase.h"

namespace velmora::loudspeaker {

ClusterAssembly ClusterAssemblyFactory::ParseClusterAssembly(std::string text)
{
    if (std::equalIgnoreCase(text, "row"))
        return ClusterAssembly::Row;
    if (std::equalIgnoreCase(text, "column"))
        return ClusterAssembly::Column;
    return ClusterAssembly::None;
}

} // namespace velmora::loudspeaker
