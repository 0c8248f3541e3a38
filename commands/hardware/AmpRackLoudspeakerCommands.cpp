#include "commands/hardware/AmpRackLoudspeakerCommands.h"

namespace velmora::commands::hardware {

AmpRackLoudspeakerCommands::~AmpRackLoudspeakerCommands() = default;

} // namespace velmora::commands::hardware
