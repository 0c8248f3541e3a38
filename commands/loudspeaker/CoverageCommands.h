#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

class CoverageCommands : public Command
{
public:
    ~CoverageCommands() override;
};

} // namespace velmora::commands::loudspeaker
