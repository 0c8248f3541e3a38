/*
 * The Z weighting: clone copies it, and its curve is a fresh block as long as the grid.
 */
#include "acoustics/WeightingZ.h"

namespace velmora::measurement {

WeightingZ::WeightingZ() : Weighting("Z") {}

std::unique_ptr<Weighting> WeightingZ::clone() const
{
    return std::make_unique<WeightingZ>(*this);
}

MemoryBlock<double> WeightingZ::curve(const MemoryBlock<double>& freqs) const
{
    return MemoryBlock<double>(freqs.size());
}

} // namespace velmora::measurement
