#include "commands/hardware/ActiveConnectionOptionCommands.h"

namespace velmora::commands::hardware {

ActiveConnectionOptionCommands::~ActiveConnectionOptionCommands() = default;

} // namespace velmora::commands::hardware
