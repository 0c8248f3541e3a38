#include "commands/factory/ConnectionInfoCommands.h"

namespace velmora::commands::factory {

ConnectionInfoCommands::~ConnectionInfoCommands() = default;

} // namespace velmora::commands::factory
