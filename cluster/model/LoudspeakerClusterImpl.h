#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora::model {

// The cluster implementation, the only cluster class the engine accepts. Its changes reach its
// listeners (the engine among them) through its own broadcaster.
//
// So far this is the shell the engine needs: identity, children, placement (mode 1: the pivot is
// carried to the location) and the broadcaster. Composition, arrivals and cluster filters come
// with the cluster model; until then the cluster contributes no arrivals and accepts no filter.
class LoudspeakerClusterImpl : public LoudspeakerCluster,
                               public IChangeListener,
                               public ChangeSelfBroadcaster,
                               public std::enable_shared_from_this<LoudspeakerClusterImpl>
{
public:
    LoudspeakerClusterImpl();
    ~LoudspeakerClusterImpl() override;

    uint64_t getNumArrivals() const override;

    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    bool removeFilter(std::string name) override;
    void removeAllFilters() override;

    void OnChangeMsg(ChangeMsg* msg) override;
};

} // namespace velmora::model
