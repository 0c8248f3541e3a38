#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace velmora {

namespace data {

// Type codes 0-7. The index of an alternative is the same in every property variant and is the
// type code of the value on the wire, so the order of the alternatives below never changes.
enum class PrimitiveType : std::int64_t
{
    Bool = 0,
    Int = 1,
    Int64 = 2,
    UInt = 3,
    UInt64 = 4,
    Float = 5,
    Double = 6,
    String = 7,
};

} // namespace data

// A table cell or a triplet component.
using PrimitiveVariant =
    std::variant<bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t, float, double, std::string>;

namespace data {
using velmora::PrimitiveVariant;
} // namespace data

} // namespace velmora
