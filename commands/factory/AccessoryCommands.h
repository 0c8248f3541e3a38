/*
 * Declares the catalogue command whose GetList answers the sorted hardware component names.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class AccessoryCommands : public Command
{
public:
    ~AccessoryCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
