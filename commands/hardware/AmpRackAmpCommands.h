#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class AmpRackAmpCommands : public Command
{
public:
    ~AmpRackAmpCommands() override;
};

} // namespace velmora::commands::hardware
