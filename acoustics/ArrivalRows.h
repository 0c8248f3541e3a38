#pragma once

#include "acoustics/CepstralBasis.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::acoustics {

class Arrival;

// The arrivals of one source at the points of one point group, held by value for a level sum:
// per arrival (row) and band its magnitude, its total delay in periods of the band centre and
// the cosine and sine of its phase term (initial phase - 2 pi periods), and per row its band mask
// and the point it reaches. The figures are those an Arrival computes at construction; a row
// costs no allocation of its own. clear() keeps the storage, so a block reused from group to
// group stops allocating once it has held its largest group.
//
// Not locked: one writer fills the block, then readers read it after the writer is done.
class ArrivalRows
{
public:
    static constexpr std::size_t bands = 28;

    // Drops every row and the point index; keeps the storage.
    void clear() noexcept;

    // Adds the row of an arrival at point `point` (an index within the group) with this response,
    // taken as an Arrival takes it: converted to magnitude and delay when it is held otherwise.
    // A response that is not well-formed or not of 28 bands adds nothing (false).
    bool add(std::size_t point, const CepstralBasis& response);
    // The row of an existing arrival, from its own delays in periods and initial phases.
    bool add(std::size_t point, const Arrival& arrival);
    // A row from its figures as given, 28 bands each: magnitudes, total delays in periods of the
    // band centres and initial phases (radians).
    void add(std::size_t point, const double* magnitudes, const double* periods, const double* phases,
             std::uint32_t bandMask);

    // Orders the rows by point, keeping their order within a point, for points 0 .. points - 1;
    // rows of a point outside that range are left out. Call once after the last add.
    void index(std::size_t points);

    std::size_t size() const noexcept { return masks.size(); }
    // The rows of point p after index(), as positions first(p) .. last(p) - 1 of row(i).
    std::size_t first(std::size_t p) const noexcept { return p + 1 < starts.size() ? starts[p] : 0; }
    std::size_t last(std::size_t p) const noexcept { return p + 1 < starts.size() ? starts[p + 1] : 0; }
    // The row at position i of the point order.
    std::size_t row(std::size_t i) const noexcept { return order[i]; }

    const double* magnitudes(std::size_t r) const noexcept { return values.data() + r * rowValues; }
    const double* periods(std::size_t r) const noexcept { return magnitudes(r) + bands; }
    const double* cosines(std::size_t r) const noexcept { return magnitudes(r) + 2 * bands; }
    const double* sines(std::size_t r) const noexcept { return magnitudes(r) + 3 * bands; }
    std::uint32_t mask(std::size_t r) const noexcept { return masks[r]; }

    // The storage held, in bytes (what a calculation keeps per block between groups).
    std::size_t capacityBytes() const noexcept;

private:
    static constexpr std::size_t rowValues = 4 * bands;

    double* append(std::size_t point, std::uint32_t bandMask);

    std::vector<double> values; // rowValues per row; rows past `used` are stale
    std::size_t used = 0;
    std::vector<std::uint32_t> masks;
    std::vector<std::uint32_t> points;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> order;
    std::vector<std::size_t> scratch;
};

} // namespace velmora::acoustics
