#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class OriginCommands : public Command
{
public:
    ~OriginCommands() override;
};

} // namespace velmora::commands::cluster
