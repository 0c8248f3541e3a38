#pragma once

#include "acoustics/Weighting.h"

namespace velmora::measurement {

// The A weighting of IEC 61672-1, rounded to 0.1 dB; minus infinity at 0 Hz.
class WeightingA final : public Weighting
{
public:
    WeightingA();
    std::unique_ptr<Weighting> clone() const override;
    MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const override;
};

} // namespace velmora::measurement
