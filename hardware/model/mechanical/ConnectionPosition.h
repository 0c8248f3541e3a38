#pragma once

#include <cstdint>
#include <string_view>

namespace velmora::mechanical {

// The side of a component where a joint sits: a bit set. A position given to a query is a mask,
// and a joint matches when its position shares a bit with it.
enum ConnectionPosition : int32_t
{
    None = 0,
    Above = 0x1,
    Below = 0x2,
    Left = 0x10,
    Right = 0x20,
    Front = 0x100,
    Back = 0x200,
    All = 0x333, // the six sides together
};

// True when the two positions have a bit in common.
constexpr bool sharesBit(int32_t a, int32_t b) noexcept
{
    return (a & b) != 0;
}

// The side that meets this one on a joined neighbour: Above with Below, Left with Right, Front
// with Back, All with All; any other value pairs with None.
constexpr ConnectionPosition oppositePosition(ConnectionPosition position) noexcept
{
    switch (position)
    {
    case Above: return Below;
    case Below: return Above;
    case Left: return Right;
    case Right: return Left;
    case Front: return Back;
    case Back: return Front;
    case All: return All;
    default: return None;
    }
}

// The text form ("None", "Above", ..., "All"); empty for a value that is no single side, None or
// All.
std::string_view positionToString(ConnectionPosition position) noexcept;

} // namespace velmora::mechanical
