#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "Transform": the placement matrix of any placed object below the model system (transducers
// included), copied under the placement's lock.
class TransformCommands : public Command
{
public:
    ~TransformCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
