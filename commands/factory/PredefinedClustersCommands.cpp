#include "commands/factory/PredefinedClustersCommands.h"

namespace velmora::commands::factory {

PredefinedClustersCommands::~PredefinedClustersCommands() = default;

} // namespace velmora::commands::factory
