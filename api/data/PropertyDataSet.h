#pragma once

#include "api/data/PropertyDatum.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::data {

// The data series of one object, named by its UID.
struct PropertyDataSet
{
    std::uint64_t uid = 0;
    std::vector<PropertyDatum> datums;

    std::string toString() const;
};

} // namespace velmora::data
