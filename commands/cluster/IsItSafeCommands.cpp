#include "commands/cluster/IsItSafeCommands.h"

namespace velmora::commands::cluster {

IsItSafeCommands::~IsItSafeCommands() = default;

} // namespace velmora::commands::cluster
