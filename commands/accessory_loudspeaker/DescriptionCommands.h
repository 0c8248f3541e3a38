#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

class DescriptionCommands : public Command
{
public:
    ~DescriptionCommands() override;
};

} // namespace velmora::commands::accessory_loudspeaker
