#include "commands/measurement/DataCommands.h"

namespace velmora::commands::measurement {

DataCommands::~DataCommands() = default;

} // namespace velmora::commands::measurement
