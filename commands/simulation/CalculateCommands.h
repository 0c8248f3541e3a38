#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// Starts and cancels the calculation of measurements and reports which are still calculating.
// Both directions use the table "Calculate": Set takes the columns "UID" (uint64) and "Calculate"
// (bool: true starts, anything else cancels), found by name in any letter case; Get answers
// "UID" and "CalcRunning" for the measurements listed in "UIDs".
class CalculateCommands : public Command
{
public:
    ~CalculateCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // Returns once the engine has queued the work; the calculation runs on the engine's threads.
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
