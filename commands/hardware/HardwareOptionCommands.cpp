#include "commands/hardware/HardwareOptionCommands.h"

namespace velmora::commands::hardware {

HardwareOptionCommands::~HardwareOptionCommands() = default;

} // namespace velmora::commands::hardware
