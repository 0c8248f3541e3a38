#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::acoustics {

// A beam of a steerable array. The cluster holds its beams through this interface; the beam
// itself (BeamSteerImpl) comes with the cluster's beam handling.
class BeamSteer
{
public:
    virtual ~BeamSteer() = default;

    // The beam-steering algorithms a steerable array may name in its hardware file. Spread and spiral
    // come with a shelf-EQ table (EQDataSpread, EQSpiral); asymmetrical steering has none.
    enum class BeamAlgorithm : int32_t
    {
        SymmetricalSpreadSteer = 1, // "symmetricalspreadsteer"
        AsymmetricalSteer = 2,      // "asymmetricalsteer"
        AsymmetricalSpiral = 3,     // "asymmetricalspiral"
    };

    // The algorithm named by a hardware file's text, compared after trimming and lower-casing it;
    // none for any other text.
    static std::optional<BeamAlgorithm> beamAlgorithmFromName(const std::string& text);
};

} // namespace velmora::acoustics
