#pragma once

#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/ParsableOption.h"

namespace velmora::data::options {

// A horn setting that fixes a loudspeaker's vertical and horizontal coverage angles.
class HorncertOption : public ParsableOption, public IHardwareUpdatableOption
{
public:
    explicit HorncertOption(const juce::String& name);

    // True when "VerticalAngle" or "HorizontalAngle" (degrees) was found.
    bool ParseOption(const juce::XmlElement* element) override;
    // "VerticalAngle", "HorizontalAngle", in degrees.
    void AddToPropertyTable(data::PropertyTable& table) override;
    // Loudspeakers only: sets both angles (the loudspeaker clamps them), re-checks the data set,
    // reports 'lsj'.
    bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                 std::uint64_t& changeAspect) override;
    bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const override;

    // Radians; written only while parsing, before the option is shared.
    double getVerticalAngle() const { return verticalAngle; }
    double getHorizontalAngle() const { return horizontalAngle; }

private:
    double verticalAngle = 0.0;
    double horizontalAngle = 0.0;
};

} // namespace velmora::data::options
