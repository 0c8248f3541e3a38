#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Cluster mute flag. Registered under (Cluster, Mute).
class MuteCommands : public Command
{
public:
    ~MuteCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
