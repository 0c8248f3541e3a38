#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

class LoudspeakerAmpCommands : public Command
{
public:
    ~LoudspeakerAmpCommands() override;
};

} // namespace velmora::commands::loudspeaker
