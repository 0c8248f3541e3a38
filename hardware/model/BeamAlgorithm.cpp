/*
 * Maps hardware-file text to a beam-steering algorithm through a fixed three-entry table,
 * normalising the text with JUCE string helpers first.
 */
#include "hardware/model/BeamAlgorithm.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace velmora::acoustics {

std::optional<BeamSteer::BeamAlgorithm> BeamSteer::beamAlgorithmFromName(const std::string& text)
{
    // The keys are written in lower case because they are compared against folded text; a key with
    // a capital letter could never match.
    static const std::pair<const char*, BeamAlgorithm> names[] = {
        { "symmetricalspreadsteer", BeamAlgorithm::SymmetricalSpreadSteer },
        { "asymmetricalsteer", BeamAlgorithm::AsymmetricalSteer },
        { "asymmetricalspiral", BeamAlgorithm::AsymmetricalSpiral },
    };
    // For example "  AsymmetricalSpiral " folds to "asymmetricalspiral" and yields
    // AsymmetricalSpiral.
    const std::string folded = juce::String(text).trim().toLowerCase().toStdString();
    for (const auto& [name, algorithm] : names)
        if (folded == name)
            return algorithm;
    return std::nullopt;
}

} // namespace velmora::acoustics
