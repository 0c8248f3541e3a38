#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster_loudspeaker {

class EQPresetCommands : public Command
{
public:
    ~EQPresetCommands() override;
};

} // namespace velmora::commands::cluster_loudspeaker
