#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

class FacesCommands : public Command
{
public:
    ~FacesCommands() override;
};

} // namespace velmora::commands::accessory_loudspeaker
