/*
 * Holds every object's data series of one result, one set per object.
 */
#pragma once

#include "api/data/PropertyDataSet.h"

#include <vector>

namespace velmora::data {

struct PropertyData
{
    std::vector<PropertyDataSet> dataSets;
};

} // namespace velmora::data
