#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

class ComponentViewCommands : public Command
{
public:
    ~ComponentViewCommands() override;
};

} // namespace velmora::commands::accessory_loudspeaker
