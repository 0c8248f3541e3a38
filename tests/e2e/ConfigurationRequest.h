#pragma once

// The parameters of a cluster Configuration Set, shared by the rigging end-to-end tests.

#include "CommandSession.h"

#include "api/data/PropertyTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// A configuration action with a pitch in degrees when one is given and, for action 2, one row of
// the pick-point table per component (names joined by ",").
inline void fillConfiguration(Params& p, std::uint64_t cluster, std::int64_t action,
                              const std::vector<std::pair<std::uint64_t, std::string>>& picks,
                              std::optional<double> pitch)
{
    p.add("UID", cluster);
    p.add("ConfigurationAction", action);
    if (pitch)
        p.add("Pitch", *pitch);
    if (action == 2)
    {
        data::PropertyTable table;
        table.addHeader({ "UIDComponent", "PickPoints" });
        for (const auto& [component, names] : picks)
            table.addRow({ component, names });
        p.add("PickPointTable", table);
    }
}

} // namespace velmora::test
