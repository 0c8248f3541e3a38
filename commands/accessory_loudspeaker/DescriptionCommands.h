#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

// (6|12, 22): the description text of a component in the model.
class DescriptionCommands : public Command
{
public:
    ~DescriptionCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::accessory_loudspeaker
