#include "acoustics/ArrivalRows.h"

#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/SineCosine.h"
#include "acoustics/VectorBranch.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace velmora::acoustics {

namespace {

constexpr double fullTurn = 6.283185307179586; // 2 pi

constexpr std::size_t bandCount = ArrivalRows::bands;

// The minimum-phase delay of each band from the band gains in decibels: 0.001 times row r of the
// Hilbert table applied to them, the products added in column order.
void minimumPhaseDelaysPlain(const double* decibels, double* out)
{
    const double* hilbert = detail::bandTables().hilbertThird.data();
    for (std::size_t r = 0; r < bandCount; ++r)
    {
        double acc = 0.0;
        for (std::size_t c = 0; c < bandCount; ++c)
            acc += hilbert[r * bandCount + c] * decibels[c];
        out[r] = 0.001 * acc;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same four rows at a time, from the table stored column by column: each row still adds its
// products in column order, one multiply and one add each (no fused multiply-add), so the delays
// are the same to the bit.
__attribute__((target("avx2"))) void minimumPhaseDelaysWide(const double* decibels, double* out)
{
    static const std::vector<double> columns = [] {
        const double* hilbert = detail::bandTables().hilbertThird.data();
        std::vector<double> t(bandCount * bandCount);
        for (std::size_t r = 0; r < bandCount; ++r)
            for (std::size_t c = 0; c < bandCount; ++c)
                t[c * bandCount + r] = hilbert[r * bandCount + c];
        return t;
    }();
    const __m256d milli = _mm256_set1_pd(0.001);
    for (std::size_t r = 0; r + 4 <= bandCount; r += 4)
    {
        __m256d acc = _mm256_setzero_pd();
        for (std::size_t c = 0; c < bandCount; ++c)
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_loadu_pd(columns.data() + c * bandCount + r),
                                                   _mm256_set1_pd(decibels[c])));
        _mm256_storeu_pd(out + r, _mm256_mul_pd(milli, acc));
    }
}

void minimumPhaseDelays(const double* decibels, double* out)
{
    static_assert(bandCount % 4 == 0, "the wide branch takes four rows at a time");
    if (VectorBranch::wide())
        minimumPhaseDelaysWide(decibels, out);
    else
        minimumPhaseDelaysPlain(decibels, out);
}
#else
void minimumPhaseDelays(const double* decibels, double* out)
{
    minimumPhaseDelaysPlain(decibels, out);
}
#endif

// One row: the band magnitudes, the delays in periods, and cos and sin of each band's phase term.
void writeRow(double* row, const double* magnitudes, const double* periods, const double* phases)
{
    for (std::size_t k = 0; k < bandCount; ++k)
    {
        const double theta = phases[k] - fullTurn * periods[k];
        row[k] = magnitudes[k];
        row[bandCount + k] = periods[k];
        sineCosine(theta, row[3 * bandCount + k], row[2 * bandCount + k]);
    }
}

} // namespace

void ArrivalRows::clear() noexcept
{
    used = 0;
    masks.clear();
    points.clear();
    starts.clear();
    order.clear();
}

double* ArrivalRows::append(std::size_t point, std::uint32_t bandMask)
{
    // The values are overwritten row by row, never cleared: growing doubles the storage, and a
    // cleared block writes over what it held before.
    const std::size_t end = (used + 1) * rowValues;
    if (values.size() < end)
        values.resize(std::max(end, 2 * values.size()));
    masks.push_back(bandMask);
    points.push_back(static_cast<std::uint32_t>(point));
    return values.data() + (used++) * rowValues;
}

bool ArrivalRows::add(std::size_t point, const CepstralBasis& response)
{
    if (!response.isWellFormed() || response.getBandCount() != bands)
        return false;
    if (response.getGainUnit() != CepstralBasis::magnitude || response.getTimeUnit() != CepstralBasis::delay)
    {
        CepstralBasis converted(response);
        CepstralBasis::convert(converted, CepstralBasis::magnitude, CepstralBasis::delay);
        if (converted.getGainUnit() != CepstralBasis::magnitude || converted.getTimeUnit() != CepstralBasis::delay)
            return false;
        return add(point, converted);
    }

    // The same steps as an Arrival's construction, on the stack: the minimum-phase delay of the
    // band gains (in decibels, kept off -inf), added to the band delays; the initial phases of
    // that total; the total in periods of the band centres.
    const double* gains = response.getGains().data();
    const double* times = response.getTimes().data();
    const auto& tables = detail::bandTables();
    double total[bands];
    for (std::size_t k = 0; k < bands; ++k)
        total[k] = times[k];
    if (tables.hilbertThird.size() == bands * bands)
    {
        double decibels[bands];
        for (std::size_t c = 0; c < bands; ++c)
            decibels[c] = 20.0 * std::log10(std::abs(gains[c] + 2.220446049250313e-16));
        double minPhase[bands];
        minimumPhaseDelays(decibels, minPhase);
        for (std::size_t r = 0; r < bands; ++r)
            total[r] += minPhase[r];
    }
    double phases[bands];
    if (tables.finalPhaseThird.size() == bands && tables.yInterceptThird.size() == bands)
    {
        double acc = 0.0;
        for (std::size_t i = 0; i < bands; ++i)
        {
            phases[i] = 1000.0 * (tables.yInterceptThird[i] * total[i] + acc);
            acc = acc + total[i] * tables.finalPhaseThird[i];
        }
    }
    else
        std::fill(phases, phases + bands, 0.0);
    if (tables.freqsThird.size() == bands)
        for (std::size_t k = 0; k < bands; ++k)
            total[k] *= tables.freqsThird[k];

    writeRow(append(point, response.getMask().mask), gains, total, phases);
    return true;
}

bool ArrivalRows::add(std::size_t point, const Arrival& arrival)
{
    const CepstralBasis& response = arrival.getResponse();
    if (!response.isWellFormed() || response.getBandCount() != bands
        || response.getGainUnit() != CepstralBasis::magnitude || arrival.getDelayPeriods().size() != bands
        || arrival.getInitialPhases().size() != bands)
        return false;
    add(point, response.getGains().data(), arrival.getDelayPeriods().data(), arrival.getInitialPhases().data(),
        response.getMask().mask);
    return true;
}

void ArrivalRows::add(std::size_t point, const double* magnitudes, const double* periods, const double* phases,
                      std::uint32_t bandMask)
{
    writeRow(append(point, bandMask), magnitudes, periods, phases);
}

void ArrivalRows::index(std::size_t count)
{
    starts.assign(count + 1, 0);
    for (const std::uint32_t p : points)
        if (p < count)
            ++starts[p + 1];
    for (std::size_t p = 0; p < count; ++p)
        starts[p + 1] += starts[p];
    order.resize(starts[count]);
    std::vector<std::size_t>& next = scratch;
    next.assign(starts.begin(), starts.end() - 1);
    for (std::size_t r = 0; r < points.size(); ++r)
        if (points[r] < count)
            order[next[points[r]]++] = r;
}

std::size_t ArrivalRows::capacityBytes() const noexcept
{
    return values.capacity() * sizeof(double) + masks.capacity() * sizeof(std::uint32_t)
           + points.capacity() * sizeof(std::uint32_t) + (starts.capacity() + order.capacity() + scratch.capacity())
           * sizeof(std::size_t);
}

} // namespace velmora::acoustics
