#pragma once

#include "api/Command.h"

namespace velmora::commands::environment {

// Whether the process-wide acoustic environment applies air absorption, "AirLoss" (bool).
class AirLossCommands : public Command
{
public:
    ~AirLossCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::environment
