#include "cluster/mechanical/ClusterConfigFlown.h"

namespace velmora::mechanical {

ClusterConfig* ClusterConfigFlown::clone() const
{
    // A fresh configuration on the same cluster: no warnings, update type 0, no offsets.
    return new ClusterConfigFlown(getCluster());
}

std::string_view ClusterConfigFlown::name() const
{
    return "Flown";
}

int ClusterConfigFlown::isItSafe() const
{
    clearWarnings();
    addWarning(defaultConfiguration);
    return 0;
}

int64_t ClusterConfigFlown::getMaxSpeakerCount() const
{
    return 1;
}

ConnectionPosition ClusterConfigFlown::getBuildDirection() const
{
    return Below;
}

math::Vector3T<double> ClusterConfigFlown::getModuleOrigin(std::size_t) const
{
    return {};
}

math::Angle ClusterConfigFlown::getModuleCenterAngle(std::size_t) const
{
    return 0.0;
}

std::optional<ForcePoint> ClusterConfigFlown::getMajorConnectionPoint(std::size_t, PointBitmask, bool) const
{
    return std::nullopt;
}

math::Vector3T<double> ClusterConfigFlown::getMajorCornerPoint(std::size_t, PointBitmask) const
{
    return {};
}

bool ClusterConfigFlown::updateConfig(uint64_t, std::optional<math::Angle>, std::map<uint64_t, std::vector<std::string>>)
{
    return true;
}

bool ClusterConfigFlown::refreshConfig()
{
    return true;
}

} // namespace velmora::mechanical
