#pragma once

#include "core/EqualIgnoreCase.h"
#include "hardware/model/FilterData.h"
#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::acoustics {

using ActiveFilters = std::vector<std::shared_ptr<UniversalFilter>>;

// A client's filter built from its description; empty when a value is not finite.
inline std::shared_ptr<UniversalFilter> makeClientFilter(FilterDataSet set)
{
    if (!hasOnlyFiniteValues(set))
        return nullptr;
    auto filter = std::make_shared<UniversalFilter>();
    filter->assignCustom(std::move(set));
    return filter;
}

// The descriptions of the non-empty filters, in list order.
inline std::vector<FilterDataCore> describeFilters(const ActiveFilters& filters)
{
    std::vector<FilterDataCore> result;
    for (const auto& filter : filters)
        if (filter)
            result.push_back(filter->getFilterData());
    return result;
}

// Erases every filter whose type equals type ignoring case; true when one was erased.
inline bool eraseFiltersOfType(ActiveFilters& filters, const std::string& type)
{
    const auto before = filters.size();
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                                 [&](const std::shared_ptr<UniversalFilter>& filter) {
                                     return filter && std::equalIgnoreCase(filter->getType(), type);
                                 }),
                  filters.end());
    return filters.size() != before;
}

} // namespace velmora::acoustics
