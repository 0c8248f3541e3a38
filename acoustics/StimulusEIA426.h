#pragma once

#include "acoustics/Stimulus.h"

namespace velmora::measurement {

// The "EIA426B" stimulus: its programme spectrum, interpolated and rounded to 0.1 dB.
class StimulusEIA426 final : public Stimulus
{
public:
    StimulusEIA426();
    std::unique_ptr<Stimulus> clone() const override;
    MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const override;
};

} // namespace velmora::measurement
