#pragma once

#include "api/Command.h"

namespace velmora::commands::environment {

// The relative humidity of the process-wide acoustic environment, "Humidity", in percent,
// limited to 0 ... 100.
class HumidityCommands : public Command
{
public:
    ~HumidityCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // The fixed limits; no lock taken.
    ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const override;
    // A value outside the limits applies the nearer limit and answers Failed with it.
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::environment
