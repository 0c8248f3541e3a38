#include "commands/factory/LoudspeakerTypeCommands.h"

namespace velmora::commands::factory {

LoudspeakerTypeCommands::~LoudspeakerTypeCommands() = default;

} // namespace velmora::commands::factory
