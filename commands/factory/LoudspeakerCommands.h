/*
 * Declares the command for one loudspeaker's details and for filtered lists of loudspeaker names.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class LoudspeakerCommands : public Command
{
public:
    ~LoudspeakerCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
