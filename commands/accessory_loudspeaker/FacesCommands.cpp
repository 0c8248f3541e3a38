#include "commands/accessory_loudspeaker/FacesCommands.h"

namespace velmora::commands::accessory_loudspeaker {

FacesCommands::~FacesCommands() = default;

} // namespace velmora::commands::accessory_loudspeaker
