#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Every component of a cluster, in stack order. Registered under (Cluster, Hardware).
class HardwareCommands : public Command
{
public:
    ~HardwareCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
