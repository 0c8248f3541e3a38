#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "TransformInv": the inverse of the placement matrix that the placement keeps (all zeros for a
// singular transform), copied under the placement's lock.
class TransformInvCommands : public Command
{
public:
    ~TransformInvCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
