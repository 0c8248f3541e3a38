#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "Depth" of a physical object below the model system: a component's extent along y, a
// cluster's along x.
class DepthCommands : public Command
{
public:
    ~DepthCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
