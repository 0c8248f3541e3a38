#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class TransformInvCommands : public Command
{
public:
    ~TransformInvCommands() override;
};

} // namespace velmora::commands::hardware
