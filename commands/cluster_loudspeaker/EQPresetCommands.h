#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster_loudspeaker {

// (5|6, 29): the factory EQ presets of a cluster (those of its first loudspeaker's model, scope
// Cluster) or of a component of the model (scopes Loudspeaker and AmpChannel): the catalogue
// (GetList), the active ones (Get), activating (Set) and deactivating (Remove) them row by row.
class EQPresetCommands : public Command
{
public:
    ~EQPresetCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // Rows applied in order up to the first that fails; those before it stay applied.
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster_loudspeaker
