#pragma once

#include "api/Command.h"

namespace velmora::commands::environment {

// The air temperature of the process-wide acoustic environment, "Temperature", in degrees
// Celsius, limited to -40 ... 60.
class TemperatureCommands : public Command
{
public:
    ~TemperatureCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // The fixed limits; no lock taken.
    ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const override;
    // A value outside the limits applies the nearer limit and answers Failed with it.
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::environment
