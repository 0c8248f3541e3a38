#include "commands/accessory_loudspeaker/ComponentViewCommands.h"

namespace velmora::commands::accessory_loudspeaker {

ComponentViewCommands::~ComponentViewCommands() = default;

} // namespace velmora::commands::accessory_loudspeaker
