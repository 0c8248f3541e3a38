#pragma once

#include "acoustics/Stimulus.h"

namespace velmora::measurement {

// The "AES2" stimulus: 0 dB at every frequency.
class StimulusAES2 final : public Stimulus
{
public:
    StimulusAES2();
    std::unique_ptr<Stimulus> clone() const override;
    MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const override;
};

} // namespace velmora::measurement
