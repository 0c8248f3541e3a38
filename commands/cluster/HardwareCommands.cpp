#include "commands/cluster/HardwareCommands.h"

namespace velmora::commands::cluster {

HardwareCommands::~HardwareCommands() = default;

} // namespace velmora::commands::cluster
