#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "Weight" of a physical object below the model system, in kilograms.
class WeightCommands : public Command
{
public:
    ~WeightCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
