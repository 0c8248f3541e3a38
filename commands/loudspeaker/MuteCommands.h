#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

// The mute flag of one loudspeaker ("Mute", bool): read and set.
class MuteCommands : public Command
{
public:
    ~MuteCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::loudspeaker
