#pragma once

#include "acoustics/Stimulus.h"

namespace velmora::measurement {

// The "IEC268" stimulus: its programme spectrum, interpolated and rounded to 0.1 dB.
class StimulusIEC268 final : public Stimulus
{
public:
    StimulusIEC268();
    std::unique_ptr<Stimulus> clone() const override;
    MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const override;
};

} // namespace velmora::measurement
