#include "commands/hardware/TransformCommands.h"

namespace velmora::commands::hardware {

TransformCommands::~TransformCommands() = default;

} // namespace velmora::commands::hardware
