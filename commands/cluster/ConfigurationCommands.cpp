#include "commands/cluster/ConfigurationCommands.h"

namespace velmora::commands::cluster {

ConfigurationCommands::~ConfigurationCommands() = default;

} // namespace velmora::commands::cluster
