#pragma once

#include "core/Orientation.h"
#include "core/math/Vector3T.h"
#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/ParsableOption.h"

#include <cstdint>
#include <string>

namespace velmora::loudspeaker {
// The assembly words of an assembly orientation option.
extern const std::string CLUSTER_ASSEMLBY_ROW;
extern const std::string CLUSTER_ASSEMLBY_COLUMN;
extern const std::string CLUSTER_ASSEMLBY_UNKNOWN;
} // namespace velmora::loudspeaker

namespace velmora::data::options {

// How a component is built into a cluster in one configuration ("flownrow", "groundcolumn", ...):
// the rotation and location offset of the cluster's assembly, whether a ground pivot is computed,
// and an optional cap on the number of loudspeakers. The cluster model and the rigging read the
// values; activating the option only makes a loudspeaker re-check its data set.
class AssemblyOrientationOption : public ParsableOption, public IHardwareUpdatableOption
{
public:
    static constexpr std::uint64_t noOverride = ~std::uint64_t { 0 };

    // Derives the configuration name and the assembly word from the name.
    explicit AssemblyOrientationOption(const juce::String& name);

    // False only for a null element. An absent "PlacementOffset" resets angles and offset to 0.
    bool ParseOption(const juce::XmlElement* element) override;
    // "RotationOffsetRoll/Pitch/Yaw" (degrees), "LocationOffsetX/Y/Z", "MaxSpeakerCountOverride".
    void AddToPropertyTable(data::PropertyTable& table) override;
    // Loudspeakers only: 'lsj'.
    bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                 std::uint64_t& changeAspect) override;
    bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const override;

    // Each read under the option's lock.
    std::string getConfigurationName() const;
    std::string getAssemblyConfig() const;
    Orientation getRotationOffset() const;
    math::Vector3T<double> getLocationOffset() const;
    std::uint64_t getMaxSpeakerCountOverride() const;
    bool getCalculateGroundPivot() const;

private:
    std::string configurationName;
    std::string assemblyConfig;
    // The assembly's rotation; its location offset is kept beside it (Orientation has no pivot).
    Orientation placementOffset;
    math::Vector3T<double> locationOffset;
    std::uint64_t maxSpeakerCountOverride = noOverride;
    bool calculateGroundPivot = false;
};

} // namespace velmora::data::options
