/*
 * Declares the catalogue command that lists component names with their types.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class AccessoryTypeCommands : public Command
{
public:
    ~AccessoryTypeCommands() override;
};

} // namespace velmora::commands::factory
