#include "commands/factory/VersionCommands.h"

namespace velmora::commands::factory {

VersionCommands::~VersionCommands() = default;

} // namespace velmora::commands::factory
