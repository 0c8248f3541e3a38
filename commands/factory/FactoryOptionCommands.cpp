#include "commands/factory/FactoryOptionCommands.h"

namespace velmora::commands::factory {

FactoryOptionCommands::~FactoryOptionCommands() = default;

} // namespace velmora::commands::factory
