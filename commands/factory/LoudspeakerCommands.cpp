#include "commands/factory/LoudspeakerCommands.h"

namespace velmora::commands::factory {

LoudspeakerCommands::~LoudspeakerCommands() = default;

} // namespace velmora::commands::factory
