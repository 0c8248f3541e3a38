#pragma once

#include "acoustics/ArrivalsSum.h"

namespace velmora::acoustics {

// Band powers plus, for every pair of arrivals whose masks overlap, the cross term
// 2 m_i m_j rho(|dc|) cos(dphi - 2 pi dc), dc the delay difference in periods of the band centre
// and rho the coherence envelope: arrivals within a fraction of a period add as pressures, more
// than 5.51 periods apart as powers. Stateless; safe on many threads at once.
class ArrivalsSumCrossPower : public ArrivalsSum
{
public:
    ~ArrivalsSumCrossPower() override = default;

    // Power units. All zeros for an absent or empty list, a null first element or a first
    // arrival whose response is not well-formed. The list must not change during the call:
    // elements are read bounds-checked (std::out_of_range).
    CepstralBasis sumArrivals(const std::shared_ptr<ArrivalList>& arrivals) override;
};

} // namespace velmora::acoustics
