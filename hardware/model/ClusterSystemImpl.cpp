#include "hardware/model/ClusterSystemImpl.h"

#include "core/ChangeMsg.h"
#include "core/EqualIgnoreCase.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora::model {

ClusterSystemImpl::ClusterSystemImpl() = default;

ClusterSystemImpl::~ClusterSystemImpl() = default;

bool ClusterSystemImpl::addFilter(acoustics::FilterDataSet set)
{
    std::lock_guard<const Lock> guard(getLock());
    if (set.scope != acoustics::FilterScope::System)
        return false;
    const auto sameType = std::find_if(filters.begin(), filters.end(),
                                       [&set](const acoustics::FilterDataSet& f) { return f.type == set.type; });
    if (sameType != filters.end())
        *sameType = std::move(set);
    else
        filters.push_back(std::move(set));
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SYSTEM_FILTER) };
    NotifyListeners(&msg);
    return true;
}

std::vector<acoustics::FilterDataCore> ClusterSystemImpl::listFilters()
{
    std::lock_guard<const Lock> guard(getLock());
    return { filters.begin(), filters.end() };
}

bool ClusterSystemImpl::removeFilter(std::string name)
{
    std::lock_guard<const Lock> guard(getLock());
    const auto before = filters.size();
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                                 [&name](const acoustics::FilterDataSet& f) { return std::equalIgnoreCase(f.type, name); }),
                  filters.end());
    return filters.size() < before;
}

void ClusterSystemImpl::removeAllFilters()
{
    std::lock_guard<const Lock> guard(getLock());
    filters.clear();
}

} // namespace velmora::model
