#include "commands/loudspeaker/ControlsCommands.h"

namespace velmora::commands::loudspeaker {

ControlsCommands::~ControlsCommands() = default;

} // namespace velmora::commands::loudspeaker
