#include "commands/hardware/DetailsCommands.h"

namespace velmora::commands::hardware {

DetailsCommands::~DetailsCommands() = default;

} // namespace velmora::commands::hardware
