#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// The bandwidth names results can be asked for, "BandwidthStrings", in byte order.
class BandwidthCommands : public Command
{
public:
    ~BandwidthCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::simulation
