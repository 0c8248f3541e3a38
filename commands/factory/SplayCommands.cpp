#include "commands/factory/SplayCommands.h"

namespace velmora::commands::factory {

SplayCommands::~SplayCommands() = default;

} // namespace velmora::commands::factory
