#include "commands/cluster/SplayModeCommands.h"

namespace velmora::commands::cluster {

SplayModeCommands::~SplayModeCommands() = default;

} // namespace velmora::commands::cluster
