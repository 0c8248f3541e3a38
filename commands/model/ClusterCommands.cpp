#include "commands/model/ClusterCommands.h"

namespace velmora::commands::model {

ClusterCommands::~ClusterCommands() = default;

} // namespace velmora::commands::model
