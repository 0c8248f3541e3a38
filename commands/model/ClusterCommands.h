#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

// The engine's clusters as model objects. Add makes an empty cluster at "Vertex" (three doubles)
// with the rigging configuration "ConfigurationName" ("Default", "Flown" or "Ground", letter case
// counting), optionally a point source ("IsPointSource") and assembled as "AssemblyConfig" ("row"
// or "column"); filling it is left to the cluster commands.
class ClusterCommands : public Command
{
public:
    ~ClusterCommands() override;

    // "UIDs" of the engine's clusters, in the order they were added.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // "UID" of the new cluster. An unknown configuration name is InvalidArgument and adds nothing.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the cluster "UID"; leaves the reply as it came.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::model
