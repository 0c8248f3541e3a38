#include "commands/hardware/BoundsCommands.h"

namespace velmora::commands::hardware {

BoundsCommands::~BoundsCommands() = default;

} // namespace velmora::commands::hardware
