#pragma once

#include "acoustics/Weighting.h"

namespace velmora::measurement {

// The Z weighting: 0 dB at every frequency.
class WeightingZ final : public Weighting
{
public:
    WeightingZ();
    std::unique_ptr<Weighting> clone() const override;
    MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const override;
};

} // namespace velmora::measurement
