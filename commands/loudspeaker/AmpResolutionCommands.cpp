#include "commands/loudspeaker/AmpResolutionCommands.h"

namespace velmora::commands::loudspeaker {

AmpResolutionCommands::~AmpResolutionCommands() = default;

} // namespace velmora::commands::loudspeaker
