#include "commands/cluster/OriginCommands.h"

namespace velmora::commands::cluster {

OriginCommands::~OriginCommands() = default;

} // namespace velmora::commands::cluster
