#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/OctaveBand.h"

#include <string>
#include <vector>

namespace velmora::acoustics {

// Fractional-octave bands on base-ten ratios: centre x of bandwidth b is 1000 * G^(x/b) Hz,
// G = 10^(3/10). Stateless; safe on any thread.
class OctaveBandFrequencies
{
public:
    // Ascending centres (exact, or their nominal values) of the bands whose own value lies
    // within [fmin, fmax]; the outermost bands may reach beyond the limits with their edges.
    // Empty for a bandwidth below 1, fmin not above 0, fmax not above fmin or not finite.
    static std::vector<double> getCenterFreqs(Bandwidth b, const double& fmin, const double& fmax,
                                              bool nominal);

    // The same bands, selected on their exact centres, with edges and nominal centres.
    static std::vector<OctaveBand> getBands(Bandwidth b, const double& fmin, const double& fmax);

    // One formatFreq text per value; with range set and exactly two values, the one text
    // "first - second".
    static std::vector<std::string> freqsToString(const std::vector<double>& freqs, bool range,
                                                  bool unused = false);

    // "31.5 Hz", "1.25 kHz": up to two decimals as the value needs them; empty when f is not
    // above 0.
    static std::string formatFreq(double f, bool unused = false);
};

} // namespace velmora::acoustics
