#include "commands/hardware/WidthCommands.h"

namespace velmora::commands::hardware {

WidthCommands::~WidthCommands() = default;

} // namespace velmora::commands::hardware
