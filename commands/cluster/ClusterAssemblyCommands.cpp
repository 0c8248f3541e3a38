#include "commands/cluster/ClusterAssemblyCommands.h"

namespace velmora::commands::cluster {

ClusterAssemblyCommands::~ClusterAssemblyCommands() = default;

} // namespace velmora::commands::cluster
