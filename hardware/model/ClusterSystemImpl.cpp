/*
 * Keeps the model root's system filters, one per exact type, built from data sets. Each mutating
 * method changes the list inside a scoped lock and calls notifyFilterChange only after leaving it,
 * so listeners never run under the root's lock. Read methods copy the list under the same lock.
 */
#include "hardware/model/ClusterSystemImpl.h"

#include "core/ChangeMsg.h"
#include "core/EqualIgnoreCase.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora::model {

ClusterSystemImpl::ClusterSystemImpl() = default;

// The broadcaster base starts empty and is then assigned under the source's lock, so its listeners
// and the filters come from one consistent state.
ClusterSystemImpl::ClusterSystemImpl(const ClusterSystemImpl& other) : System(other), ChangeSelfBroadcaster()
{
    std::lock_guard<const Lock> guard(other.getLock());
    ChangeSelfBroadcaster::operator=(other);
    filters = other.filters;
}

ClusterSystemImpl::~ClusterSystemImpl() = default;

ClusterSystemImpl* ClusterSystemImpl::clone(bool) const
{
    return new ClusterSystemImpl(*this);
}

void ClusterSystemImpl::notifyFilterChange()
{
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SYSTEM_FILTER) };
    NotifyListeners(&msg);
}

bool ClusterSystemImpl::addFilter(acoustics::FilterDataSet set)
{
    // Checked before anything is built, so a set with a non-finite value allocates nothing and
    // leaves the list untouched.
    if (!acoustics::hasOnlyFiniteValues(set))
        return false;
    auto filter = std::make_shared<acoustics::UniversalFilter>();
    filter->assignCustom(std::move(set));

    // Announced after the model root's lock is released (see core/Lock.h).
    bool changed = false;
    {
        std::lock_guard<const Lock> guard(getLock());
        // The scope is known only after the filter has taken its data, so the check follows
        // construction; returning here discards the new filter.
        if (filter->getScope() != acoustics::FilterScope::System)
            return false;
        const std::string type = filter->getType();
        // The type must match exactly, case included, whereas removeFilter ignores case; null
        // entries never match.
        const auto sameType = std::find_if(filters.begin(), filters.end(), [&type](const auto& f) {
            return f && f->getType() == type;
        });
        // Replacing in place keeps the type at the position where it was first added.
        if (sameType == filters.end())
            filters.push_back(std::move(filter));
        else if (*sameType != filter)
            *sameType = std::move(filter);
        else
            return true;
        changed = true;
    }
    if (changed)
        notifyFilterChange();
    return true;
}

std::vector<acoustics::FilterDataCore> ClusterSystemImpl::listFilters()
{
    std::lock_guard<const Lock> guard(getLock());
    std::vector<acoustics::FilterDataCore> listed;
    listed.reserve(filters.size());
    // Null entries are skipped, so the result may be shorter than the stored list.
    for (const auto& f : filters)
        if (f)
            listed.push_back(f->getFilterData());
    return listed;
}

bool ClusterSystemImpl::removeFilter(std::string name)
{
    {
        std::lock_guard<const Lock> guard(getLock());
        const auto before = filters.size();
        // Every case-insensitive match goes: if "HPF" and "hpf" were added as separate types,
        // removing "hpf" drops both.
        filters.erase(std::remove_if(filters.begin(), filters.end(),
                                     [&name](const auto& f) { return f && std::equalIgnoreCase(f->getType(), name); }),
                      filters.end());
        // An unchanged size means nothing matched, so no message is sent.
        if (filters.size() == before)
            return false;
    }
    notifyFilterChange();
    return true;
}

void ClusterSystemImpl::removeAllFilters()
{
    {
        std::lock_guard<const Lock> guard(getLock());
        // An empty list returns early, so no message is sent when nothing changes.
        if (filters.empty())
            return;
        filters.clear();
    }
    notifyFilterChange();
}

std::vector<std::shared_ptr<acoustics::UniversalFilter>> ClusterSystemImpl::getFilters() const
{
    std::lock_guard<const Lock> guard(getLock());
    // Copies the shared pointers only; the filter objects stay shared with the list.
    return filters;
}

} // namespace velmora::model
