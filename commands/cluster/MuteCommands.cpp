#include "commands/cluster/MuteCommands.h"

namespace velmora::commands::cluster {

MuteCommands::~MuteCommands() = default;

} // namespace velmora::commands::cluster
