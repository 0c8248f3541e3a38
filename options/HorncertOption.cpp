/*
 * Reads a horn's vertical and horizontal coverage angles from XML in degrees and stores them in
 * radians. Applying the option writes both angles into a loudspeaker and then syncs its data set.
 * Components that are not loudspeakers are rejected by the update, but any component may be set
 * active.
 */
#include "options/HorncertOption.h"

#include "api/data/PropertyTable.h"
#include "core/math/Units.h"
#include "hardware/model/Loudspeaker.h"
#include "options/OptionElements.h"

#include <mutex>

namespace velmora::data::options {

namespace {
constexpr std::uint64_t ASPECT_CLUSTER_PLACEMENT = 0x6C736A; // 'lsj'
} // namespace

HorncertOption::HorncertOption(const juce::String& name) : ParsableOption(name, OPTION_TYPE_HORNCERT, false, "", false) {}

bool HorncertOption::ParseOption(const juce::XmlElement* element)
{
    if (!element)
        return false;
    const auto* vertical = childElement(element, "VerticalAngle");
    const auto* horizontal = childElement(element, "HorizontalAngle");
    std::lock_guard<const Lock> guard(lock);
    if (vertical)
        verticalAngle = elementText(vertical).getDoubleValue() * math::radiansPerDegree;
    if (horizontal)
        horizontalAngle = elementText(horizontal).getDoubleValue() * math::radiansPerDegree;
    // True when either element exists, even if its text is not a number.
    return vertical || horizontal;
}

void HorncertOption::AddToPropertyTable(data::PropertyTable& table)
{
    table.addHeader({ "VerticalAngle", "HorizontalAngle" });
    // Converted back to degrees, so 1.5708 shows as about 90.
    table.addRow({ verticalAngle * math::degreesPerRadian, horizontalAngle * math::degreesPerRadian });
}

bool HorncertOption::UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                             std::uint64_t& changeAspect)
{
    const auto loudspeaker = std::dynamic_pointer_cast<hardware::Loudspeaker>(component);
    // For a component that is not a Loudspeaker the result is false and changeAspect is left
    // untouched.
    if (!loudspeaker)
        return false;
    loudspeaker->setVerticalCoverageAngle(verticalAngle);
    loudspeaker->setHorizontalCoverageAngle(horizontalAngle);
    changeAspect = ASPECT_CLUSTER_PLACEMENT;
    // The sync runs after both angles are set, so it sees the new values.
    loudspeaker->syncSpm();
    return true;
}

bool HorncertOption::CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent>) const
{
    return true;
}

} // namespace velmora::data::options
