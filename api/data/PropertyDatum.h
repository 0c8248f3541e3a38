#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::data {

// One data series of a calculation result.
struct PropertyDatum
{
    // A data::DataType bit value, carried without interpretation.
    std::int64_t type = 0;
    std::vector<double> data;

    std::string toString() const;
};

} // namespace velmora::data
