#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class LoudspeakerCommands : public Command
{
public:
    ~LoudspeakerCommands() override;
};

} // namespace velmora::commands::factory
