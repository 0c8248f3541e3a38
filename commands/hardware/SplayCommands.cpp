#include "commands/hardware/SplayCommands.h"

namespace velmora::commands::hardware {

SplayCommands::~SplayCommands() = default;

} // namespace velmora::commands::hardware
