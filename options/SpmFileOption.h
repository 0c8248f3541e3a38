#pragma once

#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/ParsableOption.h"

#include <string>

namespace velmora::data::options {

// Selects which of a loudspeaker's electro-acoustic data sets (named by SPM file) is in use.
class SpmFileOption : public ParsableOption, public IHardwareUpdatableOption
{
public:
    explicit SpmFileOption(const juce::String& name);

    // True when the "SPM" child holds a name (kept as written).
    bool ParseOption(const juce::XmlElement* element) override;
    // "SpmName", a string.
    void AddToPropertyTable(data::PropertyTable& table) override;
    // Switches the loudspeaker's data set; 'spl' when it switched, false otherwise (its current
    // data set included).
    bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                 std::uint64_t& changeAspect) override;
    // False on a loudspeaker that has no data set of exactly this name, so that the active option
    // always names a data set the loudspeaker has; true otherwise.
    bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const override;

    const std::string& getSpmName() const { return spmName; }

private:
    std::string spmName; // written only while parsing
};

} // namespace velmora::data::options
