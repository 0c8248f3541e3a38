#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

class AmpResolutionCommands : public Command
{
public:
    ~AmpResolutionCommands() override;
};

} // namespace velmora::commands::loudspeaker
