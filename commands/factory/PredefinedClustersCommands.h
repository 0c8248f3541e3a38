#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class PredefinedClustersCommands : public Command
{
public:
    ~PredefinedClustersCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // "Name", else "Names": one new cluster per name (a name may repeat), each handed to the
    // engine; "UIDs" lists those made. Failed when a name gave no cluster.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::factory
