#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// Creates, lists and removes measurements. "MeasType" (int64, low 32 bits) is the measurement's
// type; Add also takes the optional settings "ReferenceUID" (uint64), "Delay" (double) and
// "IgnoreMuteIDs" (vector of uint64).
class MeasurementCommands : public Command
{
public:
    ~MeasurementCommands() override;

    // "UIDs" ascending, all measurements or those of the optional "MeasType".
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // "UID" of the new measurement. An optional setting of another type refuses the whole request.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the listed "UIDs"; unknown ones are ignored. A running calculation is not cancelled.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
