#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class TransformCommands : public Command
{
public:
    ~TransformCommands() override;
};

} // namespace velmora::commands::hardware
