#include "cluster/model/LoudspeakerClusterImpl.h"

#include "hardware/model/HardwareComponent.h"

#include <array>
#include <mutex>

namespace velmora::model {

namespace {

// The rigging configurations, by the names a client gives them.
constexpr std::array<std::string_view, 3> configurationNames{ "Default", "Flown", "Ground" };

} // namespace

std::shared_ptr<LoudspeakerCluster> LoudspeakerCluster::create()
{
    return std::make_shared<LoudspeakerClusterImpl>();
}

LoudspeakerClusterImpl::LoudspeakerClusterImpl() : configurationName(configurationNames[0])
{
    std::lock_guard<const Lock> guard(Placement::lock);
    mode = 1;
    syncMatrix();
}

LoudspeakerClusterImpl::~LoudspeakerClusterImpl() = default;

bool LoudspeakerClusterImpl::setConfigurationName(std::string_view name)
{
    std::lock_guard<const Lock> guard(Node::lock);
    for (const std::string_view known : configurationNames)
    {
        if (name != known)
            continue;
        configurationName = known;
        // The assembly is chosen per configuration: select the stored one again under the new one.
        setAssembly(activeAssembly);
        return true;
    }
    return false;
}

std::string_view LoudspeakerClusterImpl::getConfigurationName() const
{
    std::lock_guard<const Lock> guard(Node::lock);
    return configurationName;
}

std::shared_ptr<hardware::HardwareComponent>
LoudspeakerClusterImpl::getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>& component,
                                              mechanical::ConnectionPosition position) const
{
    if (!component || !hasNodeId(component->getUid()))
        return nullptr;
    // Only the joints in use at that position: an empty list would ask for every neighbour.
    const auto joints = component->getConnectionsInUse().getConnectionsByPosition(position, mechanical::Connection::InUse);
    if (joints.connections.empty())
        return nullptr;
    const auto neighbours = component->getNeighbors(joints);
    return neighbours.empty() ? nullptr : neighbours.front();
}

bool LoudspeakerClusterImpl::SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                                                mechanical::ConnectionPosition position, std::string name)
{
    const auto neighbour = getConnectedComponent(component, position);
    if (!neighbour)
        return false;
    component->setActiveConnectionOption(name, position);
    neighbour->setActiveConnectionOption(name, mechanical::oppositePosition(position));
    return true;
}

loudspeaker::ClusterAssembly LoudspeakerClusterImpl::getActiveAssembly() const
{
    std::lock_guard<const Lock> guard(Node::lock);
    return activeAssembly;
}

bool LoudspeakerClusterImpl::canSetAssembly(loudspeaker::ClusterAssembly assembly) const
{
    std::lock_guard<const Lock> guard(Node::lock);
    if (assembly == loudspeaker::ClusterAssembly::None)
        return false;
    // Components offer assemblies only through their hardware options, which none carries yet.
    return !hasComponents();
}

bool LoudspeakerClusterImpl::setAssembly(loudspeaker::ClusterAssembly assembly)
{
    std::lock_guard<const Lock> guard(Node::lock);
    if (!canSetAssembly(assembly))
        return false;
    activeAssembly = assembly;
    // No component has an assembly option to activate.
    return false;
}

bool LoudspeakerClusterImpl::getIsPointSource() const
{
    std::lock_guard<const Lock> guard(Node::lock);
    return isPointSource;
}

void LoudspeakerClusterImpl::setIsPointSource(bool pointSource)
{
    std::lock_guard<const Lock> guard(Node::lock);
    isPointSource = pointSource;
}

void LoudspeakerClusterImpl::OnChangeMsg(ChangeMsg*)
{
}

bool LoudspeakerClusterImpl::hasComponents() const
{
    return !getChildren<hardware::HardwareComponent>().empty();
}

} // namespace velmora::model
