#include "commands/loudspeaker/LoudspeakerAmpCommands.h"

namespace velmora::commands::loudspeaker {

LoudspeakerAmpCommands::~LoudspeakerAmpCommands() = default;

} // namespace velmora::commands::loudspeaker
