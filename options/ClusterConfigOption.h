#pragma once

#include "hardware/model/mechanical/ConnectionPosition.h"
#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/ParsableOption.h"

#include <cstdint>

namespace velmora::data::options {

// The limits of a component in one rigging configuration ("default", "flown", "ground"): the
// largest loudspeaker count and the side where new components join by default. The cluster model
// activates the option matching its configuration; activating it changes nothing on the component.
class ClusterConfigOption : public ParsableOption, public IHardwareUpdatableOption
{
public:
    explicit ClusterConfigOption(const juce::String& name);

    // False only for a null element.
    bool ParseOption(const juce::XmlElement* element) override;
    // "MaxSpkrCount" (uint64), "DefaultAddPosition" (int32 bit value).
    void AddToPropertyTable(data::PropertyTable& table) override;
    // Aspect 0 and true, for any component, a null one included.
    bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                 std::uint64_t& changeAspect) override;
    bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const override;

    std::uint64_t getMaxSpeakerCount() const { return maxSpeakerCount; }
    mechanical::ConnectionPosition getDefaultAddPosition() const { return defaultAddPosition; }

private:
    // Written only while parsing, before the option is shared.
    std::uint64_t maxSpeakerCount = 0;
    mechanical::ConnectionPosition defaultAddPosition = mechanical::None;
};

} // namespace velmora::data::options
