#include "commands/cluster/PropagationDelayCommands.h"

namespace velmora::commands::cluster {

PropagationDelayCommands::~PropagationDelayCommands() = default;

} // namespace velmora::commands::cluster
