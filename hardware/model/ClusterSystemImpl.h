#pragma once

#include "core/ChangeAspect.h"
#include "core/ChangeSelfBroadcaster.h"
#include "hardware/model/System.h"
#include "hardware/model/UniversalFilter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::model {

// Sent by the model root when a system filter is added, replaced or removed.
constexpr uint64_t ASPECT_SYSTEM_FILTER = changeTag("sys");

// The model root the engine creates: a System that announces its changes and holds the system
// filters, at most one per exact type, in the order their types were first added.
//
// Lock order: the node lock, then the broadcaster's lock, then (briefly) a filter's own lock.
class ClusterSystemImpl : public System, public ChangeSelfBroadcaster
{
public:
    ClusterSystemImpl();
    ~ClusterSystemImpl() override;

    // A copy with a new id: children cloned, stimulus and drive level copied, the same listeners,
    // and the same filter objects (shared, not duplicated). The flag is not read.
    ClusterSystemImpl* clone(bool flag) const override;

    // Accepts a filter of scope System whose values are all finite: it replaces the filter of the
    // same type (exact match) in place or is appended, and ASPECT_SYSTEM_FILTER is sent. False,
    // with nothing stored or sent, for any other scope or a non-finite value.
    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    // Removes every filter whose type equals name ignoring case and sends ASPECT_SYSTEM_FILTER when
    // one was removed, so that a running calculation does not finish with it.
    bool removeFilter(std::string name) override;
    // Empties the list; sends ASPECT_SYSTEM_FILTER when it held a filter.
    void removeAllFilters() override;

    // The filter objects themselves, in list order, for the acoustic prediction.
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getFilters() const;

private:
    ClusterSystemImpl(const ClusterSystemImpl& other);

    void notifyFilterChange();

    std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters;
};

} // namespace velmora::model
