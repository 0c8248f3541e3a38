#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// (14, 76): the amplifiers of one rack: listed in rack order, a new one of a catalogue model
// added, one taken out (its loudspeaker links dropped).
class AmpRackAmpCommands : public Command
{
public:
    ~AmpRackAmpCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::hardware
