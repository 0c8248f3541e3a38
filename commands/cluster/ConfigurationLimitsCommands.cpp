#include "commands/cluster/ConfigurationLimitsCommands.h"

namespace velmora::commands::cluster {

ConfigurationLimitsCommands::~ConfigurationLimitsCommands() = default;

} // namespace velmora::commands::cluster
