#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Cluster delay in milliseconds, 0 to 10000. Registered under (Cluster, Delay).
class DelayCommands : public Command
{
public:
    ~DelayCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
