#pragma once

#include "hardware/model/FilterData.h"

#include <string>
#include <vector>

namespace velmora::acoustics {

// Accepts, lists and removes the filters of one level of the model (system, cluster, loudspeaker
// or amp channel).
class FilterInterface
{
public:
    virtual ~FilterInterface() = default;
    // True when the filter was appended or replaced the one of the same type.
    virtual bool addFilter(FilterDataSet set) = 0;
    virtual std::vector<FilterDataCore> listFilters() = 0;
    // Removes the filters of that name, ignoring case; true when one was removed.
    virtual bool removeFilter(std::string name) = 0;
    virtual void removeAllFilters() = 0;
};

} // namespace velmora::acoustics
