/*
 * Declares the command class for amplifier catalogue queries.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class FactoryAmpCommands : public Command
{
public:
    ~FactoryAmpCommands() override;
};

} // namespace velmora::commands::factory
