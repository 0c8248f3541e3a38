#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Roll, pitch and yaw of a cluster in degrees. Registered under (Cluster, Orientation).
class OrientationCommands : public Command
{
public:
    ~OrientationCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
