#include "commands/loudspeaker/CoverageCommands.h"

namespace velmora::commands::loudspeaker {

CoverageCommands::~CoverageCommands() = default;

} // namespace velmora::commands::loudspeaker
