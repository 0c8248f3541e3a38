#include "commands/cluster/BOMCommands.h"

namespace velmora::commands::cluster {

BOMCommands::~BOMCommands() = default;

} // namespace velmora::commands::cluster
