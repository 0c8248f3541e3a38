#include "commands/factory/FactoryAmpCommands.h"

namespace velmora::commands::factory {

FactoryAmpCommands::~FactoryAmpCommands() = default;

} // namespace velmora::commands::factory
