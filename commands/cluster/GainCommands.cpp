#include "commands/cluster/GainCommands.h"

namespace velmora::commands::cluster {

GainCommands::~GainCommands() = default;

} // namespace velmora::commands::cluster
