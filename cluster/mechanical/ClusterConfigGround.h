#pragma once

#include "cluster/mechanical/ClusterConfig.h"

namespace velmora::mechanical {

// A cluster standing on a ground-stack wedge or its bottom component, built upwards (Above). Its
// modules stand on their lower front points; its safety is the tilt the stack withstands before it
// tips over (forward, backward, sideways), and its loudspeaker limit that of an active assembly
// option or of the wedge. It has no pick points: updateConfig and refreshConfig change nothing.
class ClusterConfigGround : public ClusterConfig
{
public:
    using ClusterConfig::ClusterConfig;

    ClusterConfig* clone() const override;
    std::string_view name() const override;
    int isItSafe() const override;
    int64_t getMaxSpeakerCount() const override;
    ConnectionPosition getBuildDirection() const override;
    math::Vector3T<double> getModuleOrigin(std::size_t module) const override;
    math::Angle getModuleCenterAngle(std::size_t module) const override;
    std::optional<ForcePoint> getMajorConnectionPoint(std::size_t module, PointBitmask mask,
                                                      bool withOverrides) const override;
    using ClusterConfig::getMajorConnectionPoint;
    math::Vector3T<double> getMajorCornerPoint(std::size_t module, PointBitmask mask) const override;
    bool updateConfig(uint64_t action, std::optional<math::Angle> pitch,
                      std::map<uint64_t, std::vector<std::string>> pickPoints) override;
    bool refreshConfig() override;
};

} // namespace velmora::mechanical
