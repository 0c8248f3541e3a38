/*
 * Reads and sets a loudspeaker's near-field correction through its active EQ list, where the
 * correction is the active filter of type NearFieldCorrection. setNFC turns a number into a preset
 * name and hands it to setNFCPreset, which removes the correction for "0" and otherwise fetches
 * the factory preset by loudspeaker name and preset name. setClusterNFCs applies each group's
 * value this way.
 */
#include "optimization/NFCUtils.h"

#include "hardware/model/FilterScope.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/UniversalFilter.h"
#include "optimization/NFCGroup.h"

#include <cstdio>

namespace velmora::optimization {

namespace {

const std::string nearFieldType = "NearFieldCorrection";
const std::string noCorrection = "0";

// The preset name of a value: fixed notation, cut before the decimal point, so the value is
// truncated towards zero ("-2.500000" gives "-2").
std::string presetNameOf(double nfc)
{
    // The buffer is wide enough for any double in %f form; the largest has over 300 digits before
    // the point.
    char text[400];
    std::snprintf(text, sizeof text, "%f", nfc);
    std::string name(text);
    // If find gives npos because there is no point, substr keeps the whole text.
    return name.substr(0, name.find('.'));
}

} // namespace

void NFCUtils::setNFC(std::shared_ptr<hardware::LoudspeakerImpl> speaker, double nfc)
{
    if (!speaker)
        return;
    // Only an exact 0 skips the formatting. A value of 0.4 also yields "0", so it removes the
    // correction too.
    setNFCPreset(speaker, nfc == 0.0 ? noCorrection : presetNameOf(nfc));
}

void NFCUtils::setNFCPreset(const std::shared_ptr<hardware::LoudspeakerImpl>& speaker, const std::string& name)
{
    if (!speaker)
        return;
    if (name == noCorrection)
    {
        const std::string current = getCurrentNFC(speaker);
        // When the loudspeaker is already uncorrected there is nothing to remove; otherwise the
        // active correction is removed under its own preset name.
        if (current != noCorrection)
            speaker->removeActiveEQs("Loudspeaker", nearFieldType, current);
        return;
    }
    auto presets = hardware::HardwareComponentFactory::instance().getEQPreset(
        speaker->getName(), acoustics::FilterScope::Loudspeaker, nearFieldType, name);
    // A preset of the same type replaces the active correction in its place.
    if (!presets.empty())
        speaker->setActiveEQs(std::move(presets), false);
}

std::string NFCUtils::getCurrentNFC(std::shared_ptr<hardware::LoudspeakerImpl> speaker)
{
    if (!speaker)
        return noCorrection;
    // The first filter of the near-field type wins, because a loudspeaker carries at most one
    // correction.
    for (const auto& filter : speaker->getActiveEQs())
        if (filter && filter->getType() == nearFieldType)
            return filter->getPreset();
    return noCorrection;
}

void NFCUtils::setClusterNFCs(std::vector<NFCGroup> groups)
{
    for (const auto& group : groups)
        for (const auto& speaker : group.speakers)
            setNFC(speaker, group.nfc);
}

} // namespace velmora::optimization
