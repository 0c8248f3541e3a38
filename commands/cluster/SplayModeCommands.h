#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The splay mode of a cluster as a word. Registered under (Cluster, SplayMode).
class SplayModeCommands : public Command
{
public:
    ~SplayModeCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
