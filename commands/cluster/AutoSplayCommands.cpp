#include "commands/cluster/AutoSplayCommands.h"

namespace velmora::commands::cluster {

AutoSplayCommands::~AutoSplayCommands() = default;

} // namespace velmora::commands::cluster
