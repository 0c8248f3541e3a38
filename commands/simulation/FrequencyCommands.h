#pragma once

#include "acoustics/Bandwidth.h"
#include "api/Command.h"

#include <string>

namespace velmora::commands::simulation {

// The band centres of a bandwidth ("BandwidthString": "Octave" or "1/3 Octave", any letter case)
// as the table "Frequencies": "Actual" (exact centre, Hz), "Nominal" (nominal centre, Hz) and
// "NominalString" (its display text), ascending.
class FrequencyCommands : public Command
{
public:
    ~FrequencyCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;

    // The bandwidth a client's name stands for, letters compared without regard to case and at
    // equal length only; Broadband (0) for any other text.
    static acoustics::Bandwidth parseBandwidth(const std::string& name);
};

} // namespace velmora::commands::simulation
