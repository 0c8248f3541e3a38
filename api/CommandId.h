#pragma once

#include <cstdint>

namespace velmora {

// The verb of a request; each selects one operation of a Command. No other value is a verb.
enum class CommandId : std::uint32_t
{
    Get = 1,
    Set = 2,
    GetMin = 3,
    GetMax = 4,
    Add = 5,
    Remove = 6,
    GetList = 7,
};

} // namespace velmora
