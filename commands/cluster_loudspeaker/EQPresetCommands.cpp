#include "commands/cluster_loudspeaker/EQPresetCommands.h"

namespace velmora::commands::cluster_loudspeaker {

EQPresetCommands::~EQPresetCommands() = default;

} // namespace velmora::commands::cluster_loudspeaker
