#include "commands/factory/FamilyCommands.h"

namespace velmora::commands::factory {

FamilyCommands::~FamilyCommands() = default;

} // namespace velmora::commands::factory
