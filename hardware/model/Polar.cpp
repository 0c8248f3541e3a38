/*
 * Builds and queries a directivity balloon. The constructor derives the grid counts from the step
 * and fills the eight per-band blocks, block 1 (the on-axis level) with ones and the rest with
 * zeros. setBandBlock replaces blocks, and setBalloon, which reads block 1, turns level
 * differences into pressure gains stored next to the band times. getEntry reads one grid point and
 * getDirectivity blends four of them for any direction; both only read, so many threads may call
 * them once loading is done.
 */
#include "hardware/model/Polar.h"

#include "acoustics/CepstralBasisTables.h"
#include "acoustics/Decibel.h"
#include "core/math/Units.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::measurement {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double zeroLength = 5.551115123125783e-15;
// Reference pressure handed to the dB conversion, so that a level difference equal to the on-axis
// level yields this many pascals.
constexpr double pascalReference = 2e-5;

// Grid steps truncated toward zero; 0 for a step that is not positive or not a number.
std::int32_t stepsIn(double span, double stepDegrees)
{
    // Written as a negated comparison so that a NaN step also gives 0; otherwise, for example, a
    // span of 360 over a step of 90 gives 4.
    if (!(stepDegrees > 0.0))
        return 0;
    const double steps = std::trunc(span / stepDegrees);
    // Quotients at or beyond the int32 range, infinity included, also give 0, which the
    // constructor then refuses.
    return steps < 2147483647.0 ? static_cast<std::int32_t>(steps) : 0;
}

MemoryBlock<double> filledBlock(double value)
{
    MemoryBlock<double> block(Polar::bandCount);
    for (double& v : block)
        v = value;
    return block;
}

acoustics::CepstralBasis emptyBasis()
{
    acoustics::CepstralBasis basis(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
    basis.assign(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay, {}, {});
    return basis;
}

} // namespace

Polar::Polar(std::uint32_t index, double resolution) : index(index), resolution(resolution)
{
    const double stepDegrees = resolution * math::degreesPerRadian;
    azimuthCount = stepsIn(360.0, stepDegrees);
    // No rows without columns; otherwise the rows include both poles, hence the +1: 180 over a
    // step of 90 gives 3 rows, at 0, 90 and 180.
    polarCount = azimuthCount == 0 ? 0 : stepsIn(180.0, stepDegrees) + 1;
    // Cached so that getDirectivity turns an angle in degrees into a grid coordinate with one
    // multiply.
    inverseResolution = stepDegrees > 0.0 ? 1.0 / stepDegrees : 0.0;
    // One check after the counts covers every bad case; a NaN resolution fails the >= test and so
    // throws too.
    if (azimuthCount == 0 || polarCount == 0 || acoustics::detail::bandTables().freqsThird.size() != bandCount
        || !(resolution >= minResolution) || resolution > maxResolution)
        throw std::invalid_argument("Invalid arguments Polar::ctor");
    // Every block gets 28 values, so getBandBlock never hands out an empty block; the on-axis
    // block starts at 1 instead of 0.
    for (auto& block : bandBlocks)
        block = filledBlock(0.0);
    bandBlocks[1] = filledBlock(1.0);
}

Polar::~Polar() = default;

bool Polar::setBandBlock(std::size_t i, MemoryBlock<double> block)
{
    // A refused block leaves the old block and bandFactor as they were.
    if (i >= blockCount || block.size() != static_cast<std::size_t>(bandCount))
        return false;
    bandBlocks[i] = std::move(block);
    // bandFactor follows the first value of block 4: 2 gives sqrt(8 / 2) = 2, while 0, a negative
    // value or NaN gives 0.
    if (i == 4)
    {
        const double v = bandBlocks[4][0];
        const double quotient = v == 0.0 ? 0.0 : 8.0 / v;
        bandFactor = quotient > 0.0 ? std::sqrt(quotient) : 0.0;
    }
    return true;
}

bool Polar::setBalloon(const std::vector<double>& levels, const std::vector<double>& bandTimes)
{
    // The band is the innermost index, so i % bandCount below is the band of value i.
    const std::size_t values = static_cast<std::size_t>(azimuthCount) * static_cast<std::size_t>(polarCount) * bandCount;
    // Checked before anything is written, so a refused call keeps the previous balloon.
    if (levels.size() != values || (!bandTimes.empty() && bandTimes.size() != values))
        return false;
    const MemoryBlock<double>& onAxis = bandBlocks[1];
    gains.resize(values);
    for (std::size_t i = 0; i < values; ++i)
        gains[i] = onAxis[i % bandCount] - levels[i];
    acoustics::Decibel::DecibelToMagnitude(gains.data(), gains.size(), pascalReference);
    // Without times every entry gets delay 0, so both grids have the same length and blend at the
    // same offsets.
    times = bandTimes.empty() ? std::vector<double>(values, 0.0) : bandTimes;
    return true;
}

acoustics::CepstralBasis Polar::getEntry(std::uint32_t a, std::uint32_t p) const
{
    if (!hasBalloon() || a >= static_cast<std::uint32_t>(azimuthCount) || p >= static_cast<std::uint32_t>(polarCount))
        return emptyBasis();
    const std::size_t at = entryOffset(a, p);
    acoustics::CepstralBasis entry(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
    std::copy_n(gains.data() + at, bandCount, entry.getGains().data());
    std::copy_n(times.data() + at, bandCount, entry.getTimes().data());
    // Stored entries carry the polar's mask, unlike the interpolated result of getDirectivity.
    entry.setMask(mask);
    return entry;
}

acoustics::CepstralBasis Polar::getDirectivity(math::Vector3T<double> direction) const
{
    // Copying an empty basis allocates nothing; the two blocks of the lookup are the only
    // allocations.
    static const acoustics::CepstralBasis shell = emptyBasis();
    acoustics::CepstralBasis result(shell);
    getDirectivity(direction, result);
    return result;
}

void Polar::getDirectivity(math::Vector3T<double> direction, acoustics::CepstralBasis& out) const
{
    // Empty grids hold no entries to blend, so the result is the empty basis.
    if (!hasBalloon())
    {
        out = emptyBasis();
        return;
    }

    double x = direction.x, y = direction.y, z = direction.z;
    // A non-finite component would make both angles NaN; zeroing gives theta 90 and phi 0.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        x = y = z = 0.0;

    // atan2 gives a value in (-pi, pi]; the wrap below moves it into [0, 2 pi), so -pi/2 becomes 3
    // pi/2, that is 270 degrees.
    double phi = std::atan2(z, y);
    if (std::isfinite(phi) && phi != 0.0)
    {
        phi = std::fmod(phi, twoPi);
        if (phi < 0.0)
            phi += twoPi;
    }
    const double s = x * x + y * y + z * z;
    // Near-zero lengths count as zero so that x / r is never formed from them; the clamp keeps
    // acos in its domain despite rounding, and c = 0 puts the direction at theta 90.
    const double r = (s == 0.0 || s < zeroLength) ? 0.0 : std::sqrt(s);
    const double c = (r == 0.0 || x == 0.0) ? 0.0 : std::clamp(x / r, -1.0, 1.0);

    // Degrees times the inverse step give fractional grid coordinates; the clamps hold them to 0
    // to 360 and 0 to 180 whatever the rounding.
    const double phiScaled = std::clamp(phi * math::degreesPerRadian, 0.0, 360.0) * inverseResolution;
    const double thetaScaled = std::clamp(std::acos(c) * math::degreesPerRadian, 0.0, 180.0) * inverseResolution;

    // The azimuth wraps: the last column interpolates toward column 0. The polar angle does not:
    // at 180 degrees both rows are the last one. The scaled angles never reach twice the counts;
    // the modulo only keeps an index on the grid whatever the arithmetic gives.
    const auto n = static_cast<std::uint32_t>(azimuthCount);
    const auto m = static_cast<std::uint32_t>(polarCount);
    const auto v = static_cast<std::uint32_t>(phiScaled);
    // Example: with n columns and phiScaled n - 0.5, v is n - 1, a0 is n - 1 and a1 wraps to
    // column 0, with fPhi 0.5.
    const std::uint32_t a0 = (v < n ? v : v - n) % n;
    const std::uint32_t a1 = (v + 1 < n ? v + 1 : v + 1 - n) % n;
    const auto l = static_cast<std::uint32_t>(thetaScaled);
    // Near theta 180, l can reach m - 1 or beyond; both rows are then clamped to the last one.
    const std::uint32_t p0 = l < m ? l : m - 1;
    const std::uint32_t p1 = l + 1 < m ? l + 1 : m - 1;

    double whole = 0.0;
    // Only the fractional parts are used; whole is scratch. Example: thetaScaled 12.25 gives row
    // 12 and fTheta 0.25.
    const double fTheta = std::modf(thetaScaled, &whole);
    const double fPhi = std::modf(phiScaled, &whole);

    // The blocks of `out` are written in place when they have the band count already.
    const auto bands = static_cast<std::size_t>(bandCount);
    MemoryBlock<double> outGains =
        out.getGains().size() == bands ? std::move(out.getGains()) : MemoryBlock<double>(bands);
    MemoryBlock<double> outTimes =
        out.getTimes().size() == bands ? std::move(out.getTimes()) : MemoryBlock<double>(bands);
    // Blends along the polar angle inside columns a0 and a1, then between those columns along the
    // azimuth. Example: A 1, B 3 and fTheta 0.5 give u 2; with w 4 and fPhi 0.25 the band gets
    // 2.5.
    const auto blend = [&](const std::vector<double>& grid, double* target) {
        const double* A = grid.data() + entryOffset(a0, p0);
        const double* B = grid.data() + entryOffset(a0, p1);
        const double* C = grid.data() + entryOffset(a1, p0);
        const double* D = grid.data() + entryOffset(a1, p1);
        for (std::int32_t i = 0; i < bandCount; ++i)
        {
            const double u = (B[i] - A[i]) * fTheta + A[i];
            const double w = (D[i] - C[i]) * fTheta + C[i];
            target[i] = (w - u) * fPhi + u;
        }
    };
    blend(gains, outGains.data());
    blend(times, outTimes.data());
    // The interpolated result carries an empty mask rather than the polar's mask.
    out.setMask(acoustics::FrequencyMask{});
    out.assign(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay, std::move(outGains),
               std::move(outTimes));
}

} // namespace velmora::measurement
