/*
 * Declares the command that answers the list of loudspeaker families in the catalogue.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class FamilyCommands : public Command
{
public:
    ~FamilyCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
