#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "BoundingBox" of a cluster, a component or an amp rack below the model system.
class BoundsCommands : public Command
{
public:
    ~BoundsCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
