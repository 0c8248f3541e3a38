#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

// The engine's amp racks as model objects: made empty, listed and removed by "AmpRackUID".
class AmpRackCommands : public Command
{
public:
    ~AmpRackCommands() override;

    // "AmpRackUIDs" of the engine's racks, in the order they were added.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // "AmpRackUID" of a new, empty rack; Failed when none was made.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the rack "AmpRackUID". The engine is looked for before the key, and a missing key
    // is InvalidArgument like a key of another type; Failed when the engine keeps the rack.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::model
