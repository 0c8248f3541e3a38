#include "commands/hardware/TransformInvCommands.h"

namespace velmora::commands::hardware {

TransformInvCommands::~TransformInvCommands() = default;

} // namespace velmora::commands::hardware
