/*
 * The C weighting: clone copies it, and curve evaluates the C-weighting magnitude from the outer
 * two poles, adds the C offset in dB and rounds the block.
 */
#include "acoustics/WeightingC.h"

#include "acoustics/WeightingPoles.h"

#include <cmath>

namespace velmora::measurement {

WeightingC::WeightingC() : Weighting("C") {}

std::unique_ptr<Weighting> WeightingC::clone() const
{
    return std::make_unique<WeightingC>(*this);
}

MemoryBlock<double> WeightingC::curve(const MemoryBlock<double>& freqs) const
{
    using namespace weightingPoles;
    MemoryBlock<double> levels(freqs.size());
    for (std::size_t i = 0; i < freqs.size(); ++i)
    {
        const double s = freqs[i] * freqs[i];
        // At 1 kHz: s = 1e6, the ratio is about 0.99290, 20·log10 gives about -0.0619, plus 0.062
        // makes about 0.0001, which rounds to 0.0.
        const double numerator = f4Squared * s;
        const double denominator = (s + f4Squared) * (s + f1Squared);
        const double r = (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
        levels[i] = 20.0 * std::log10(std::abs(r)) + cOffsetDb;
    }
    levels.roundTo(1);
    return levels;
}

} // namespace velmora::measurement
