#pragma once

#include "api/Command.h"

namespace velmora::commands {

// The engine's version text, under "Version". Request keys are ignored.
class VersionCommand : public Command
{
public:
    ~VersionCommand() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands
