#pragma once

#include "hardware/model/FilterScope.h"

#include <cmath>
#include <string>
#include <vector>

namespace velmora::acoustics {

// A filter as the API lists it.
struct FilterDataCore
{
    FilterScope scope = FilterScope::Unknown;
    std::string type;   // category; one filter per type in a scope
    std::string preset; // preset name within the category
    double gain = 0.0;  // dB
    double delay = 0.0;
    bool polarity = false; // true: inverted
    bool custom = false;   // added by a client rather than read from a hardware file
};

// A filter as a client adds it: the description and an optional transfer function.
struct FilterDataSet : FilterDataCore
{
    std::vector<double> reals;
    std::vector<double> imags;
};

// True when gain, delay and every real and imaginary part are finite numbers. A NaN would pass the
// clamps of a filter and poison every response it is multiplied into, so owners refuse such a set.
inline bool hasOnlyFiniteValues(const FilterDataSet& set)
{
    const auto finite = [](const std::vector<double>& values) {
        for (const double v : values)
            if (!std::isfinite(v))
                return false;
        return true;
    };
    return std::isfinite(set.gain) && std::isfinite(set.delay) && finite(set.reals) && finite(set.imags);
}

} // namespace velmora::acoustics
