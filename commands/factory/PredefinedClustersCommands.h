#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class PredefinedClustersCommands : public Command
{
public:
    ~PredefinedClustersCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::factory
