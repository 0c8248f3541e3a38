#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class FamilyCommands : public Command
{
public:
    ~FamilyCommands() override;
};

} // namespace velmora::commands::factory
