#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class MuteCommands : public Command
{
public:
    ~MuteCommands() override;
};

} // namespace velmora::commands::cluster
