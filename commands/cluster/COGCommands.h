#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// A cluster's centre of gravity in model coordinates. Registered under (Cluster, COG).
class COGCommands : public Command
{
public:
    ~COGCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
