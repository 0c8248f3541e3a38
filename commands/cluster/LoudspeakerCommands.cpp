#include "commands/cluster/LoudspeakerCommands.h"

namespace velmora::commands::cluster {

LoudspeakerCommands::~LoudspeakerCommands() = default;

} // namespace velmora::commands::cluster
