#include "commands/accessory_loudspeaker/DescriptionCommands.h"

namespace velmora::commands::accessory_loudspeaker {

DescriptionCommands::~DescriptionCommands() = default;

} // namespace velmora::commands::accessory_loudspeaker
