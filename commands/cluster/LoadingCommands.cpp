#include "commands/cluster/LoadingCommands.h"

namespace velmora::commands::cluster {

LoadingCommands::~LoadingCommands() = default;

} // namespace velmora::commands::cluster
