#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// The weighting names results can be asked for, "WeightingFunctions", in byte order.
class WeightingCommands : public Command
{
public:
    ~WeightingCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::simulation
