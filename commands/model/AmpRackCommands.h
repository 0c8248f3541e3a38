#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

class AmpRackCommands : public Command
{
public:
    ~AmpRackCommands() override;
};

} // namespace velmora::commands::model
