#include "commands/cluster/OrientationCommands.h"

namespace velmora::commands::cluster {

OrientationCommands::~OrientationCommands() = default;

} // namespace velmora::commands::cluster
