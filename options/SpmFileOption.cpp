/*
 * Names the electro-acoustic data set a loudspeaker should use. Applying the option asks a
 * LoudspeakerImpl to switch to it, and setting it active needs that set to be available on such a
 * loudspeaker.
 */
#include "options/SpmFileOption.h"

#include "api/data/PropertyTable.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "options/OptionElements.h"

namespace velmora::data::options {

namespace {
constexpr std::uint64_t ASPECT_SPEAKER_EQ = 0x73706C; // 'spl'
} // namespace

SpmFileOption::SpmFileOption(const juce::String& name) : ParsableOption(name, OPTION_TYPE_SPM_FILE, false, "", false) {}

bool SpmFileOption::ParseOption(const juce::XmlElement* element)
{
    if (!element)
        return false;
    const auto* spm = childElement(element, "SPM");
    // With no "SPM" element the earlier name is kept and parsing fails.
    if (!spm)
        return false;
    spmName = elementText(spm).toStdString();
    // Text that is present but empty still overwrites the name with an empty string before false
    // is returned.
    return !spmName.empty();
}

void SpmFileOption::AddToPropertyTable(data::PropertyTable& table)
{
    table.addHeader({ "SpmName" });
    table.addRow({ spmName });
}

bool SpmFileOption::UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                            std::uint64_t& changeAspect)
{
    const auto loudspeaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(component);
    if (!loudspeaker)
        return false;
    const bool switched = loudspeaker->setElectroAcousticData(spmName);
    // changeAspect is written only on a successful switch; otherwise the caller's value stays.
    if (switched)
        changeAspect = ASPECT_SPEAKER_EQ;
    return switched;
}

bool SpmFileOption::CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const
{
    const auto loudspeaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(component);
    // Components that are not LoudspeakerImpl, a null one included, are accepted. A loudspeaker is
    // accepted only when the data set for spmName has not expired.
    return !loudspeaker || !loudspeaker->getElectroAcousticData(spmName).expired();
}

} // namespace velmora::data::options
