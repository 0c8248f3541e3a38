#include "commands/loudspeaker/MuteCommands.h"

namespace velmora::commands::loudspeaker {

MuteCommands::~MuteCommands() = default;

} // namespace velmora::commands::loudspeaker
