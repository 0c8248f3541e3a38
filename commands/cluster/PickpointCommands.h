#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Active (Get) and available (GetList) pick points per component, as a pick-point table.
// Registered under (Cluster, Pickpoint).
class PickpointCommands : public Command
{
public:
    ~PickpointCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
