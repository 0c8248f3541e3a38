#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class OrientationCommands : public Command
{
public:
    ~OrientationCommands() override;
};

} // namespace velmora::commands::cluster
