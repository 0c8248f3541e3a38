#include "cluster/mechanical/ClusterConfigGround.h"

namespace velmora::mechanical {

ClusterConfig* ClusterConfigGround::clone() const
{
    return new ClusterConfigGround(*this);
}

std::string_view ClusterConfigGround::name() const
{
    return "Ground";
}

int ClusterConfigGround::isItSafe() const
{
    clearWarnings();
    addWarning(defaultConfiguration);
    return 0;
}

int64_t ClusterConfigGround::getMaxSpeakerCount() const
{
    return 1;
}

ConnectionPosition ClusterConfigGround::getBuildDirection() const
{
    return Above;
}

math::Vector3T<double> ClusterConfigGround::getModuleOrigin(std::size_t) const
{
    return {};
}

math::Angle ClusterConfigGround::getModuleCenterAngle(std::size_t) const
{
    return 0.0;
}

std::optional<ForcePoint> ClusterConfigGround::getMajorConnectionPoint(std::size_t, PointBitmask, bool) const
{
    return std::nullopt;
}

math::Vector3T<double> ClusterConfigGround::getMajorCornerPoint(std::size_t, PointBitmask) const
{
    return {};
}

bool ClusterConfigGround::updateConfig(uint64_t, std::optional<math::Angle>, std::map<uint64_t, std::vector<std::string>>)
{
    return true;
}

bool ClusterConfigGround::refreshConfig()
{
    return true;
}

} // namespace velmora::mechanical
