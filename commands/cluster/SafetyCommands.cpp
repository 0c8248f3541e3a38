#include "commands/cluster/SafetyCommands.h"

namespace velmora::commands::cluster {

SafetyCommands::~SafetyCommands() = default;

} // namespace velmora::commands::cluster
