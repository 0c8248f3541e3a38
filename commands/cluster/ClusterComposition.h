#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "hardware/model/HardwareComponent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::commands::cluster {

// The Add, Remove and GetList work that the loudspeaker and accessory commands share; the
// commands differ only in the name key, the database lookup and the form of the removal check.
class ClusterComposition
{
public:
    using Overrides = std::map<uint64_t, std::optional<std::string>>;
    using Create = std::function<std::shared_ptr<hardware::HardwareComponent>(const std::string& name)>;

    enum class RemovalCheck
    {
        ByUid,
        ByComponent,
    };

    enum class Listing
    {
        All,
        Loudspeakers,
        Accessories,
    };

    ClusterComposition() = delete;

    static ResultCodes add(const data::Properties& request, data::Properties& response, const char* nameKey,
                           const Create& create);
    static ResultCodes remove(const data::Properties& request, data::Properties& response, RemovalCheck check);
    static ResultCodes list(const data::Properties& request, data::Properties& response, Listing listing);

    // A ConnectionOptionTable as overrides per position; false (overrides untouched) when the
    // table has not exactly two columns, no rows, or first-row cells of other types.
    static bool readConnectionOptionTable(const data::PropertyTable& table, Overrides& overrides);
};

} // namespace velmora::commands::cluster
