#include "commands/cluster/PickpointCommands.h"

namespace velmora::commands::cluster {

PickpointCommands::~PickpointCommands() = default;

} // namespace velmora::commands::cluster
