#include "commands/hardware/HeightCommands.h"

namespace velmora::commands::hardware {

HeightCommands::~HeightCommands() = default;

} // namespace velmora::commands::hardware
