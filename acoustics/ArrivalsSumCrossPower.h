#pragma once

#include "acoustics/ArrivalsSum.h"

#include <cstddef>
#include <vector>

namespace velmora::acoustics {

class ArrivalRows;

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

    // Whether sumRows applies: the rows carry the cosine and sine of each arrival's phase term,
    // which gives the rule exactly only for the envelope the band tables hold (601 non-negative
    // entries, 0 from the coherence limit on). Otherwise arrivals are summed as objects.
    static bool rowsApply();
    // The rule over the rows of one point gathered from several blocks (ArrivalRows): the rows
    // of point `point` of every block, block by block in the order given, as if they were one
    // arrival list in that order. Writes the 28 band powers to `total` (which it zeroes first).
    static void sumRows(const std::vector<const ArrivalRows*>& blocks, std::size_t point, double* total);
};

} // namespace velmora::acoustics
