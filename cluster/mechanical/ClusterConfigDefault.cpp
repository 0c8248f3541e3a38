/*
 * A placeholder configuration: it allows one speaker and builds below. It reports zero or empty
 * origins, angles and major points, and accepts every update and refresh. Its safety check always
 * passes with only the defaultConfiguration warning.
 */
#include "cluster/mechanical/ClusterConfigDefault.h"

namespace velmora::mechanical {

ClusterConfig* ClusterConfigDefault::clone() const
{
    // The base copy constructor copies warnings, cluster and update type, but not connection
    // offsets.
    return new ClusterConfigDefault(*this);
}

std::string_view ClusterConfigDefault::name() const
{
    return "Default";
}

int ClusterConfigDefault::isItSafe() const
{
    // Clearing first keeps the list at the single defaultConfiguration entry across repeated
    // checks.
    clearWarnings();
    addWarning(defaultConfiguration);
    return 0;
}

int64_t ClusterConfigDefault::getMaxSpeakerCount() const
{
    return 1;
}

ConnectionPosition ClusterConfigDefault::getBuildDirection() const
{
    return Below;
}

math::Vector3T<double> ClusterConfigDefault::getModuleOrigin(std::size_t) const
{
    return {};
}

math::Angle ClusterConfigDefault::getModuleCenterAngle(std::size_t) const
{
    return 0.0;
}

math::Angle ClusterConfigDefault::getModuleRearLinkAngle(std::size_t) const
{
    return 0.0;
}

std::optional<ForcePoint> ClusterConfigDefault::getMajorConnectionPoint(std::size_t, PointBitmask, bool) const
{
    return std::nullopt;
}

math::Vector3T<double> ClusterConfigDefault::getMajorCornerPoint(std::size_t, PointBitmask) const
{
    return {};
}

bool ClusterConfigDefault::updateConfig(uint64_t, std::optional<math::Angle>, std::map<uint64_t, std::vector<std::string>>)
{
    return true;
}

bool ClusterConfigDefault::refreshConfig()
{
    return true;
}

} // namespace velmora::mechanical
