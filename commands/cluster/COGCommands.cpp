#include "commands/cluster/COGCommands.h"

namespace velmora::commands::cluster {

COGCommands::~COGCommands() = default;

} // namespace velmora::commands::cluster
