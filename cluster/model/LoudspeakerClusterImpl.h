#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::model {

// The cluster implementation, the only cluster class the engine accepts. Its changes reach its
// listeners (the engine among them) through its own broadcaster. The cluster lock is its node's
// lock.
//
// So far this is the shell the engine and the model commands need: identity, children, placement
// (mode 1: the pivot is carried to the location), the broadcaster, the configuration name, the
// assembly and the point-source flag. Composition, rigging, hardware options, arrivals and
// cluster filters come with the cluster model; until then the cluster contributes no arrivals,
// accepts no filter, and its components offer no assembly option.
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

    // Every accepted name, the current one included, starts the configuration afresh.
    bool setConfigurationName(std::string_view name) override;
    std::string_view getConfigurationName() const override;

    // Until the cluster lays out its stack, the joints of its children tell: the neighbour
    // recorded on the component's joint in use at that position.
    std::shared_ptr<hardware::HardwareComponent>
    getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>& component,
                          mechanical::ConnectionPosition position) const override;
    // Sets the option on the two joints that meet there (the neighbour's at the opposite side).
    bool SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                            mechanical::ConnectionPosition position, std::string name) override;

    loudspeaker::ClusterAssembly getActiveAssembly() const override;
    bool canSetAssembly(loudspeaker::ClusterAssembly assembly) const override;
    // An allowed assembly is stored even when no component activates an option for it (false).
    bool setAssembly(loudspeaker::ClusterAssembly assembly) override;

    bool getIsPointSource() const override;
    void setIsPointSource(bool pointSource) override;

    void OnChangeMsg(ChangeMsg* msg) override;

private:
    bool hasComponents() const;

    std::string_view configurationName; // one of the constant configuration names
    loudspeaker::ClusterAssembly activeAssembly = loudspeaker::ClusterAssembly::Row;
    bool isPointSource = false;
};

} // namespace velmora::model
