#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The location of a cluster. Registered under (Cluster, Origin).
class OriginCommands : public Command
{
public:
    ~OriginCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
