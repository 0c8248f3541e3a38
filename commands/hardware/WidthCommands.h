#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "Width" of a physical object below the model system: a component's extent along x, a
// cluster's along y.
class WidthCommands : public Command
{
public:
    ~WidthCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
