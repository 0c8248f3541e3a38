#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class DetailsCommands : public Command
{
public:
    ~DetailsCommands() override;
};

} // namespace velmora::commands::hardware
