#pragma once

#include "api/Command.h"
#include "api/data/PropertyTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora::commands::cluster {

// Rigging accessories of a cluster (every component that is no loudspeaker): listed, added by
// model name, taken out again. Registered under (Cluster, Accessory).
class AccessoryCommands : public Command
{
public:
    ~AccessoryCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;

    // Fills the overrides from a ConnectionOptionTable (position -> option name, the first row of a
    // position wins, an empty name names none); false, writing nothing, for a table that is not
    // exactly the two columns with at least one row of the right cell types.
    static bool getConnectionOptionTableValues(const data::PropertyTable& table,
                                               std::map<uint64_t, std::optional<std::string>>& overrides);
};

} // namespace velmora::commands::cluster
