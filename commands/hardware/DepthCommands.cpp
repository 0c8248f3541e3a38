#include "commands/hardware/DepthCommands.h"

namespace velmora::commands::hardware {

DepthCommands::~DepthCommands() = default;

} // namespace velmora::commands::hardware
