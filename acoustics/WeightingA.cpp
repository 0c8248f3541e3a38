/*
 * The A weighting: clone copies it, and curve evaluates the A-weighting magnitude at each
 * frequency from the squared pole frequencies, adds the A offset in dB and rounds the whole block
 * at the end.
 */
#include "acoustics/WeightingA.h"

#include "acoustics/WeightingPoles.h"

#include <cmath>

namespace velmora::measurement {

WeightingA::WeightingA() : Weighting("A") {}

std::unique_ptr<Weighting> WeightingA::clone() const
{
    return std::make_unique<WeightingA>(*this);
}

MemoryBlock<double> WeightingA::curve(const MemoryBlock<double>& freqs) const
{
    using namespace weightingPoles;
    MemoryBlock<double> levels(freqs.size());
    for (std::size_t i = 0; i < freqs.size(); ++i)
    {
        // Only f squared enters the formula, so a negative frequency gives the same level as its
        // positive counterpart.
        const double s = freqs[i] * freqs[i];
        // The products are formed in this order; it fixes the last bits of the curve.
        const double numerator = (s * s) * f4Squared;
        const double denominator =
            (s + f4Squared) * (std::sqrt(s + f3Squared) * (std::sqrt(s + f2Squared) * (s + f1Squared)));
        // At 0 Hz the numerator is 0, so r is 0 and log10 yields minus infinity instead of a
        // division being attempted.
        const double r = (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
        levels[i] = 20.0 * std::log10(std::abs(r)) + aOffsetDb;
    }
    levels.roundTo(1);
    return levels;
}

} // namespace velmora::measurement
