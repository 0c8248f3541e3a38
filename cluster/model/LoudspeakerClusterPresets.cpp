/*
 * Reads and removes the cluster's active EQ filters. Removal matches type and preset name
 * regardless of case, and observers are notified only after the node lock is released.
 */
#include "cluster/model/LoudspeakerClusterImpl.h"

#include "core/EqualIgnoreCase.h"
#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <mutex>

namespace velmora::model {

std::vector<std::shared_ptr<acoustics::UniversalFilter>> LoudspeakerClusterImpl::getActiveEQs() const
{
    return activeEqsCopy();
}

bool LoudspeakerClusterImpl::removeActiveEQ(const std::string& type, const std::string& name)
{
    {
        std::lock_guard<const Lock> guard(Node::lock);
        const auto found = std::find_if(activeEqs.begin(), activeEqs.end(), [&](const auto& filter) {
            return filter && std::equalIgnoreCase(filter->getType(), type)
                && std::equalIgnoreCase(filter->getPreset(), name);
        });
        if (found == activeEqs.end())
            return false;
        // Only the first match is erased; any later filter with the same type and name stays.
        activeEqs.erase(found);
    }
    notify(ASPECT_CLUSTER_EQ);
    return true;
}

} // namespace velmora::model
