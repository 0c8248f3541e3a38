#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

// The splay-angle options of a catalogue model in each splay mode. Reads a full instance.
class SplayCommands : public Command
{
public:
    ~SplayCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
