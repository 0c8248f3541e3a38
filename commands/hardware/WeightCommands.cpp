#include "commands/hardware/WeightCommands.h"

namespace velmora::commands::hardware {

WeightCommands::~WeightCommands() = default;

} // namespace velmora::commands::hardware
