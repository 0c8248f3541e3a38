#include "commands/cluster/AccessoryCommands.h"

namespace velmora::commands::cluster {

AccessoryCommands::~AccessoryCommands() = default;

} // namespace velmora::commands::cluster
