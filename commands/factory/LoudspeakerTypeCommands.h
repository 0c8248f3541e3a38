#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class LoudspeakerTypeCommands : public Command
{
public:
    ~LoudspeakerTypeCommands() override;
};

} // namespace velmora::commands::factory
