#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// The catalogue identity of one hardware component below the model system (in a cluster or an
// amp rack): "Type" as a name, "Family", "Name", "Description" and "Aliases" (always present).
class DetailsCommands : public Command
{
public:
    ~DetailsCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
