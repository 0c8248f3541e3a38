/*
 * Tests how single arrivals, lists of arrivals and row blocks turn into per-band figures. An
 * Arrival keeps its fields, stores decibel gains as magnitudes, and derives delay periods and
 * initial phases from its stored delay plus the minimum-phase delay of its gains.
 * ArrivalsSumCrossPower sums a list into 28 band powers, adding pair terms that depend on the two
 * delays and masks. PointArrivals gathers lists, including under concurrent appends. ArrivalRows
 * must reproduce the Arrival figures and the list sums bit for bit.
 */
#include "acoustics/Arrival.h"
#include "acoustics/ArrivalRows.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/PointArrivals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using velmora::MemoryBlock;
using velmora::acoustics::Arrival;
using velmora::acoustics::ArrivalList;
using velmora::acoustics::ArrivalsSumCrossPower;
using velmora::acoustics::CepstralBasis;
using velmora::acoustics::FrequencyMask;
using velmora::acoustics::PointArrivals;
namespace ac = velmora::acoustics;

namespace {

// A response with every band at the given magnitude and delay and, by default, every mask bit set;
// position, id 7 and name are fixed because no sum test reads them.
std::shared_ptr<Arrival> arrival(double magnitude, double delay, std::uint32_t mask = 0xFFFFFFFFu)
{
    CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay, magnitude, delay);
    response.setMask(FrequencyMask(mask));
    return std::make_shared<Arrival>(velmora::math::Vector3T<double>{0, 0, 0},
                                     velmora::math::Vector3T<double>{1, 2, 3}, response, 7, "a",
                                     nullptr);
}

std::shared_ptr<ArrivalList> list(std::initializer_list<std::shared_ptr<Arrival>> arrivals)
{
    return std::make_shared<ArrivalList>(arrivals);
}

// The sum is a power, so one arrival of magnitude 2 gives 4 in each of the 28 bands; the unit and
// band count are checked on every call.
MemoryBlock<double> sum(const std::shared_ptr<ArrivalList>& arrivals)
{
    const CepstralBasis result = ArrivalsSumCrossPower().sumArrivals(arrivals);
    EXPECT_EQ(result.getGainUnit(), CepstralBasis::power);
    EXPECT_EQ(result.getBandCount(), 28u);
    return result.getGains();
}

} // namespace

// Decibel gains are stored as magnitudes, so 6 dB becomes 10^(6/20), about 1.995. Two arrivals
// built from equal arguments still get different uids.
TEST(Arrival, KeepsItsFieldsAndResponseInMagnitudeAndDelay)
{
    CepstralBasis response(CepstralBasis::decibel, CepstralBasis::delay, 6.0, 0.002);
    response.setMask(FrequencyMask(0x5u));
    const Arrival a({1, 2, 3}, {4, 5, 6}, response, 42, "tweeter", nullptr);
    EXPECT_EQ(a.getSource().z, 3.0);
    EXPECT_EQ(a.getReceiver().x, 4.0);
    EXPECT_EQ(a.getId(), 42u);
    EXPECT_EQ(a.getName(), "tweeter");
    EXPECT_EQ(a.getLoudspeaker(), nullptr);
    EXPECT_EQ(a.getResponse().getGainUnit(), CepstralBasis::magnitude);
    EXPECT_EQ(a.getResponse().getTimeUnit(), CepstralBasis::delay);
    EXPECT_EQ(a.getResponse().getMask().mask, 0x5u);
    EXPECT_NEAR(a.getResponse().getGains()[0], std::pow(10.0, 6.0 / 20.0), 1e-12);
    EXPECT_EQ(a.getResponse().getTimes()[0], 0.002) << "stored without the minimum-phase part";

    const Arrival b({1, 2, 3}, {4, 5, 6}, response, 42, "tweeter", nullptr);
    EXPECT_NE(a.getUid(), b.getUid());
}

// The delay periods are the total delay (stored delay plus the minimum-phase delay of the gains)
// times the band's centre frequency; for example, 1 ms at the 1 kHz band is one period plus the
// minimum-phase share.
TEST(Arrival, PeriodsAndInitialPhasesIncludeTheMinimumPhaseDelay)
{
    CepstralBasis response(CepstralBasis::decibel, CepstralBasis::delay, 0.0, 0.001);
    // A 6 dB boost in band 10 alone gives that band a positive minimum-phase delay, which the last
    // check relies on.
    response.getGains()[10] = 6.0;
    const Arrival a({0, 0, 0}, {1, 0, 0}, response, 0, "", nullptr);

    MemoryBlock<double> total(response.getTimes());
    total += CepstralBasis::calcMinPhaseDelay(a.getResponse());
    const auto phases = CepstralBasis::calcInitialPhase(total, ac::Bandwidth::ThirdOctave);
    ASSERT_EQ(a.getDelayPeriods().size(), 28u);
    ASSERT_EQ(a.getInitialPhases().size(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
    {
        EXPECT_DOUBLE_EQ(a.getDelayPeriods()[i], total[i] * ac::freqsThird[i]) << "band " << i;
        EXPECT_DOUBLE_EQ(a.getInitialPhases()[i], phases[i]) << "band " << i;
    }
    EXPECT_GT(total[10], 0.001) << "a boosted band is delayed";
}

// With 0 dB everywhere and no delay, the minimum-phase delay is about zero, because each
// hilbertThird row sums to about zero. Periods and phases therefore vanish.
TEST(Arrival, FlatResponseHasAboutZeroPeriodsAndPhases)
{
    const Arrival a({0, 0, 0}, {1, 0, 0}, CepstralBasis(CepstralBasis::decibel, CepstralBasis::delay),
                    0, "", nullptr);
    for (std::size_t i = 0; i < 28; ++i)
    {
        EXPECT_NEAR(a.getDelayPeriods()[i], 0.0, 1e-12) << "band " << i;
        EXPECT_NEAR(a.getInitialPhases()[i], 0.0, 1e-12) << "band " << i;
    }
}

TEST(ArrivalsSumCrossPower, OneArrivalIsItsPower)
{
    const auto p = sum(list({arrival(2.0, 0.003)}));
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_DOUBLE_EQ(p[k], 4.0) << "band " << k;
}

// Coherent equal arrivals add as pressures, (2 + 2)^2 = 16, where adding them as powers would give
// 8.
TEST(ArrivalsSumCrossPower, TwoIdenticalArrivalsAddAsPressures)
{
    const auto a = arrival(2.0, 0.003);
    const auto p = sum(list({a, arrival(2.0, 0.003)}));
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_NEAR(p[k], 16.0, 1e-12) << "band " << k;
}

// Read the expectations as 2m^2 (1 ± env) with the envelope at a hundredth of a period per entry.
// At 100 Hz the 5 ms offset is 0.5 periods, entry 50, in antiphase: 4.5 × (1 − 0.955) ≈ 0.202. At
// 1 kHz it is 5 periods, entry 500, in phase.
TEST(ArrivalsSumCrossPower, FiveMillisecondOffset)
{
    const double m = 1.5;
    const auto p = sum(list({arrival(m, 0.0), arrival(m, 0.005)}));
    // 100 Hz: half a period, in antiphase.
    EXPECT_NEAR(p[5], 2 * m * m * (1 - 0.955059897400771), 1e-9);
    // 1 kHz: five whole periods, in phase but barely coherent.
    EXPECT_NEAR(p[15], 2 * m * m * (1 + ac::autoCorrelationEnvThird[500]), 1e-9);
}

// The delays are 6 ms apart, which is 6 periods at 1 kHz and lands on entry 600, where the
// envelope is zero. The cross term drops out exactly: 2 × 0.64 = 1.28.
TEST(ArrivalsSumCrossPower, SixPeriodsApartAddAsPowers)
{
    const double m = 0.8;
    const auto p = sum(list({arrival(m, 0.001), arrival(m, 0.007)})); // 6 periods at 1 kHz
    EXPECT_DOUBLE_EQ(p[15], 2 * m * m);
}

// The masks share no bit, so no pair term is added. Each arrival's own power still counts in every
// band: 4 + 9 = 13, even where its own mask bit is clear.
TEST(ArrivalsSumCrossPower, DisjointMasksAddAsPowers)
{
    const auto p = sum(list({arrival(2.0, 0.0, 0x0000FFFFu), arrival(3.0, 0.0, 0xFFFF0000u)}));
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_DOUBLE_EQ(p[k], 13.0) << "band " << k;
}

TEST(ArrivalsSumCrossPower, AbsentEmptyOrNullFirstListSumsToZeros)
{
    // A missing list, an empty list and a list whose first entry is null all sum to zeros. In the
    // last case the valid arrival after the null is not counted.
    for (const auto& arrivals :
         {std::shared_ptr<ArrivalList>(), list({}), list({nullptr, arrival(1.0, 0.0)})})
    {
        const auto p = sum(arrivals);
        for (std::size_t k = 0; k < 28; ++k)
            ASSERT_EQ(p[k], 0.0) << "band " << k;
    }
}

// Unlike a null in first place, a null later in the list is skipped, and so is an arrival whose
// response has 27 bands. The one valid arrival then gives 2^2 = 4.
TEST(ArrivalsSumCrossPower, NullAndOtherBandCountArrivalsAddNothing)
{
    CepstralBasis odd(CepstralBasis::magnitude, 1.0);
    odd.assign(CepstralBasis::magnitude, CepstralBasis::delay, MemoryBlock<double>(27),
               MemoryBlock<double>(27));
    const auto wrong = std::make_shared<Arrival>(velmora::math::Vector3T<double>{},
                                                 velmora::math::Vector3T<double>{}, odd, 0, "",
                                                 nullptr);
    const auto p = sum(list({arrival(2.0, 0.0), nullptr, wrong}));
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_DOUBLE_EQ(p[k], 4.0) << "band " << k;
}

// Each of the three pairs adds a cross term of 2m^2, so the total is 3 + 2 × 3 = 9, which equals
// (3m)^2.
TEST(ArrivalsSumCrossPower, EveryPairCounts)
{
    // Three identical arrivals add as pressures: (3m)^2.
    const auto p = sum(list({arrival(1.0, 0.002), arrival(1.0, 0.002), arrival(1.0, 0.002)}));
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_NEAR(p[k], 9.0, 1e-12) << "band " << k;
}

// A new point has a non-null empty list and id 0. Appends concatenate in order and keep null
// entries, and appending a null list adds nothing.
TEST(PointArrivals, AppendKeepsOrderAndNullsAndPointId)
{
    PointArrivals point;
    ASSERT_NE(point.getArrivals(), nullptr);
    EXPECT_EQ(point.getArrivalCount(), 0u);
    EXPECT_EQ(point.getPointId(), 0u);

    const auto a = arrival(1.0, 0.0);
    const auto b = arrival(2.0, 0.0);
    point.appendArrivals(list({a, nullptr}));
    point.appendArrivals(list({b}));
    point.appendArrivals(nullptr);
    const auto all = point.getArrivals();
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0], a);
    EXPECT_EQ((*all)[1], nullptr);
    EXPECT_EQ((*all)[2], b);

    // Appending the point's own three-entry list doubles it to six rather than growing without
    // end.
    point.appendArrivals(all);
    EXPECT_EQ(point.getArrivalCount(), 6u) << "a point's own list appended to itself";

    point.setPointId(99);
    EXPECT_EQ(point.getPointId(), 99u);
}

// Four threads append 200 two-entry lists each, so the count must reach 4 × 200 × 2 = 1600 with no
// append lost.
TEST(PointArrivals, ConcurrentAppendsLoseNothing)
{
    PointArrivals point;
    const auto a = arrival(1.0, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                point.appendArrivals(list({a, a}));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(point.getArrivalCount(), 4u * 200u * 2u);
}

// Rows hold an arrival's figures by value. Made from a response they carry what the Arrival made
// from it computes, to the bit; their sum, split over blocks and read by point, equals the sum of
// the arrival list to the bit, also where the pair terms run four bands at a time.
TEST(ArrivalRows, RowsFromResponsesSumAsTheirArrivalsToTheBit)
{
    // The bitwise comparison below is meaningful only when ArrivalsSumCrossPower reports that rows
    // apply, so that is asserted first.
    ASSERT_TRUE(ArrivalsSumCrossPower::rowsApply());
    // Varied gains, delays (up to 40 ms, so that some pairs lie beyond the coherence limit and
    // some within it) and masks, from a fixed sequence.
    std::uint64_t state = 12345;
    // A 64-bit linear congruential step. Its top 53 bits divided by 2^53 give a double in [0, 1),
    // so every run sees the same responses.
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    std::vector<CepstralBasis> responses;
    for (int i = 0; i < 40; ++i)
    {
        CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay);
        for (std::size_t k = 0; k < 28; ++k)
        {
            // Gains fall in [0.01, 2.01) and delays in [0, 40 ms), so the pairs span both sides of
            // the zero tail of the coherence envelope.
            response.getGains()[k] = 0.01 + 2.0 * next();
            response.getTimes()[k] = 0.04 * next();
        }
        // Responses 3, 10, 17, 24, 31 and 38 get a partial mask that still shares bits with the
        // full masks, so pair terms there stay live.
        if (i % 7 == 3)
            response.setMask(FrequencyMask(0x00FF00FFu));
        responses.push_back(response);
    }
    // Point 0 takes responses 0 .. 24 through block a and 25 .. 39 through block b; point 1 takes
    // every third response, all through block b.
    ac::ArrivalRows a;
    ac::ArrivalRows b;
    auto point0 = std::make_shared<ArrivalList>();
    auto point1 = std::make_shared<ArrivalList>();
    for (std::size_t i = 0; i < responses.size(); ++i)
    {
        // The Arrival is built from the same response and serves as the reference for both the row
        // figures and the list sums.
        auto made = std::make_shared<Arrival>(velmora::math::Vector3T<double>{}, velmora::math::Vector3T<double>{},
                                              responses[i], 1, "r", nullptr);
        point0->push_back(made);
        // Point 0's rows are split at response 25 across the two blocks, so the row sum has to
        // gather one point from several blocks.
        ASSERT_TRUE((i < 25 ? a : b).add(0, responses[i]));
        // i % 3 == 0 picks 0, 3, …, 39, which is the 14 rows asserted for point 1.
        if (i % 3 == 0)
        {
            point1->push_back(made);
            ASSERT_TRUE(b.add(1, *made)); // from the object, for the other way in
        }
    }
    // Both blocks are indexed after every add and before first, last and row are read. The counts
    // follow from the split: 25 in a, 15 and 14 in b.
    a.index(2);
    b.index(2);
    ASSERT_EQ(a.last(0) - a.first(0), 25u);
    ASSERT_EQ(b.last(0) - b.first(0), 15u);
    ASSERT_EQ(b.last(1) - b.first(1), 14u);

    // Row figures against the arrival's own.
    for (std::size_t i = 0; i < 25; ++i)
    {
        // first and last bound a point's positions, and row maps a position to the stored row that
        // holds that arrival.
        const std::size_t r = a.row(a.first(0) + i);
        const Arrival& made = *(*point0)[i];
        for (std::size_t k = 0; k < 28; ++k)
        {
            // Exact equality is used here: rows must carry the Arrival's own values to the bit,
            // not a value recomputed within tolerance.
            EXPECT_EQ(a.magnitudes(r)[k], made.getResponse().getGains()[k]) << i << " " << k;
            EXPECT_EQ(a.periods(r)[k], made.getDelayPeriods()[k]) << i << " " << k;
        }
        EXPECT_EQ(a.mask(r), made.getResponse().getMask().mask);
    }

    double total[28];
    const MemoryBlock<double> expected0 = sum(point0);
    // Summing point 0 over both blocks must match the list sum exactly, despite the split and the
    // four-band pair loop.
    ArrivalsSumCrossPower::sumRows({ &a, &b }, 0, total);
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_EQ(total[k], expected0[k]) << "point 0, band " << k;
    const MemoryBlock<double> expected1 = sum(point1);
    ArrivalsSumCrossPower::sumRows({ &a, &b }, 1, total);
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_EQ(total[k], expected1[k]) << "point 1, band " << k;
    // A point id with no rows in either block yields all zeros in every band.
    ArrivalsSumCrossPower::sumRows({ &a, &b }, 2, total);
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_EQ(total[k], 0.0) << "a point without rows, band " << k;

    // A cleared block keeps nothing of what it held.
    a.clear();
    a.index(2);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.last(0), a.first(0));
}

// add refuses gains and times of unequal length (28 against 27) as well as 27-band responses. A
// decibel response is converted to magnitudes exactly as an Arrival converts it.
TEST(ArrivalRows, ResponsesOfAnotherBandCountOrMalformedMakeNoRow)
{
    ac::ArrivalRows rows;
    CepstralBasis malformed(CepstralBasis::magnitude, CepstralBasis::delay);
    malformed.assign(CepstralBasis::magnitude, CepstralBasis::delay, MemoryBlock<double>(28), MemoryBlock<double>(27));
    EXPECT_FALSE(rows.add(0, malformed));
    CepstralBasis shorter(CepstralBasis::magnitude, CepstralBasis::delay);
    shorter.assign(CepstralBasis::magnitude, CepstralBasis::delay, MemoryBlock<double>(27), MemoryBlock<double>(27));
    EXPECT_FALSE(rows.add(0, shorter));
    // Decibels are brought to magnitudes as an Arrival brings them.
    const CepstralBasis decibels(CepstralBasis::decibel, CepstralBasis::delay, 6.0, 0.001);
    ASSERT_TRUE(rows.add(0, decibels));
    const Arrival made({}, {}, decibels, 1, "d", nullptr);
    rows.index(1);
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t k = 0; k < 28; ++k)
    {
        EXPECT_EQ(rows.magnitudes(0)[k], made.getResponse().getGains()[k]) << k;
        EXPECT_EQ(rows.periods(0)[k], made.getDelayPeriods()[k]) << k;
    }
}
