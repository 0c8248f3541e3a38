#include "commands/hardware/PointCommands.h"

namespace velmora::commands::hardware {

PointCommands::~PointCommands() = default;

} // namespace velmora::commands::hardware
