#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// The engine's drive level, "DriveLevel", in dBu; stored as given, without a range check.
class DriveLevelCommands : public Command
{
public:
    ~DriveLevelCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
