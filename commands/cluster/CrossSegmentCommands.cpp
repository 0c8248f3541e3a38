#include "commands/cluster/CrossSegmentCommands.h"

namespace velmora::commands::cluster {

CrossSegmentCommands::~CrossSegmentCommands() = default;

} // namespace velmora::commands::cluster
