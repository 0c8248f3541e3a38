#pragma once

#include "api/Command.h"

namespace velmora::commands::measurement {

class DataCommands : public Command
{
public:
    ~DataCommands() override;
};

} // namespace velmora::commands::measurement
