/*
 * Declares a command that handles only GetList requests, overriding the base Command's const list
 * handler.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class VersionCommands : public Command
{
public:
    ~VersionCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
