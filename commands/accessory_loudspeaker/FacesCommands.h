#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

// (6|12, 23): the outline faces of a component in the model, in stored order.
class FacesCommands : public Command
{
public:
    ~FacesCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::accessory_loudspeaker
