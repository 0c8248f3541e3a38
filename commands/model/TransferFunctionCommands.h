#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

class TransferFunctionCommands : public Command
{
public:
    ~TransferFunctionCommands() override;
};

} // namespace velmora::commands::model
