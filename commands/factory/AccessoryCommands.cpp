#include "commands/factory/AccessoryCommands.h"

namespace velmora::commands::factory {

AccessoryCommands::~AccessoryCommands() = default;

} // namespace velmora::commands::factory
