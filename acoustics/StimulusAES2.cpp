/*
 * The AES2 stimulus: clone copies it, and its curve is a fresh block as long as the grid, with no
 * table behind it.
 */
#include "acoustics/StimulusAES2.h"

namespace velmora::measurement {

StimulusAES2::StimulusAES2() : Stimulus("AES2") {}

std::unique_ptr<Stimulus> StimulusAES2::clone() const
{
    return std::make_unique<StimulusAES2>(*this);
}

MemoryBlock<double> StimulusAES2::curve(const MemoryBlock<double>& freqs) const
{
    return MemoryBlock<double>(freqs.size());
}

} // namespace velmora::measurement
