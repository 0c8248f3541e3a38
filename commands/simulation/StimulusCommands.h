#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// The engine's active stimulus ("ActiveStimulus") and the names it may take ("Stimuli").
class StimulusCommands : public Command
{
public:
    ~StimulusCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // Only a stimulus name exactly as listed (letter case counts) is taken.
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
