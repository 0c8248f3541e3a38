#include "commands/factory/AccessoryTypeCommands.h"

namespace velmora::commands::factory {

AccessoryTypeCommands::~AccessoryTypeCommands() = default;

} // namespace velmora::commands::factory
