#include "commands/hardware/AmpRackAmpCommands.h"

namespace velmora::commands::hardware {

AmpRackAmpCommands::~AmpRackAmpCommands() = default;

} // namespace velmora::commands::hardware
