#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// A cluster's bill of material as a table. Registered under (Cluster, BOM).
class BOMCommands : public Command
{
public:
    ~BOMCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
