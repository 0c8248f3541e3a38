#include "acoustics/ArrivalsSumCrossPower.h"

#include "acoustics/ArrivalRows.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/SineCosine.h"
#include "acoustics/VectorBranch.h"

#include <cmath>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#include <cstdint>
#include <vector>

namespace velmora::acoustics {

namespace {

// Offsets at or beyond this many periods have no coherence left (entry 551 of the envelope on).
constexpr double coherenceLimit = 5.508932669994414;
constexpr double twoPi = 6.283185307179586;
// Entries of the envelope, 0.00 ... 6.00 periods; the last index a clamped offset reaches.
constexpr std::size_t envelopeEntries = 601;
constexpr double lastEntry = 600.0;
// Adding and subtracting 2^52 rounds a value in [0, 2^51] to an integer, ties to even.
constexpr double roundingShift = 4503599627370496.0;

double coherence(double periods, const MemoryBlock<double>& envelope)
{
    const double offset = std::abs(periods);
    if (!(offset < coherenceLimit))
        return 0.0; // also NaN
    // Rounds half to even in the default rounding mode.
    const double entry = std::nearbyint(100.0 * offset);
    const auto e = static_cast<std::size_t>(entry);
    return e < envelope.size() ? envelope[e] : 0.0;
}

bool carriesBands(const Arrival& a, std::size_t n)
{
    return a.getResponse().getGains().size() == n && a.getDelayPeriods().size() == n
           && a.getInitialPhases().size() == n;
}

// The pair sum below clamps offsets to the last entry instead of testing the limit, and uses
// cos(dphi - 2 pi dc) = cos(theta_i) cos(theta_j) + sin(theta_i) sin(theta_j), theta = phi - 2 pi c,
// in place of a cosine per pair. That equals the rule only for an envelope of 601 non-negative
// entries that is 0 from entry 551 on (the offsets that round there lie beyond the limit); any
// other envelope takes the rule literally.
bool envelopeAllowsPairBound(const MemoryBlock<double>& envelope)
{
    if (envelope.size() != envelopeEntries)
        return false;
    for (std::size_t e = 0; e < envelope.size(); ++e)
        if (!(envelope[e] >= 0.0) || (e >= 551 && envelope[e] != 0.0))
            return false;
    return std::nearbyint(100.0 * coherenceLimit) == 551.0;
}

// Band k of the pair terms of arrival rows a and b: 2 m_a m_b rho(|c_a - c_b|) cos(theta_a - theta_b).
struct Row
{
    const double* m;
    const double* c;
    const double* cosine;
    const double* sine;
};

// One band's term of a pair.
inline void addPairTerm(double* __restrict total, const Row& a, const Row& b, const double* __restrict envelope,
                        std::size_t k)
{
    double x = 100.0 * std::abs(a.c[k] - b.c[k]);
    x = x < lastEntry ? x : lastEntry; // NaN too
    const double entry = (x + roundingShift) - roundingShift;
    const double w = a.cosine[k] * b.cosine[k] + a.sine[k] * b.sine[k];
    total[k] += 2.0 * a.m[k] * b.m[k] * envelope[static_cast<int>(entry)] * w;
}

// The total never overlaps the rows or the envelope: the compiler may keep it in registers.
void addPairTerms(double* __restrict total, const Row& a, const Row& b, const double* __restrict envelope,
                  std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        addPairTerm(total, a, b, envelope, k);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loop four bands at a time where the processor gathers. The bands are independent and
// every band goes through the same operations in the same order as above (no fused
// multiply-add), so the sums are the same to the bit. min(x, last) gives last for NaN, as above.
__attribute__((target("avx2"))) void addPairTermsGathered(double* __restrict total, const Row& a, const Row& b,
                                                           const double* __restrict envelope, std::size_t n)
{
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d last = _mm256_set1_pd(lastEntry);
    const __m256d shift = _mm256_set1_pd(roundingShift);
    const __m256d two = _mm256_set1_pd(2.0);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m256d offset = _mm256_andnot_pd(signBit, _mm256_sub_pd(_mm256_loadu_pd(a.c + k), _mm256_loadu_pd(b.c + k)));
        const __m256d x = _mm256_min_pd(_mm256_mul_pd(hundred, offset), last);
        const __m256d entry = _mm256_sub_pd(_mm256_add_pd(x, shift), shift);
        const __m256d rho = _mm256_i32gather_pd(envelope, _mm256_cvttpd_epi32(entry), 8);
        const __m256d w = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(a.cosine + k), _mm256_loadu_pd(b.cosine + k)),
                                        _mm256_mul_pd(_mm256_loadu_pd(a.sine + k), _mm256_loadu_pd(b.sine + k)));
        __m256d term = _mm256_mul_pd(_mm256_mul_pd(two, _mm256_loadu_pd(a.m + k)), _mm256_loadu_pd(b.m + k));
        term = _mm256_mul_pd(_mm256_mul_pd(term, rho), w);
        _mm256_storeu_pd(total + k, _mm256_add_pd(_mm256_loadu_pd(total + k), term));
    }
    for (; k < n; ++k)
        addPairTerm(total, a, b, envelope, k);
}
#else
void addPairTermsGathered(double* total, const Row& a, const Row& b, const double* envelope, std::size_t n)
{
    addPairTerms(total, a, b, envelope, n);
}
#endif

CepstralBasis literalSum(const ArrivalList& arrivals, std::size_t n, const MemoryBlock<double>& envelope,
                         CepstralBasis result)
{
    MemoryBlock<double>& total = result.getGains();
    for (std::size_t i = 0; i < arrivals.size(); ++i)
    {
        const std::shared_ptr<Arrival>& ai = arrivals.at(i);
        if (!ai)
            continue;
        CepstralBasis powerTerm(ai->getResponse());
        CepstralBasis::convert(powerTerm, CepstralBasis::power, powerTerm.getTimeUnit());
        if (powerTerm.getBandCount() == n)
            total += powerTerm.getGains();
        if (!carriesBands(*ai, n))
            continue;
        const double* mi = ai->getResponse().getGains().data();
        const double* ci = ai->getDelayPeriods().data();
        const double* phi = ai->getInitialPhases().data();
        const std::uint32_t maskI = ai->getResponse().getMask().mask;
        for (std::size_t j = i + 1; j < arrivals.size(); ++j)
        {
            const std::shared_ptr<Arrival>& aj = arrivals.at(j);
            if (!aj || !carriesBands(*aj, n) || (maskI & aj->getResponse().getMask().mask) == 0)
                continue;
            const double* mj = aj->getResponse().getGains().data();
            const double* cj = aj->getDelayPeriods().data();
            const double* phj = aj->getInitialPhases().data();
            for (std::size_t k = 0; k < n; ++k)
            {
                const double dc = ci[k] - cj[k];
                const double rho = coherence(dc, envelope);
                const double w = rho > 0.0 ? rho * std::cos((phi[k] - phj[k]) - twoPi * dc) : rho;
                total[k] += 2.0 * mi[k] * mj[k] * w;
            }
        }
    }
    return result;
}

} // namespace

CepstralBasis ArrivalsSumCrossPower::sumArrivals(const std::shared_ptr<ArrivalList>& arrivals)
{
    CepstralBasis result(CepstralBasis::power, CepstralBasis::delay, 0.0, 0.0);
    if (!arrivals || arrivals->empty() || !arrivals->at(0)
        || !arrivals->at(0)->getResponse().isWellFormed())
        return result;
    const std::size_t n = arrivals->at(0)->getResponse().getBandCount();
    if (n != result.getBandCount())
        return result;

    const MemoryBlock<double>& envelope = detail::bandTables().autoCorrelationEnvThird;
    static const bool pairBound = envelopeAllowsPairBound(envelope);
    if (!pairBound)
        return literalSum(*arrivals, n, envelope, std::move(result));

    // Power terms first; the arrivals that take part in pair terms get a contiguous row of
    // magnitudes, periods, and the cosine and sine of theta, computed once per arrival and band.
    thread_local std::vector<double> magnitudes;
    thread_local std::vector<double> periods;
    thread_local std::vector<double> cosines;
    thread_local std::vector<double> sines;
    thread_local std::vector<std::uint32_t> masks;
    const std::size_t count = arrivals->size();
    magnitudes.resize(count * n);
    periods.resize(count * n);
    cosines.resize(count * n);
    sines.resize(count * n);
    masks.clear();
    MemoryBlock<double>& total = result.getGains();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::shared_ptr<Arrival>& ai = arrivals->at(i);
        if (!ai)
            continue;
        const CepstralBasis& response = ai->getResponse();
        if (response.getGainUnit() == CepstralBasis::magnitude && response.getBandCount() == n)
        {
            const double* m = response.getGains().data();
            for (std::size_t k = 0; k < n; ++k)
                total[k] += m[k] * m[k];
        }
        else
        {
            CepstralBasis powerTerm(response);
            CepstralBasis::convert(powerTerm, CepstralBasis::power, powerTerm.getTimeUnit());
            if (powerTerm.getBandCount() == n)
                total += powerTerm.getGains();
        }
        if (!carriesBands(*ai, n))
            continue;
        const double* m = response.getGains().data();
        const double* c = ai->getDelayPeriods().data();
        const double* phi = ai->getInitialPhases().data();
        const std::size_t row = masks.size() * n;
        for (std::size_t k = 0; k < n; ++k)
        {
            const double theta = phi[k] - twoPi * c[k];
            magnitudes[row + k] = m[k];
            periods[row + k] = c[k];
            sineCosine(theta, sines[row + k], cosines[row + k]);
        }
        masks.push_back(response.getMask().mask);
    }

    const double* table = envelope.data();
    const auto rowOf = [n](std::size_t r, const double* m, const double* c, const double* cosine, const double* sine) {
        return Row{ m + r * n, c + r * n, cosine + r * n, sine + r * n };
    };
    for (std::size_t a = 0; a < masks.size(); ++a)
    {
        const Row rowA = rowOf(a, magnitudes.data(), periods.data(), cosines.data(), sines.data());
        for (std::size_t b = a + 1; b < masks.size(); ++b)
        {
            if ((masks[a] & masks[b]) == 0)
                continue;
            const Row rowB = rowOf(b, magnitudes.data(), periods.data(), cosines.data(), sines.data());
            addPairTerms(total.data(), rowA, rowB, table, n);
        }
    }
    return result;
}

bool ArrivalsSumCrossPower::rowsApply()
{
    static const bool apply = envelopeAllowsPairBound(detail::bandTables().autoCorrelationEnvThird);
    return apply;
}

void ArrivalsSumCrossPower::sumRows(const std::vector<const ArrivalRows*>& blocks, std::size_t point, double* total)
{
    constexpr std::size_t n = ArrivalRows::bands;
    for (std::size_t k = 0; k < n; ++k)
        total[k] = 0.0;
    // The rows of the point, in block order; power terms first, then the pairs, as sumArrivals.
    thread_local std::vector<Row> rows;
    thread_local std::vector<std::uint32_t> masks;
    rows.clear();
    masks.clear();
    for (const ArrivalRows* block : blocks)
    {
        if (!block)
            continue;
        for (std::size_t i = block->first(point); i < block->last(point); ++i)
        {
            const std::size_t r = block->row(i);
            const Row row{ block->magnitudes(r), block->periods(r), block->cosines(r), block->sines(r) };
            for (std::size_t k = 0; k < n; ++k)
                total[k] += row.m[k] * row.m[k];
            rows.push_back(row);
            masks.push_back(block->mask(r));
        }
    }
    const double* table = detail::bandTables().autoCorrelationEnvThird.data();
    const auto add = VectorBranch::wide() ? &addPairTermsGathered : &addPairTerms;
    for (std::size_t a = 0; a < rows.size(); ++a)
        for (std::size_t b = a + 1; b < rows.size(); ++b)
            if ((masks[a] & masks[b]) != 0)
                add(total, rows[a], rows[b], table, n);
}

} // namespace velmora::acoustics
