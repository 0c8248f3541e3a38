#include "commands/factory/PathCommands.h"

namespace velmora::commands::factory {

PathCommands::~PathCommands() = default;

} // namespace velmora::commands::factory
