#pragma once

#include <cstdint>

namespace velmora::loudspeaker {

// How the cabinets of a cluster are put together: side by side in a row, or stacked in a column.
enum class ClusterAssembly : int32_t
{
    None = 0,
    Row = 1,
    Column = 2,
};

} // namespace velmora::loudspeaker
