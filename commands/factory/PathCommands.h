/*
 * Declares the command that reads and sets the hardware database and predefined clusters folders.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class PathCommands : public Command
{
public:
    ~PathCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::factory
