/*
 * Gives members of the cluster interface bodies that return neutral answers: an empty box, zero
 * weight, sizes and delay, no connected component, the Row assembly and the name "Unknown". Each
 * member that returns a bool answers false. Where a member is declared pure, its body runs only
 * through a qualified call from a derived class.
 */
#include "cluster/model/LoudspeakerCluster.h"

namespace velmora::model {

math::BBoxT<double> LoudspeakerCluster::getBounds() const
{
    return {};
}

double LoudspeakerCluster::getWeight() const
{
    return 0.0;
}

double LoudspeakerCluster::getHeight() const
{
    return 0.0;
}

double LoudspeakerCluster::getWidth() const
{
    return 0.0;
}

double LoudspeakerCluster::getDepth() const
{
    return 0.0;
}

bool LoudspeakerCluster::setConfigurationName(std::string_view)
{
    return false;
}

std::string_view LoudspeakerCluster::getConfigurationName() const
{
    return "Unknown";
}

std::shared_ptr<hardware::HardwareComponent>
LoudspeakerCluster::getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>&,
                                          mechanical::ConnectionPosition) const
{
    return nullptr;
}

bool LoudspeakerCluster::SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent>,
                                                            mechanical::ConnectionPosition, std::string)
{
    return false;
}

loudspeaker::ClusterAssembly LoudspeakerCluster::getActiveAssembly() const
{
    return loudspeaker::ClusterAssembly::Row;
}

bool LoudspeakerCluster::canSetAssembly(loudspeaker::ClusterAssembly) const
{
    return false;
}

bool LoudspeakerCluster::setAssembly(loudspeaker::ClusterAssembly)
{
    return false;
}

double LoudspeakerCluster::getPropagationDelay(math::Vector3T<double>) const
{
    return 0.0;
}

bool LoudspeakerCluster::getIsPointSource() const
{
    return false;
}

// Leaves every state unchanged, so getIsPointSource here keeps answering false.
void LoudspeakerCluster::setIsPointSource(bool)
{
}

} // namespace velmora::model
