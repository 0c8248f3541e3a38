#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

// The link between a loudspeaker in a cluster and an amplifier in an amp rack, read from either
// side ("LoudspeakerUID" or "AmpUID", exactly one) as "ConnectedLoudspeakersTable", made (Set) and
// removed (Remove). The link is kept on both sides: relinking takes the loudspeaker off its former
// amplifier, and every Remove, "AmpUID" 0 included, clears both sides. Without an engine every
// verb answers NotReady; a link the model refuses answers InvalidArgument.
class LoudspeakerAmpCommands : public Command
{
public:
    ~LoudspeakerAmpCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::loudspeaker
