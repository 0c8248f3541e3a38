#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class ActiveConnectionOptionCommands : public Command
{
public:
    ~ActiveConnectionOptionCommands() override;
};

} // namespace velmora::commands::hardware
