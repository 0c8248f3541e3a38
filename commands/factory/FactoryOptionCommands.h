#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class FactoryOptionCommands : public Command
{
public:
    ~FactoryOptionCommands() override;
};

} // namespace velmora::commands::factory
