#include "commands/model/AmpRackCommands.h"

namespace velmora::commands::model {

AmpRackCommands::~AmpRackCommands() = default;

} // namespace velmora::commands::model
