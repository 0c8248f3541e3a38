#include "commands/model/TransferFunctionCommands.h"

namespace velmora::commands::model {

TransferFunctionCommands::~TransferFunctionCommands() = default;

} // namespace velmora::commands::model
