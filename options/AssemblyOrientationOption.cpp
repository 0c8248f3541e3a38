/*
 * Parses an assembly orientation option for a loudspeaker cluster. The constructor derives a
 * configuration name and a row or column assembly from the option's name. ParseOption reads the
 * placement offset, a count override and the ground-pivot flag from XML, and the getters return
 * these under the lock. Applying the option to a loudspeaker marks the cluster placement aspect as
 * changed and calls syncSpm.
 */
#include "options/AssemblyOrientationOption.h"

#include "api/data/PropertyTable.h"
#include "core/math/Units.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/mechanical/ClusterConfigFactory.h"
#include "options/OptionElements.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace velmora::loudspeaker {
// The three values assemblyConfig can take.
const std::string CLUSTER_ASSEMLBY_ROW = "row";
const std::string CLUSTER_ASSEMLBY_COLUMN = "column";
const std::string CLUSTER_ASSEMLBY_UNKNOWN = "unknown";
} // namespace velmora::loudspeaker

namespace velmora::data::options {

using Guard = std::lock_guard<const Lock>;

namespace {
constexpr std::uint64_t ASPECT_CLUSTER_PLACEMENT = 0x6C736A; // 'lsj'
} // namespace

AssemblyOrientationOption::AssemblyOrientationOption(const juce::String& name)
    : ParsableOption(name, OPTION_TYPE_ASSEMBLY_ORIENTATION, false, "", false)
{
    const std::string lowered = getName().toLowerCase().toStdString();
    // Takes the first factory configuration name that findIgnoreCase matches against the lowered
    // option name; with no match, configurationName stays as constructed.
    for (const auto& configuration : mechanical::ClusterConfigFactory::getNames())
        if (std::findIgnoreCase(configuration, lowered)) {
            configurationName = configuration;
            break;
        }
    // Row is tested before column, so a name that matches both is a row assembly.
    if (std::findIgnoreCase("row", lowered))
        assemblyConfig = loudspeaker::CLUSTER_ASSEMLBY_ROW;
    else if (std::findIgnoreCase("column", lowered))
        assemblyConfig = loudspeaker::CLUSTER_ASSEMLBY_COLUMN;
    else
        assemblyConfig = loudspeaker::CLUSTER_ASSEMLBY_UNKNOWN;
}

bool AssemblyOrientationOption::ParseOption(const juce::XmlElement* element)
{
    if (!element)
        return false;
    const auto* offset = childElement(element, "PlacementOffset");
    // Without a PlacementOffset child, both offsets are reset to default-constructed values rather
    // than kept.
    const Orientation angles = offset ? hwc::childOrientation(offset, 0, 0, 0) : Orientation();
    const math::Vector3T<double> location = offset ? hwc::childVector(offset, 0, 0, 0) : math::Vector3T<double>();
    {
        Guard guard(lock);
        placementOffset = angles;
    }
    {
        Guard guard(lock);
        locationOffset = location;
    }
    if (const auto* count = childElement(element, "MaxSpeakerCountOverride")) {
        // strtoll saturates where atoll would overflow; -1 keeps its bits (no override).
        const std::string text = elementText(count).toStdString();
        errno = 0;
        // A text of "0", an empty text or one with no leading digits parses to 0 and leaves any
        // earlier override in place.
        const long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (value != 0) {
            Guard guard(lock);
            maxSpeakerCountOverride = static_cast<std::uint64_t>(value);
        }
    }
    if (const auto* pivot = childElement(element, "CalculateGroundPivot")) {
        // Any text other than "true", in any case, sets false; only an absent element keeps the
        // earlier value.
        const bool calculate = elementText(pivot).equalsIgnoreCase("true");
        Guard guard(lock);
        calculateGroundPivot = calculate;
    }
    // Returns true for any non-null element, even one with none of the known children.
    return true;
}

void AssemblyOrientationOption::AddToPropertyTable(data::PropertyTable& table)
{
    table.addHeader({ "RotationOffsetRoll", "RotationOffsetPitch", "RotationOffsetYaw", "LocationOffsetX",
                      "LocationOffsetY", "LocationOffsetZ", "MaxSpeakerCountOverride" });
    // The orientation is kept in radians and written in degrees; the values follow the header's
    // column order.
    table.addRow({ static_cast<double>(placementOffset.roll) * math::degreesPerRadian, static_cast<double>(placementOffset.pitch) * math::degreesPerRadian,
                   static_cast<double>(placementOffset.yaw) * math::degreesPerRadian, locationOffset.x, locationOffset.y, locationOffset.z,
                   maxSpeakerCountOverride });
}

bool AssemblyOrientationOption::UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                                        std::uint64_t& changeAspect)
{
    auto loudspeaker = std::dynamic_pointer_cast<hardware::Loudspeaker>(component);
    if (!loudspeaker)
        return false;
    // changeAspect is written only for a loudspeaker; for other components it keeps the caller's
    // value and false is returned.
    changeAspect = ASPECT_CLUSTER_PLACEMENT;
    loudspeaker->syncSpm();
    return true;
}

bool AssemblyOrientationOption::CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent>) const
{
    // Accepts every component, null included.
    return true;
}

std::string AssemblyOrientationOption::getConfigurationName() const
{
    Guard guard(lock);
    return configurationName;
}

std::string AssemblyOrientationOption::getAssemblyConfig() const
{
    Guard guard(lock);
    return assemblyConfig;
}

Orientation AssemblyOrientationOption::getRotationOffset() const
{
    Guard guard(lock);
    return placementOffset;
}

math::Vector3T<double> AssemblyOrientationOption::getLocationOffset() const
{
    Guard guard(lock);
    return locationOffset;
}

std::uint64_t AssemblyOrientationOption::getMaxSpeakerCountOverride() const
{
    Guard guard(lock);
    return maxSpeakerCountOverride;
}

bool AssemblyOrientationOption::getCalculateGroundPivot() const
{
    Guard guard(lock);
    return calculateGroundPivot;
}

} // namespace velmora::data::options
