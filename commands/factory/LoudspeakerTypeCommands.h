/*
 * Declares the command that lists loudspeaker types from the catalogue.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class LoudspeakerTypeCommands : public Command
{
public:
    ~LoudspeakerTypeCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
