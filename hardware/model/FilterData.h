#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::acoustics {

// The level a filter applies to.
enum class FilterScope : int32_t
{
    Unknown = -1,
    System = 0,
    Cluster = 1,
    Loudspeaker = 2,
    AmpChannel = 3,
};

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

} // namespace velmora::acoustics
