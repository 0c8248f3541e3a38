/*
 * Holds a transfer function as one gain and one time per band on the shared third-octave grid, and
 * moves it between gain units (magnitude, power, decibel) and time units (delay, phase). convert
 * changes units in place: gains go through the Decibel routines, and times are scaled by the grid
 * frequencies. math cascades two bases after bringing the right side to the left side's units,
 * going through delays when the left side holds phases. sum totals power gains under a bit mask.
 * encode reduces a fixed-length frequency response to band gains and delays through the shared
 * tables, and calcMinPhaseDelay and calcInitialPhase derive per-band delays and phase offsets from
 * the same tables.
 */
#include "acoustics/CepstralBasis.h"

#include "acoustics/CepstralBasisTables.h"
#include "acoustics/Complex.h"
#include "acoustics/Decibel.h"
#include "acoustics/FrequencyResponse.h"
#include "acoustics/Phase.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace velmora::acoustics {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// Every basis is sized to this grid and keeps a pointer to it; the vector lives in the
// function-local static tables, so the pointer stays valid while those tables exist.
const MemoryBlock<double>& bandGrid() { return detail::bandTables().freqsThird; }

MemoryBlock<double> filled(std::size_t n, double value)
{
    MemoryBlock<double> block(n);
    for (auto& v : block)
        v = value;
    return block;
}

// Has storage, a non-zero length, and every element equals 0.0.
bool allZero(const MemoryBlock<double>& block) { return block == 0.0; }

// Picks the Decibel routine for the pair of units, converts in place and returns that routine's
// result. An equal pair or an unknown unit returns false with the values untouched, so callers
// update the unit tag only on success.
bool convertGains(MemoryBlock<double>& g, CepstralBasis::Gain from, CepstralBasis::Gain to)
{
    double* v = g.data();
    const unsigned long n = g.size();
    using B = CepstralBasis;
    if (from == B::magnitude && to == B::power)
        return Decibel::MagnitudeToPower(v, n);
    if (from == B::magnitude && to == B::decibel)
        return Decibel::MagnitudeToDecibel(v, n, 1.0);
    if (from == B::power && to == B::magnitude)
        return Decibel::PowerToMagnitude(v, n);
    if (from == B::power && to == B::decibel)
        return Decibel::PowerToDecibel(v, n, 1.0);
    if (from == B::decibel && to == B::magnitude)
        return Decibel::DecibelToMagnitude(v, n, 1.0);
    if (from == B::decibel && to == B::power)
        return Decibel::DecibelToPower(v, n, 1.0);
    return false;
}

} // namespace

// The two shorter constructors delegate here; both arrays get one entry per grid band, so a fresh
// basis is well-formed whenever the grid is non-empty.
CepstralBasis::CepstralBasis(Gain g, Time t, double gain, double time)
    : gainUnit(g), timeUnit(t), gains(filled(bandGrid().size(), gain)),
      times(filled(bandGrid().size(), time)), grid(&bandGrid())
{
}

CepstralBasis::CepstralBasis(Gain g, double gain) : CepstralBasis(g, delay, gain, 0.0) {}

CepstralBasis::CepstralBasis(Gain g, Time t) : CepstralBasis(g, t, 0.0, 0.0) {}

// A copy takes other's values but points at the shared grid rather than at other's pointer, while
// a move carries other's pointer along with its arrays.
CepstralBasis::CepstralBasis(const CepstralBasis& other)
    : mask(other.mask), gainUnit(other.gainUnit), timeUnit(other.timeUnit), gains(other.gains),
      times(other.times), grid(&bandGrid())
{
}

CepstralBasis::CepstralBasis(CepstralBasis&& other) noexcept
    : mask(other.mask), gainUnit(other.gainUnit), timeUnit(other.timeUnit),
      gains(std::move(other.gains)), times(std::move(other.times)), grid(other.grid)
{
}

CepstralBasis& CepstralBasis::operator=(const CepstralBasis& other)
{
    if (this != &other)
    {
        mask = other.mask;
        gainUnit = other.gainUnit;
        timeUnit = other.timeUnit;
        gains = other.gains;
        times = other.times;
        grid = &bandGrid();
    }
    return *this;
}

CepstralBasis& CepstralBasis::operator=(CepstralBasis&& other) noexcept
{
    if (this != &other)
    {
        mask = other.mask;
        gainUnit = other.gainUnit;
        timeUnit = other.timeUnit;
        gains = std::move(other.gains);
        times = std::move(other.times);
        grid = other.grid;
    }
    return *this;
}

CepstralBasis::~CepstralBasis()
{
    times = MemoryBlock<double>();
    gains = MemoryBlock<double>();
}

// Only gains must be non-empty; times needs storage and gains' length. Units and grid are not
// checked here.
bool CepstralBasis::isWellFormed() const noexcept
{
    return gains.data() != nullptr && !gains.empty() && times.data() != nullptr
           && gains.size() == times.size();
}

void CepstralBasis::assign(Gain g, Time t, MemoryBlock<double> newGains,
                           MemoryBlock<double> newTimes)
{
    gainUnit = g;
    timeUnit = t;
    gains = std::move(newGains);
    times = std::move(newTimes);
}

void CepstralBasis::convert(CepstralBasis& b, Gain g, Time t)
{
    if (!b.isWellFormed())
        return;
    const std::size_t n = b.gains.size();

    // Gains are converted first and independently: a failed gain conversion keeps the old gainUnit
    // but does not stop the time conversion below.
    if (b.gainUnit != g && convertGains(b.gains, b.gainUnit, g))
        b.gainUnit = g;

    if (b.timeUnit == t)
        return;
    // Delay to phase multiplies each time by 2 pi times its band's grid frequency; for example,
    // 0.001 s at 1000 Hz becomes 6.283 rad.
    if (b.timeUnit == delay && t == phase)
    {
        if (b.grid == nullptr || b.grid->empty())
            return;
        const std::size_t m = std::min(n, b.grid->size());
        for (std::size_t i = 0; i < m; ++i)
            b.times[i] = b.times[i] * twoPi * (*b.grid)[i];
        b.timeUnit = phase;
    }
    else if (b.timeUnit == phase && t == delay)
    {
        // A grid shorter than the basis would be read past its end: refuse it.
        if (b.grid != nullptr && b.grid->size() >= n
            && measurement::Phase::phaseToDelay(b.times.data(), b.grid->data(), n))
            b.timeUnit = delay;
    }
}

// Only Multiply is handled; any other operation, or gain arrays of different lengths, returns lhs
// untouched.
CepstralBasis& CepstralBasis::math(CepstralBasis& lhs, Operation op, const CepstralBasis& rhs)
{
    if (op != Multiply || lhs.gains.size() != rhs.gains.size())
        return lhs;

    // Times are only ever added as delays (see the throw below). So a lhs with non-zero phases is
    // moved to delays, combined, and moved back to phase, while rhs is converted on a copy so the
    // caller's basis is not changed.
    if (lhs.timeUnit == phase && !allZero(lhs.times))
    {
        const Time remembered = lhs.timeUnit;
        convert(lhs, lhs.gainUnit, delay);
        if (lhs.timeUnit != delay)
            return lhs; // cannot be brought to delays: leave it
        CepstralBasis r(rhs);
        convert(r, r.gainUnit, delay);
        math(lhs, op, r);
        convert(lhs, lhs.gainUnit, remembered);
        return lhs;
    }

    // On a unit mismatch, a copy of rhs is converted to lhs's units and the call recurses once. If
    // the copy still differs, recursing would repeat forever, so lhs is returned as it is.
    if (rhs.gainUnit != lhs.gainUnit || rhs.timeUnit != lhs.timeUnit)
    {
        CepstralBasis r(rhs);
        convert(r, lhs.gainUnit, lhs.timeUnit);
        if (r.gainUnit != lhs.gainUnit || r.timeUnit != lhs.timeUnit)
            return lhs; // no conversion possible: leave lhs as it is rather than loop
        return math(lhs, op, r);
    }

    const std::size_t n = lhs.gains.size();
    // Decibel gains add, while magnitude and power gains multiply: 3 dB with 2 dB gives 5 dB, and
    // magnitude 2 with 0.5 gives 1. Nothing is done when both gain arrays are all zero.
    if (!(allZero(lhs.gains) && allZero(rhs.gains)) && n != 0)
    {
        if (lhs.gainUnit == decibel)
            for (std::size_t i = 0; i < n; ++i)
                lhs.gains[i] += rhs.gains[i];
        else
            for (std::size_t i = 0; i < n; ++i)
                lhs.gains[i] *= rhs.gains[i];
    }

    // Times are skipped only when both arrays are all zero. Otherwise lhs must hold delays, so a
    // phase lhs whose own times are zero but whose rhs has non-zero phases reaches the throw.
    if (!(allZero(lhs.times) && allZero(rhs.times)))
    {
        if (lhs.timeUnit != delay)
            throw std::invalid_argument("Invalid arguments CepstralBasis::math");
        const std::size_t m = lhs.times.size();
        // Delays add only when both time arrays have one non-zero length; otherwise the times are
        // left as they were.
        if (m != 0 && m == rhs.times.size())
            for (std::size_t i = 0; i < m; ++i)
                lhs.times[i] += rhs.times[i];
    }
    return lhs;
}

// Whatever unit is passed, the bands are summed as powers; a basis in another unit is converted on
// a copy so that *this stays const.
double CepstralBasis::sum(Gain, const FrequencyMask& m) const
{
    if (!isWellFormed() || m.mask == 0)
        return 0.0;

    auto add = [&m](const MemoryBlock<double>& powers) {
        double total = 0.0;
        // Bit i of the mask selects band i, and only bits 0 to 31 are read; for example, mask
        // 0b101 adds the powers of bands 0 and 2.
        for (std::size_t i = 0; i < powers.size() && i <= 31; ++i)
            if ((m.mask >> i) & 1u)
                total += powers[i];
        return total;
    };

    if (gainUnit == power)
        return add(gains);
    CepstralBasis copy(*this);
    convert(copy, power, copy.timeUnit);
    return add(copy.gains);
}

CepstralBasis CepstralBasis::encode(measurement::FrequencyResponse response)
{
    // This default of magnitude 1 and delay 0 in every band is what a response of the wrong length
    // gets back.
    CepstralBasis result(magnitude, 1.0);
    const std::size_t bins = response.response.first.size();
    if (bins != responseBins || response.response.second.size() != responseBins)
        return result;

    const MemoryBlockMatrix<double>& amat = AmatThird();
    const MemoryBlockMatrix<double>& tmat = TmatThird();
    const MemoryBlock<double>& cba = detail::bandTables().cba3;
    const std::size_t bands = amat.rowCount();

    // Log magnitude as 10 ln|H|, the 0 Hz bin taken as 0 dB.
    Complex polar(response.response);
    Complex::convert(polar, Complex::Polar);
    MemoryBlock<double> level(bins);
    for (std::size_t k = 0; k < bins; ++k)
        level[k] = 20.0 * std::log10(std::abs(polar.first[k]));
    if (!response.freqs.empty() && response.freqs[0] == 0.0)
        level[0] = 0.0;
    level *= 1.151292546497023;

    // Each band gain is one row of the analysis matrix applied to the log level of every bin.
    MemoryBlock<double> g(bands);
    for (std::size_t r = 0; r < bands; ++r)
    {
        double acc = 0.0;
        for (std::size_t k = 0; k < bins; ++k)
            acc += amat(r, k) * level[k];
        g[r] = acc;
    }

    // Divide out the minimum phase the band gains predict.
    constexpr std::size_t record = 2 * thirdBands;
    // For each bin, y is the phase the band gains predict through the second half of that bin's
    // cba3 record (offsets thirdBands up to 2 * thirdBands - 1), and e^{iy} is stored in
    // rectangular form as the divisor.
    Complex minPhase(Complex::Rectangular, bins);
    for (std::size_t k = 0; k < bins; ++k)
    {
        double y = 0.0;
        for (std::size_t c = 0; c < bands && c < thirdBands; ++c)
            y += (cba[k * record + thirdBands + c] * 0.1) * g[c];
        minPhase.first[k] = std::cos(y);
        minPhase.second[k] = std::sin(y);
    }
    // Dividing by this unit-magnitude factor subtracts the predicted phase; Normal form then
    // leaves the excess phase in second, which is all that is read below.
    Complex excess(response.response);
    Complex::convert(excess, Complex::Rectangular);
    Complex::math(excess, Complex::Divide, minPhase);
    Complex::convert(excess, Complex::Normal);

    MemoryBlock<double>& phi = excess.second;
    if (phi.size() >= 2)
    {
        // Unwraps the excess phase: when a step, with the correction so far included, jumps by
        // more than pi, the running offset moves by 2 pi the other way. For example, 3.0 then -3.0
        // gives a step of -6.0, so the offset becomes +2 pi and the second value becomes 3.283.
        double offset = 0.0;
        double previous = phi[0];
        for (std::size_t k = 1; k < phi.size(); ++k)
        {
            const double d = offset + phi[k] - previous;
            if (d > pi)
                offset -= twoPi;
            else if (d < -pi)
                offset += twoPi;
            phi[k] = phi[k] + offset;
            previous = phi[k];
        }
    }

    // Band delays are the rows of the time matrix applied to the unwrapped phase, each scaled by
    // 0.001.
    MemoryBlock<double> d(tmat.rowCount());
    for (std::size_t r = 0; r < tmat.rowCount(); ++r)
    {
        double acc = 0.0;
        for (std::size_t k = 0; k < bins && k < phi.size(); ++k)
            acc += tmat(r, k) * phi[k];
        d[r] = 0.001 * acc;
    }
    // The gains leave the log domain only here, after the minimum-phase step above has used them.
    Decibel::DecibelToMagnitude(g.data(), g.size(), 1.0);

    const std::size_t n = bandGrid().size();
    // Both arrays must match the grid. Otherwise the result gets empty arrays, so it is not
    // well-formed and later operations leave it alone.
    if (g.size() == n && d.size() == n)
    {
        // A successful encode replaces the constructor's mask with a default-constructed one.
        result.mask = FrequencyMask();
        result.assign(magnitude, delay, std::move(g), std::move(d));
    }
    else
    {
        result.assign(magnitude, delay, MemoryBlock<double>(), MemoryBlock<double>());
    }
    return result;
}

// The basis is taken by value, so the epsilon nudge and the decibel conversion never touch the
// caller's basis.
MemoryBlock<double> CepstralBasis::calcMinPhaseDelay(CepstralBasis b)
{
    if (!b.isWellFormed())
        return {};
    for (auto& v : b.gains)
        v += 2.220446049250313e-16; // keeps a magnitude of 0 off -inf dB
    convert(b, decibel, b.timeUnit);

    const MemoryBlock<double>& hilbert = detail::bandTables().hilbertThird;
    const std::size_t n = b.gains.size();
    // The Hilbert table is read as an n by n row-major matrix, and any other size returns an empty
    // block. Each delay is 0.001 times one row's dot product with the decibel gains.
    if (n == 0 || hilbert.size() != n * n)
        return {};
    MemoryBlock<double> delays(n);
    for (std::size_t r = 0; r < n; ++r)
    {
        double acc = 0.0;
        for (std::size_t c = 0; c < n; ++c)
            acc += hilbert[r * n + c] * b.gains[c];
        delays[r] = 0.001 * acc;
    }
    return delays;
}

// Runs a prefix sum over the bands, where acc is the sum of delays[j] * finalPhaseThird[j] for j <
// i. With two bands, p[0] = 1000 * y0 * d0 and p[1] = 1000 * (y1 * d1 + d0 * f0). If either
// table's length differs from the number of delays, p is returned without its values written. The
// Bandwidth argument is not read.
MemoryBlock<double> CepstralBasis::calcInitialPhase(const MemoryBlock<double>& delays, Bandwidth)
{
    const std::size_t n = delays.size();
    if (delays.data() == nullptr || n == 0)
        return {};
    MemoryBlock<double> p(n);
    const auto& tables = detail::bandTables();
    if (tables.finalPhaseThird.size() == n && tables.yInterceptThird.size() == n)
    {
        double acc = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            p[i] = 1000.0 * (tables.yInterceptThird[i] * delays[i] + acc);
            acc = acc + delays[i] * tables.finalPhaseThird[i];
        }
    }
    return p;
}

} // namespace velmora::acoustics
