#include "commands/cluster/DelayCommands.h"

namespace velmora::commands::cluster {

DelayCommands::~DelayCommands() = default;

} // namespace velmora::commands::cluster
