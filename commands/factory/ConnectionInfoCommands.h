#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

// How a catalogue model can be joined: one row per connection, then one per allowed option, with
// the pick points each leaves open. Reads a full instance of the model.
class ConnectionInfoCommands : public Command
{
public:
    ~ConnectionInfoCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
