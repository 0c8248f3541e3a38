#pragma once

#include "core/ChangeAspect.h"
#include "core/ChangeSelfBroadcaster.h"
#include "hardware/model/System.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::model {

// Sent by the model root when a system filter is added or replaced.
constexpr uint64_t ASPECT_SYSTEM_FILTER = changeTag("sys");

// The model root the engine creates: a System that announces its changes. Lock order: the node
// lock, then the broadcaster's lock.
//
// The system filters are kept as their descriptions until the filter model exists; the rules of
// the list (scope System only, one filter per type, replacement in place) are the final ones.
class ClusterSystemImpl : public System, public ChangeSelfBroadcaster
{
public:
    ClusterSystemImpl();
    ~ClusterSystemImpl() override;

    // Accepts a filter of scope System: replaces the filter of the same type (exact match) in
    // place or appends it, and sends ASPECT_SYSTEM_FILTER. False for any other scope.
    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    // Removes every filter whose type equals name ignoring case.
    bool removeFilter(std::string name) override;
    void removeAllFilters() override;

private:
    std::vector<acoustics::FilterDataSet> filters;
};

} // namespace velmora::model
