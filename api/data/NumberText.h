#pragma once

#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace velmora::data {

// The log's text form of a number: what a default narrow output stream writes (a bool as 1 or 0,
// integers in decimal, floating point as %g with six significant digits), independent of the
// global locale, with every not-a-number written "nan" whatever its sign bit.
template <typename T>
std::string numberText(T value)
{
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::isnan(value))
            return "nan";
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace velmora::data
