// Data sets from synthetic arrivals or stored band powers: what each kind keeps, how chunks are
// summed into it, and the level, response, phase and arrival queries. The level sums are compared
// with vectors computed independently from the defining formulas
// (tests/acoustics/reference/make_vectors.py).

#include "tests/acoustics/ReferenceVectors.h"

#include "acoustics/Arrival.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/Phase.h"
#include "acoustics/WeightingFactory.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/DataSetImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using acoustics::Arrival;
using acoustics::ArrivalList;
using acoustics::Bandwidth;
using acoustics::CepstralBasis;
using measurement::DataSet;
using measurement::DataSetImpl;

// Silent slots read as -inf dB when levels are unreferenced, so several tests compare against this
// exactly.
constexpr double inf = std::numeric_limits<double>::infinity();

// A cluster whose sound reaches every place after a fixed delay.
struct DelayedCluster : model::LoudspeakerClusterImpl
{
    // The reference cluster for response tests. The data set removes this delay from the arrivals'
    // phase, as the referenced-versus-shifted test shows.
    explicit DelayedCluster(double seconds) : delay(seconds) {}
    // The listening position is ignored, so every point sees the same reference delay.
    double getPropagationDelay(math::Vector3T<double>) const override { return delay; }
    double delay;
};

// The scalar magnitude and delay fill all 28 bands alike. The arrival test below reads them back
// as 28 equal gains and 28 equal times. Only the source position varies between callers.
std::shared_ptr<Arrival> arrival(double magnitude, double delaySeconds, math::Vector3T<double> source = { 1, 2, 3 })
{
    // The receiver position and the remaining arguments are the same for every test arrival. Only
    // the source, the magnitude and the delay matter to the assertions.
    return std::make_shared<Arrival>(source, math::Vector3T<double>{ 10, 0, 1.2 },
                                     CepstralBasis(CepstralBasis::magnitude, CepstralBasis::delay, magnitude, delaySeconds),
                                     7, "arrival", nullptr);
}

// A point group whose point i has id firstId + i and the arrivals lists[i].
DataSetImpl::GroupArrivals group(const std::vector<ArrivalList>& lists, uint64_t firstId = 100)
{
    // Shared ownership matches the GroupArrivals type that the data set's summing and
    // GPU-assignment calls take.
    auto points = std::make_shared<std::vector<acoustics::PointArrivals>>(lists.size());
    // Point i gets id firstId + i. So with the default 100, the tests expect ids 100, 101, … in
    // the slot that each point lands in.
    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        (*points)[i].setPointId(firstId + i);
        (*points)[i].appendArrivals(std::make_shared<ArrivalList>(lists[i]));
    }
    // An empty list still creates a point with an id. levelSet relies on this to give GPU-assigned
    // slots their ids.
    return points;
}

// Builds a basis in power units with one given value per band and all delays zero. This is the
// form a band-power result takes.
CepstralBasis powers(const std::vector<double>& bandPowers)
{
    // Delays stay zero because level queries read only the powers.
    CepstralBasis basis(CepstralBasis::power, CepstralBasis::delay);
    MemoryBlock<double> gains(bandPowers);
    // The zero-filled delay block must match the gains in length. A basis of the wrong length is
    // what the malformed-basis test feeds on purpose.
    basis.assign(CepstralBasis::power, CepstralBasis::delay, gains, MemoryBlock<double>(bandPowers.size()));
    return basis;
}

// A level data set of the given points' band powers, stored as the GPU path delivers them.
std::shared_ptr<DataSetImpl> levelSet(const std::vector<std::vector<double>>& points)
{
    // Type 0 keeps levels. The slot count equals the number of points, so assignGPUData below
    // fills every slot without growing.
    auto set = std::make_shared<DataSetImpl>(points.size(), 0, 0.0, nullptr);
    std::vector<CepstralBasis> bases;
    for (const auto& p : points)
        bases.push_back(powers(p));
    // The arrival lists are empty and serve only to supply ids 100, 101, …; the band powers come
    // from the bases. Offset 0 and count n map point i to slot i.
    set->assignGPUData(group(std::vector<ArrivalList>(points.size())), bases, 0, points.size());
    return set;
}

// Relative to the level, but never finer than tolerance dB: near 0 dB a relative test of the level
// would ask for more than its power carries (1e-12 dB is 2.3e-13 of the power).
bool relativelyClose(double actual, double expected, double tolerance = 1e-12)
{
    // A NaN expectation marks an extreme that was not found. It matches only a NaN actual value,
    // the placeholder that firstValues and the levels test insert.
    if (std::isnan(expected))
        return std::isnan(actual);
    // Infinite or zero expectations (silent points, 0 dB SPL) must match exactly. A relative
    // tolerance would make zero accept nothing and infinity accept anything.
    if (std::isinf(expected) || expected == 0.0)
        return actual == expected;
    // Example: an expected level of 108.47 dB allows 1.08e-10 dB. An expected 0.5 dB is raised to
    // the floor of 1.0, so it allows 1e-12 dB.
    return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

// Only the first value of each entry is kept, because level queries return one value per point.
std::vector<double> firstValues(const DataSet::PointLevels& out)
{
    std::vector<double> values;
    for (const auto& entry : out)
        values.push_back(entry.second.empty() ? std::nan("") : entry.second.front());
    return values;
}

// The reference vectors are loaded once and shared across tests. The levels test asserts loaded()
// before reading them.
const ReferenceVectors& vectors() { return ReferenceVectors::instance(); }

// Construction and summation

TEST(DataSet_Kinds, EachTypeKeepsItsKindOfResultOnly)
{
    // Type codes and the result kind each keeps: 0 and 1 hold levels, 2 holds responses, and 3, 4
    // and -1 hold neither levels nor responses.
    const struct
    {
        int64_t type;
        bool levels, responses;
    } cases[] = { { 0, true, false }, { 1, true, false }, { 2, false, true },
                  { 4, false, false }, { 3, false, false }, { -1, false, false } };
    for (const auto& c : cases)
    {
        // Three slots, a zero third argument and no reference cluster, so only the type varies
        // between cases.
        DataSetImpl set(3, c.type, 0.0, nullptr);
        EXPECT_EQ(set.HasData(MeasurementType::Coverage), c.levels) << c.type;
        EXPECT_EQ(set.HasData(MeasurementType::CoverageLine), c.levels) << c.type;
        EXPECT_EQ(set.HasData(MeasurementType::FrequencyResponse), c.responses) << c.type;
        // Measurement type 4 is never reported as held, not even by the type-4 set that keeps
        // arrivals.
        EXPECT_FALSE(set.HasData(static_cast<MeasurementType>(4))) << c.type;
        // 433 points span 10^1.5 to 10^4.2 Hz in steps of 1/160 decade: 2.7 / 0.00625 = 432 steps.
        // Only the response type builds this grid.
        EXPECT_EQ(set.GetFreqResponseCenters().size(), c.responses ? 433u : 0u) << c.type;
        // The 28 third-octave centres are 27 steps of 0.1 decade over the same span, and every
        // type builds them.
        EXPECT_EQ(set.GetArrivalCenters().size(), 28u) << c.type;

        // The output is pre-filled so the test shows that GetSPL replaces it. Sets without levels
        // return true but leave it empty.
        DataSet::PointLevels out{ { 1, { 5.0 } } };
        EXPECT_TRUE(set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true)) << c.type;
        EXPECT_EQ(out.size(), c.levels ? 3u : 0u) << c.type;
        double extreme = -1.0;
        // Finding an extreme succeeds only for the level types. For the others it returns false.
        EXPECT_EQ(set.FindMinSPL(extreme, Bandwidth::AllBands, {}, "", "", true, false), c.levels) << c.type;
    }
}

TEST(DataSet_Kinds, GridsAreTheExactBandCentres)
{
    DataSetImpl set(1, 2, 0.0, nullptr);
    const auto grid = set.GetFreqResponseCenters();
    ASSERT_EQ(grid.size(), 433u);
    // Exact comparison: the end points are 10^1.5 and 10^4.2 to the last bit, and any accumulated
    // rounding in the grid would show here.
    EXPECT_EQ(grid.front(), 31.6227766016838);
    EXPECT_EQ(grid.back(), 15848.931924611134);
    const auto thirds = set.GetArrivalCenters();
    EXPECT_EQ(thirds.front(), 31.6227766016838);
    // Band 15 lies 15 steps of 0.1 decade above 10^1.5, so it is exactly 10^3 = 1000 Hz. Later
    // tests name bands by this index.
    EXPECT_EQ(thirds[15], 1000.0);
    EXPECT_EQ(thirds.back(), 15848.931924611134);
}

TEST(DataSet_Summation, LevelSlotsHoldTheIdAndTheCrossPowerSumOfTheirPoint)
{
    // The middle point has no arrivals, which covers the silent case alongside two non-empty ones.
    const std::vector<ArrivalList> lists = { { arrival(1.0, 0.001), arrival(0.5, 0.0012) }, {}, { arrival(2.0, 0.0) } };
    auto arrivals = group(lists);
    DataSetImpl set(3, 0, 0.0, nullptr);
    // Offset 0 and points 0 to 2 map point i to slot i.
    set.sumArrivalData(arrivals, 0, 0, 3);

    DataSet::PointLevels out;
    // Unreferenced, so the level is 10·log10 of the raw summed power with no reference pressure
    // applied.
    ASSERT_TRUE(set.GetSPL(out, Bandwidth::AllBands, {}, "", "", false));
    ASSERT_EQ(out.size(), 3u);
    acoustics::ArrivalsSumCrossPower summer;
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].first, 100 + i);
        // Recomputed with the same cross-power summer and an empty frequency mask. Exact equality
        // therefore requires the set to use this summation unchanged.
        const double expected = 10.0 * std::log10(summer.sumArrivals((*arrivals)[i].getArrivals()).sum(
                                            CepstralBasis::power, acoustics::FrequencyMask()));
        EXPECT_EQ(out[i].second.front(), expected) << "point " << i;
    }
    // log10 of zero power gives -inf in the unreferenced form.
    EXPECT_EQ(out[1].second.front(), -inf) << "a point without arrivals is silent";
}

TEST(DataSet_Summation, ChunksGrowTheVectorToExactlyTheirEndAndNeverShrinkIt)
{
    DataSetImpl set(2, 1, 0.0, nullptr);
    auto arrivals = group({ {}, {}, {}, {} });
    DataSet::PointLevels out;

    // The arguments are group, slot offset, first point and point count. Points 2 and 3 go to
    // slots 5 + 2 and 5 + 3, so the 2-slot set grows to 9.
    set.sumArrivalData(arrivals, 5, 2, 2); // slots 7 and 8
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[7].first, 102u);
    EXPECT_EQ(out[8].first, 103u);
    // Slots 2 to 6 were created by the growth and never summed, so they keep id 0.
    EXPECT_EQ(out[5].first, 0u) << "an unsummed slot keeps id 0";
    // This query is referenced, and a silent slot reads 0 dB there rather than -inf.
    EXPECT_EQ(out[5].second.front(), 0.0) << "and is silent: 0 dB SPL";

    // Summing into slot 0 of a 9-slot set leaves the size at 9.
    set.sumArrivalData(arrivals, 0, 0, 1);
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true);
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0].first, 100u);
}

// A slot that nothing was summed into, whether there from construction or added when a chunk
// grew the slots, holds silence of its kind: zero power, a response of zeros, no arrivals.
TEST(DataSet_Summation, UnsummedSlotsAreSilentFromConstructionAndAfterGrowth)
{
    // One pass for each kind of result: levels (0 and 1), responses (2) and arrivals (4).
    for (const int64_t type : { 0, 1, 2, 4 })
    {
        DataSetImpl set(2, type, 0.0, nullptr);
        // Point 2 goes to slot 3 + 2 = 5, so slots 0 and 1 come from construction and slots 2 to 4
        // from growth.
        set.sumArrivalData(group({ {}, {}, { arrival(1.0, 0.001) } }), 3, 2, 1); // slot 5 of 6
        const std::vector<uint64_t> expectedIds{ 0, 0, 0, 0, 0, 102 };
        std::vector<uint64_t> ids;

        DataSet::PointLevels out;
        if (type == 2)
        {
            // Unsummed response slots are 433 values of -inf, unreferenced, at full resolution.
            set.GetFreqResponse(out, Bandwidth::FortyEighthOctave, "", true);
            ASSERT_EQ(out.size(), 6u) << type;
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(out[i].second, std::vector<double>(433, -inf)) << "type 2 slot " << i;
            DataSet::PointLevels phase;
            set.GetPhaseResponse(phase, Bandwidth::FortyEighthOctave, true);
            // A silent slot's phase is zero at every grid point, not undefined.
            EXPECT_EQ(phase[4].second, std::vector<double>(433, 0.0));
        }
        else if (type == 4)
        {
            // Arrival sets fill no levels, so for type 4 the ids are gathered from the arrival
            // entries, while out stays empty.
            DataSet::PointArrivalData arrivals;
            set.GetArrivalData(arrivals);
            ASSERT_EQ(arrivals.size(), 6u);
            for (std::size_t i = 0; i < 6; ++i)
            {
                EXPECT_EQ(arrivals[i].second.size(), i == 5 ? 1u : 0u) << "type 4 slot " << i;
                ids.push_back(arrivals[i].first);
            }
        }
        else
        {
            set.GetSPL(out, Bandwidth::AllBands, {}, "", "", false);
            ASSERT_EQ(out.size(), 6u) << type;
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(out[i].second.front(), -inf) << "type " << type << " slot " << i << ": zero power";
            double highest = 0.0;
            ASSERT_TRUE(set.FindMaxSPL(highest, Bandwidth::AllBands, {}, "", "", true));
            // A unity arrival gives 1 Pa² per band; referenced to (20 µPa)² = 4e-10 Pa², that is
            // 2.5e9 per band. Over 28 bands the total is about 108.5 dB.
            EXPECT_NEAR(highest, 10.0 * std::log10(28.0 * 2499999999.9999995), 1e-9)
                << "the one summed point is the loudest: 0 dB (1 Pa^2) in every band";
        }
        // For types 0, 1 and 2 the ids come from out. For type 4 out is empty and the ids were
        // already gathered above.
        for (const auto& entry : out)
            ids.push_back(entry.first);
        EXPECT_EQ(ids, expectedIds) << "type " << type;
    }
}

// The level slots keep band powers whatever unit a basis arrives in; a basis that is not 28
// well-formed bands is stored as silence.
TEST(DataSet_GPUData, BasesInOtherUnitsAreStoredAsPowersAndMalformedOnesAsSilence)
{
    DataSetImpl set(3, 0, 0.0, nullptr);
    // The decibel basis is meant to be converted to powers when stored, and the test expects it to
    // match the plain power basis next to it.
    CepstralBasis decibels(CepstralBasis::decibel, CepstralBasis::delay, 10.0, 0.0); // 10 Pa^2 a band
    CepstralBasis shortBasis(CepstralBasis::power, CepstralBasis::delay);
    // Only 5 bands instead of 28, so the set must reject it as silence rather than read past it.
    shortBasis.assign(CepstralBasis::power, CepstralBasis::delay, MemoryBlock<double>(std::vector<double>(5, 1.0)),
                      MemoryBlock<double>(5));
    set.assignGPUData(group({ {}, {}, {} }), { decibels, powers(std::vector<double>(28, 10.0)), shortBasis }, 0, 3);

    DataSet::PointLevels out;
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", false);
    ASSERT_EQ(out.size(), 3u);
    // 28 bands of 10 Pa² give 280 Pa², which is 24.47 dB unreferenced.
    EXPECT_NEAR(out[0].second.front(), 10.0 * std::log10(280.0), 1e-9);
    EXPECT_EQ(out[0].second.front(), out[1].second.front());
    EXPECT_EQ(out[2].second.front(), -inf);
    // A single frequency at a nominal centre selects that one third-octave band.
    set.GetSPL(out, Bandwidth::ThirdOctave, { 1000.0 }, "", "", false);
    EXPECT_NEAR(out[0].second.front(), 10.0, 1e-9) << "one band of 10 Pa^2";
}

TEST(DataSet_Summation, PointOutsideTheGroupThrowsAfterTheSlotsBeforeIt)
{
    // Each of the three result kinds must behave the same when a chunk runs past its group.
    for (const int64_t type : { 0, 2, 4 })
    {
        DataSetImpl set(4, type, 0.0, nullptr);
        // Points 1 to 3 are requested from a 2-point group. Point 1 lands in slot 1 before point 2
        // throws out_of_range.
        EXPECT_THROW(set.sumArrivalData(group({ {}, {} }), 0, 1, 3), std::out_of_range) << type;
        std::vector<uint64_t> ids;
        DataSet::PointLevels levels;
        DataSet::PointArrivalData arrivals;
        // The queries run one after another into the same lists. Only the query matching the set's
        // kind yields entries, so the ids hold exactly the 4 slots.
        set.GetSPL(levels, Bandwidth::AllBands, {}, "", "", true);
        for (const auto& entry : levels)
            ids.push_back(entry.first);
        set.GetFreqResponse(levels, Bandwidth::FortyEighthOctave, "", true);
        for (const auto& entry : levels)
            ids.push_back(entry.first);
        set.GetArrivalData(arrivals);
        for (const auto& entry : arrivals)
            ids.push_back(entry.first);
        // Slot 1 keeps id 101 from before the throw. The other slots keep id 0, and the size stays
        // 4 because no growth happened.
        EXPECT_EQ(ids, (std::vector<uint64_t>{ 0, 101, 0, 0 })) << "type " << type;
    }
}

TEST(DataSet_Summation, NullOrEmptyGroupsAndOtherTypesChangeNothing)
{
    DataSetImpl set(1, 0, 0.0, nullptr);
    // A null group, an empty group and null GPU data all leave the single slot alone. None of them
    // grows the set to offset + count.
    set.sumArrivalData(nullptr, 0, 0, 5);
    set.sumArrivalData(std::make_shared<std::vector<acoustics::PointArrivals>>(), 0, 0, 5);
    set.assignGPUData(nullptr, {}, 0, 5);
    DataSet::PointLevels out;
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true);
    EXPECT_EQ(out.size(), 1u);

    // Type 3 keeps no levels, so summing into it is accepted and GetSPL still succeeds with an
    // empty result.
    DataSetImpl other(1, 3, 0.0, nullptr);
    other.sumArrivalData(group({ {} }), 0, 0, 1);
    EXPECT_TRUE(other.GetSPL(out, Bandwidth::AllBands, {}, "", "", true));
    EXPECT_TRUE(out.empty());
}

TEST(DataSet_GPUData, StoresCopiesOfTheBasesAndChecksBothBounds)
{
    DataSetImpl set(0, 0, 0.0, nullptr);
    // The arguments are group, bases, offset and count. Count 0 stores no basis but still grows
    // the empty set to 3 slots.
    set.assignGPUData(group({ {} }), {}, 3, 0);
    DataSet::PointLevels out;
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true);
    EXPECT_EQ(out.size(), 3u) << "count 0 stores nothing but grows to offset";

    std::vector<double> one(28, 0.0);
    // One band at the reference power and the rest zero, so the referenced level is exactly
    // 10·log10(4e-10 / 4e-10) = 0 dB.
    one[15] = 4e-10; // (20 uPa)^2: 0 dB SPL
    // With two points asked for, the bases run out at index 1 and the call throws out_of_range.
    EXPECT_THROW(set.assignGPUData(group({ {}, {} }), { powers(one) }, 0, 2), std::out_of_range) << "one base for two";
    // Here the group is the one that runs out, so the bound is checked on both inputs.
    EXPECT_THROW(set.assignGPUData(group({ {} }), { powers(one), powers(one) }, 0, 2), std::out_of_range)
        << "one point for two";
    set.GetSPL(out, Bandwidth::AllBands, {}, "", "", true);
    // Slot 0 was filled from point 0 before the throw, so it carries id 100 and the 0 dB basis.
    EXPECT_EQ(out[0].first, 100u);
    EXPECT_NEAR(out[0].second.front(), 0.0, 1e-12);
}

// Levels

struct MaskCase
{
    const char* name;
    Bandwidth bandwidth;
    std::vector<double> frequencies;
};

// Each name is the key prefix of the independent reference values. The masks cover all bands,
// vocal bands, the octaves at both ends and near-boundary thirds.
const MaskCase maskCases[] = {
    { "all", Bandwidth::AllBands, {} },
    { "vocal", Bandwidth::VocalBands, {} },
    { "octave1000", Bandwidth::Octave, { 1000.0 } },
    { "octave31.5", Bandwidth::Octave, { 31.5 } },
    { "octave16000", Bandwidth::Octave, { 16000.0 } },
    { "third1100", Bandwidth::ThirdOctave, { 1100.0 } },
    { "third1125", Bandwidth::ThirdOctave, { 1125.0 } },
    { "list1010-2000", Bandwidth::ThirdOctave, { 1010.0, 2000.0 } },
};

TEST(DataSet_Levels, MatchTheIndependentSumsForEveryMaskWeightingAndStimulus)
{
    // Without loaded vectors every num() lookup below would return nothing useful, so the test
    // stops here.
    ASSERT_TRUE(vectors().loaded());
    const auto set = levelSet({ vectors().num("levels.point0.powers"), vectors().num("levels.point1.powers"),
                                vectors().num("levels.point2.powers") });
    for (const MaskCase& mask : maskCases)
        for (const char* weighting : { "Z", "A", "C" })
            for (const char* stimulus : { "AES2", "IEC268", "EIA426B" })
            {
                const std::string name = std::string("levels.") + mask.name + "." + weighting + "." + stimulus;
                const std::vector<double>& expected = vectors().num(name);
                // The eight expected values are three referenced levels, three unreferenced
                // levels, the minimum and the maximum.
                ASSERT_EQ(expected.size(), 8u) << name;
                std::vector<double> actual;
                // Referenced values are pushed before unreferenced ones to match the order of the
                // reference vector.
                for (const bool referenced : { true, false })
                {
                    DataSet::PointLevels out;
                    ASSERT_TRUE(set->GetSPL(out, mask.bandwidth, mask.frequencies, stimulus, weighting, referenced));
                    for (const double v : firstValues(out))
                        actual.push_back(v);
                }
                double lowest = -1.0, highest = -1.0;
                // Referenced and skipping silent points. FindMaxSPL must succeed or fail along
                // with it.
                const bool found = set->FindMinSPL(lowest, mask.bandwidth, mask.frequencies, stimulus, weighting, true, true);
                EXPECT_EQ(set->FindMaxSPL(highest, mask.bandwidth, mask.frequencies, stimulus, weighting, true), found);
                // An extreme that is not found is recorded as NaN, matching a NaN in the reference
                // data.
                actual.push_back(found ? lowest : std::nan(""));
                actual.push_back(found ? highest : std::nan(""));
                for (std::size_t i = 0; i < expected.size(); ++i)
                    EXPECT_TRUE(relativelyClose(actual[i], expected[i]))
                        << name << "[" << i << "]: " << actual[i] << " instead of " << expected[i];
            }
}

TEST(DataSet_Levels, WorkedExampleOf94dBInEveryBand)
{
    // Every band holds the same power, given by the reference data as a 94 dB band. Each expected
    // level below is 94 dB plus 10·log10 of the number of selected bands, adjusted by weighting
    // and stimulus.
    const auto set = levelSet({ std::vector<double>(28, vectors().num("levels.flat94.power").at(0)) });
    const struct
    {
        const char* what;
        Bandwidth bandwidth;
        std::vector<double> frequencies;
        const char* weighting;
        const char* stimulus;
        double level;
    } cases[] = {
        { "all bands", Bandwidth::AllBands, {}, "Z", "AES2", 108.4715803134222 },
        { "A", Bandwidth::AllBands, {}, "A", "", 105.90245126374371 },
        { "C", Bandwidth::AllBands, {}, "C", "AES2", 107.55415548516729 },
        { "IEC268", Bandwidth::AllBands, {}, "", "IEC268", 106.52251720515122 },
        { "IEC268 and A", Bandwidth::AllBands, {}, "A", "IEC268", 103.9535413909605 },
        { "octave at 1 kHz", Bandwidth::Octave, { 1000.0 }, "Z", "AES2", 98.77121254719663 },
        { "octave at 31.5 Hz", Bandwidth::Octave, { 31.5 }, "", "", 97.01029995663981 },
        { "vocal", Bandwidth::VocalBands, {}, "", "", 103.54242509439325 },
    };
    for (const auto& c : cases)
    {
        DataSet::PointLevels out;
        ASSERT_TRUE(set->GetSPL(out, c.bandwidth, c.frequencies, c.stimulus, c.weighting, true)) << c.what;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(relativelyClose(out[0].second.front(), c.level)) << c.what << ": " << out[0].second.front();
    }
}

TEST(DataSet_Levels, BandSelectionOfTheLevelListAndOfTheExtremes)
{
    // Band k holds 2^k Pa^2, so every band sum names its bands.
    std::vector<double> p(28);
    // Each band's power is a distinct power of two, so the total of any set of bands is exactly
    // that set's binary pattern.
    for (std::size_t k = 0; k < 28; ++k)
        p[k] = std::ldexp(1.0, static_cast<int>(k));
    const auto set = levelSet({ p });
    // Returns the unreferenced level of the listed bands' summed powers, to compare with a query.
    auto bands = [](std::initializer_list<int> list) {
        double total = 0.0;
        for (const int k : list)
            total += std::ldexp(1.0, k);
        return 10.0 * std::log10(total);
    };
    const struct
    {
        const char* what;
        Bandwidth bandwidth;
        std::vector<double> frequencies;
        double level;
    } cases[] = {
        { "vocal: 800 Hz to 5 kHz", Bandwidth::VocalBands, {}, bands({ 14, 15, 16, 17, 18, 19, 20, 21, 22 }) },
        { "octave 1 kHz", Bandwidth::Octave, { 1000.0 }, bands({ 14, 15, 16 }) },
        { "octave 31.5 Hz", Bandwidth::Octave, { 31.5 }, bands({ 0, 1 }) },
        { "octave 16 kHz", Bandwidth::Octave, { 16000.0 }, bands({ 26, 27 }) },
        { "third 1100 Hz", Bandwidth::ThirdOctave, { 1100.0 }, bands({ 15 }) },
        { "third 1125 Hz", Bandwidth::ThirdOctave, { 1125.0 }, bands({ 16 }) },
        { "thirds 1000 and 1100: only nominal centres", Bandwidth::ThirdOctave, { 1000.0, 1100.0 }, bands({ 15 }) },
        { "thirds 1010 and 2000", Bandwidth::ThirdOctave, { 1010.0, 2000.0 }, bands({ 18 }) },
    };
    for (const auto& c : cases)
    {
        DataSet::PointLevels out;
        ASSERT_TRUE(set->GetSPL(out, c.bandwidth, c.frequencies, "", "", false)) << c.what;
        EXPECT_DOUBLE_EQ(out[0].second.front(), c.level) << c.what;
    }

    double value = 0.0;
    // Unreferenced and not skipping. Unlike the level list, the extremes map 1010 Hz to its
    // nearest band 15 and 2000 Hz to band 18.
    ASSERT_TRUE(set->FindMinSPL(value, Bandwidth::ThirdOctave, { 1010.0, 2000.0 }, "", "", false, false));
    EXPECT_DOUBLE_EQ(value, bands({ 15, 18 })) << "the extremes take the nearest band of each frequency";
    ASSERT_TRUE(set->FindMaxSPL(value, Bandwidth::ThirdOctave, {}, "", "", false));
    // The sum of 2^0 through 2^27 is 2^28 - 1, so all 28 bands were summed.
    EXPECT_DOUBLE_EQ(value, 10.0 * std::log10(std::ldexp(1.0, 28) - 1.0)) << "1/3 octave without frequencies: all";

    DataSet::PointLevels untouched{ { 9, { 1.0 } } };
    // Third octave or octave without a frequency, and octave with two frequencies, are rejected.
    // The output is left exactly as passed in.
    EXPECT_FALSE(set->GetSPL(untouched, Bandwidth::ThirdOctave, {}, "", "", true));
    EXPECT_FALSE(set->GetSPL(untouched, Bandwidth::Octave, {}, "", "", true));
    EXPECT_FALSE(set->GetSPL(untouched, Bandwidth::Octave, { 1000.0, 2000.0 }, "", "", true));
    EXPECT_EQ(untouched, (DataSet::PointLevels{ { 9, { 1.0 } } }));

    for (const Bandwidth nothing : { Bandwidth::VocalBands, Bandwidth::SixthOctave, Bandwidth::Broadband })
    {
        double lowest = -1.0, highest = -1.0;
        // The vocal bands, sixth octave and broadband with a frequency find no extreme. The
        // outputs are then set to 0 dB and 150 dB.
        EXPECT_FALSE(set->FindMinSPL(lowest, nothing, { 1000.0 }, "", "", true, false));
        EXPECT_FALSE(set->FindMaxSPL(highest, nothing, { 1000.0 }, "", "", true));
        EXPECT_EQ(lowest, 0.0);
        EXPECT_EQ(highest, 150.0);
    }
    double lowest = -1.0;
    // Two octave frequencies are rejected for the extremes as well as for the level list.
    EXPECT_FALSE(set->FindMinSPL(lowest, Bandwidth::Octave, { 1000.0, 2000.0 }, "", "", true, false));
}

TEST(DataSet_Levels, SilentPointsAndTheExtremesThatSkipThem)
{
    // Two points of zero power in every band, so every level query sees only silence.
    const auto silent = levelSet({ std::vector<double>(28, 0.0), std::vector<double>(28, 0.0) });
    DataSet::PointLevels out;
    // Referenced, a silent point reads 0 dB even with A weighting. Unreferenced below, it reads
    // -inf.
    silent->GetSPL(out, Bandwidth::AllBands, {}, "", "A", true);
    EXPECT_EQ(firstValues(out), (std::vector<double>{ 0.0, 0.0 }));
    silent->GetSPL(out, Bandwidth::AllBands, {}, "", "", false);
    EXPECT_EQ(firstValues(out), (std::vector<double>{ -inf, -inf }));

    double value = -1.0;
    // With silent points skipped there is nothing left, so both searches fail and report 0 and 150
    // dB.
    EXPECT_FALSE(silent->FindMinSPL(value, Bandwidth::AllBands, {}, "", "", true, true));
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(silent->FindMaxSPL(value, Bandwidth::AllBands, {}, "", "", true));
    EXPECT_EQ(value, 150.0);
    // Without skipping, the silent points count, so the search succeeds.
    EXPECT_TRUE(silent->FindMinSPL(value, Bandwidth::AllBands, {}, "", "", true, false));
    EXPECT_EQ(value, 0.0) << "without skipping, a silent minimum reads 0 dB SPL";

    // 1e-15 Pa^2 in every band sums below the tolerance: skipped like silence.
    const auto mixed = levelSet({ std::vector<double>(28, 1e-17), std::vector<double>(28, 1e-6) });
    // Unreferenced and skipping. The first point falls below the tolerance, so the minimum is the
    // second point: 28 × 1e-6 Pa², which is -45.5 dB.
    ASSERT_TRUE(mixed->FindMinSPL(value, Bandwidth::AllBands, {}, "", "", false, true));
    EXPECT_DOUBLE_EQ(value, 10.0 * std::log10(28e-6));
}

TEST(DataSet_Levels, UnknownWeightingOrStimulusChangesNothing)
{
    std::vector<double> p(28);
    // Distinct, non-flat band powers, so any weighting or stimulus curve that was applied would
    // change the sum.
    for (std::size_t k = 0; k < 28; ++k)
        p[k] = 1e-3 * static_cast<double>(k + 1);
    const auto set = levelSet({ p });
    DataSet::PointLevels plain, other;
    // The baseline is the AES2 stimulus with Z weighting.
    set->GetSPL(plain, Bandwidth::AllBands, {}, "AES2", "Z", true);
    // The names are matched exactly: "pink", "B", lowercase "z" and lowercase "aes2" are all
    // treated as unknown, and so are empty names.
    for (const auto& [stimulus, weighting] : std::vector<std::pair<std::string, std::string>>{
             { "pink", "Z" }, { "AES2", "B" }, { "", "z" }, { "aes2", "" } })
    {
        set->GetSPL(other, Bandwidth::AllBands, {}, stimulus, weighting, true);
        // The tighter 1e-14 dB tolerance shows that unknown names add nothing at all, not merely
        // something small.
        EXPECT_TRUE(relativelyClose(other[0].second.front(), plain[0].second.front(), 1e-14))
            << stimulus << "/" << weighting;
    }
}

// Responses

std::vector<double> repeat(double value, std::size_t n) { return std::vector<double>(n, value); }

TEST(DataSet_Responses, UnityArrivalFiveMillisecondsLateReads94dBAndZeroPhaseAgainstItsReference)
{
    // The reference delay equals the arrival's 5 ms delay, so the referenced phase should vanish.
    const auto reference = std::make_shared<DelayedCluster>(0.005);
    // One response slot with a reference cluster, and 0.25 passed as the third argument.
    DataSetImpl set(1, 2, 0.25, reference);
    set.sumArrivalData(group({ { arrival(1.0, 0.005) } }), 0, 0, 1);

    DataSet::PointLevels out;
    for (const Bandwidth smoothing : { Bandwidth::FortyEighthOctave, Bandwidth::ThirdOctave })
    {
        set.GetFreqResponse(out, smoothing, "", true);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].first, 100u);
        ASSERT_EQ(out[0].second.size(), 433u);
        for (const double level : out[0].second)
            ASSERT_TRUE(relativelyClose(level, 93.97940008672037)) << level;
    }
    // Phase is asked for at sixth-octave smoothing, yet it still comes back on the full 433-point
    // grid.
    set.GetPhaseResponse(out, Bandwidth::SixthOctave, true);
    ASSERT_EQ(out[0].second.size(), 433u);
    for (const double phase : out[0].second)
        ASSERT_NEAR(phase, 0.0, 1e-9);
}

TEST(DataSet_Responses, PureDelayFallsLinearlyAndStaysWithinHalfATurn)
{
    // The phase falls 360 × 0.0005 = 0.18° per Hz. The widest grid step, about 230 Hz at the top,
    // turns by about 41°, which keeps unwrapping unambiguous.
    const double t = 0.0005; // less than half a turn between neighbouring grid points
    DataSetImpl set(1, 2, 0.0, nullptr);
    set.sumArrivalData(group({ { arrival(1.0, t) } }), 0, 0, 1);
    const auto grid = set.GetFreqResponseCenters();

    DataSet::PointLevels out;
    set.GetPhaseResponse(out, Bandwidth::FortyEighthOctave, true);
    const std::vector<double>& phase = out[0].second;
    ASSERT_EQ(phase.size(), grid.size());
    // Unwrapped, every step is -360 t df: the wrapped values follow the line from the first one.
    for (std::size_t i = 0; i < grid.size(); ++i)
    {
        // The expected line from the first point is wrapped the same way as the degree phases.
        const double line = measurement::Phase::wrap(phase[0] - 360.0 * t * (grid[i] - grid[0]), true);
        // remainder against 360 absorbs whole turns, so a value that wrapped to the other end of
        // the range still matches.
        const double difference = std::remainder(phase[i] - line, 360.0);
        ASSERT_NEAR(difference, 0.0, 1e-6) << "at " << grid[i] << " Hz";
    }
    for (const Bandwidth smoothing : { Bandwidth::SixthOctave, Bandwidth::Octave })
    {
        set.GetPhaseResponse(out, smoothing, true);
        for (const double v : out[0].second)
            ASSERT_TRUE(v >= -180.0 && v <= 180.0) << v;
        set.GetPhaseResponse(out, smoothing, false);
        for (const double v : out[0].second)
            ASSERT_TRUE(v >= -M_PI && v <= M_PI) << v;
    }
}

TEST(DataSet_Responses, WithoutReferenceTheBandDelaysAreUsedAsTheyAre)
{
    // A reference cluster 2 ms away moves the phase of a 2 ms arrival to that of an undelayed one.
    DataSetImpl referenced(1, 2, 0.0, std::make_shared<DelayedCluster>(0.002));
    // The 2 ms reference is subtracted from arrivals at 2 and 3 ms, which should look like
    // arrivals at 0 and 1 ms.
    referenced.sumArrivalData(group({ { arrival(1.0, 0.002), arrival(0.5, 0.003) } }), 0, 0, 1);
    DataSetImpl shifted(1, 2, 0.0, nullptr);
    shifted.sumArrivalData(group({ { arrival(1.0, 0.0), arrival(0.5, 0.001) } }), 0, 0, 1);
    DataSetImpl unshifted(1, 2, 0.0, nullptr);
    unshifted.sumArrivalData(group({ { arrival(1.0, 0.002), arrival(0.5, 0.003) } }), 0, 0, 1);

    DataSet::PointLevels a, b, c;
    referenced.GetPhaseResponse(a, Bandwidth::FortyEighthOctave, true);
    shifted.GetPhaseResponse(b, Bandwidth::FortyEighthOctave, true);
    unshifted.GetPhaseResponse(c, Bandwidth::FortyEighthOctave, true);
    double largestShift = 0.0;
    for (std::size_t i = 0; i < 433; ++i)
    {
        // The referenced set and the shifted set agree modulo 360° at every grid point.
        EXPECT_NEAR(std::remainder(a[0].second[i] - b[0].second[i], 360.0), 0.0, 1e-6) << i;
        // Without the reference, the same arrivals must differ somewhere by more than 10°, or the
        // comparison above would prove nothing.
        largestShift = std::max(largestShift, std::abs(std::remainder(a[0].second[i] - c[0].second[i], 360.0)));
    }
    EXPECT_GT(largestShift, 10.0) << "the reference moves the phase";

    // Unreferenced levels must not depend on the reference delay, because a delay common to all
    // arrivals changes only the phase.
    referenced.GetFreqResponse(a, Bandwidth::FortyEighthOctave, "", false);
    unshifted.GetFreqResponse(c, Bandwidth::FortyEighthOctave, "", false);
    for (std::size_t i = 0; i < 433; ++i)
        EXPECT_NEAR(a[0].second[i], c[0].second[i], 1e-9) << "a common delay leaves the levels";
}

TEST(DataSet_Responses, SilentPointIsMinusInfinityAtEverySmoothingAndPhaseZero)
{
    // Runs without a reference cluster and with a 10 ms one, so the delay subtraction cannot lift
    // a silent point.
    for (const auto& reference : { std::shared_ptr<DelayedCluster>(), std::make_shared<DelayedCluster>(0.01) })
    {
        DataSetImpl set(2, 2, 0.0, reference);
        // The loud point 1 sits next to silent point 0, and smoothing must not bring its energy
        // into point 0.
        set.sumArrivalData(group({ {}, { arrival(1.0, 0.0) } }), 0, 0, 2);
        DataSet::PointLevels out;
        for (const Bandwidth smoothing : { Bandwidth::FortyEighthOctave, Bandwidth::ThirdOctave, Bandwidth::Octave })
            for (const bool referenced : { true, false })
            {
                // A weighting is added to -inf and still leaves -inf, both referenced and not.
                set.GetFreqResponse(out, smoothing, "A", referenced);
                ASSERT_EQ(out.size(), 2u);
                EXPECT_EQ(out[0].second, repeat(-inf, 433));
            }
        set.GetPhaseResponse(out, Bandwidth::ThirdOctave, true);
        // Zero phase at every grid point, matching the unsummed slots in the summation test.
        EXPECT_EQ(out[0].second, repeat(0.0, 433));
    }
}

TEST(DataSet_Responses, WeightingAddsItsCurveAndZLeavesTheLevels)
{
    DataSetImpl set(1, 2, 0.0, nullptr);
    // Two arrivals of different delay make the response uneven, so a curve that was left out or
    // misplaced would be visible.
    set.sumArrivalData(group({ { arrival(0.3, 0.001), arrival(0.2, 0.0017) } }), 0, 0, 1);
    DataSet::PointLevels plain, z, a, unknown;
    set.GetFreqResponse(plain, Bandwidth::FortyEighthOctave, "", true);
    set.GetFreqResponse(z, Bandwidth::FortyEighthOctave, "Z", true);
    set.GetFreqResponse(a, Bandwidth::FortyEighthOctave, "A", true);
    set.GetFreqResponse(unknown, Bandwidth::FortyEighthOctave, "dBX", true);
    // Both "Z" and an unknown name return the unweighted response unchanged.
    EXPECT_EQ(z, plain);
    EXPECT_EQ(unknown, plain);
    // The A curve is built independently on the same 433 centres, so each point's expected
    // weighted level is the plain level plus the curve.
    auto weighting = measurement::WeightingFactory::getWeighting("A");
    weighting->setFreqs(MemoryBlock<double>(set.GetFreqResponseCenters()));
    const auto curve = weighting->getCurve();
    for (std::size_t i = 0; i < 433; ++i)
        EXPECT_EQ(a[0].second[i], plain[0].second[i] + curve[i]) << i;

    DataSet::PointLevels unreferenced;
    set.GetFreqResponse(unreferenced, Bandwidth::FortyEighthOctave, "", false);
    for (std::size_t i = 0; i < 433; ++i)
        EXPECT_NEAR(plain[0].second[i] - unreferenced[0].second[i], 93.97940008672037, 1e-9);
}

// Arrivals

TEST(DataSet_Arrivals, OneEntryPerPointWithCopiesOfItsArrivals)
{
    DataSetImpl set(3, 4, 0.0, nullptr);
    auto first = arrival(0.5, 0.002, { 4, 5, 6 });
    // Null arrivals appear inside a list and as the only member of a list, so both cases are
    // covered.
    set.sumArrivalData(group({ { first, nullptr, arrival(1.0, 0.0) }, {}, { nullptr } }), 0, 0, 3);
    // Even a set that keeps arrivals does not report measurement type 4 as held.
    EXPECT_FALSE(set.HasData(static_cast<MeasurementType>(4)));

    DataSet::PointArrivalData out;
    set.GetArrivalData(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].first, 100u);
    // Of the three entries in point 0's list, the null one is dropped and two copies remain.
    ASSERT_EQ(out[0].second.size(), 2u) << "null arrivals are left out";
    EXPECT_EQ(out[1].second.size(), 0u);
    EXPECT_EQ(out[2].second.size(), 0u);
    const auto& copy = out[0].second[0];
    // The copy keeps the source position {4, 5, 6} given to the arrival helper.
    EXPECT_EQ(copy.x, 4.0);
    EXPECT_EQ(copy.z, 6.0);
    // The scalar magnitude and delay come back as 28 equal band gains and times.
    EXPECT_EQ(copy.gains, repeat(0.5, 28));
    EXPECT_EQ(copy.times, repeat(0.002, 28));
    EXPECT_EQ(out[0].second[1].gains, repeat(1.0, 28));
}

TEST(DataSet_Arrivals, KeepWhatTheQueryReadsAfterTheArrivalsAreGone)
{
    DataSetImpl set(1, 4, 0.0, nullptr);
    {
        // The group is scoped so that the caller's arrivals are cleared and released before the
        // query.
        auto arrivals = group({ { arrival(0.25, 0.003, { 7, 8, 9 }) } });
        set.sumArrivalData(arrivals, 0, 0, 1);
        (*arrivals)[0].getArrivals()->clear();
    }
    DataSet::PointArrivalData out;
    set.GetArrivalData(out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].second.size(), 1u);
    // The source's y and the band values survive, so the set keeps its own copies of what
    // GetArrivalData reports.
    EXPECT_EQ(out[0].second[0].y, 8.0);
    EXPECT_EQ(out[0].second[0].gains, repeat(0.25, 28));
    EXPECT_EQ(out[0].second[0].times, repeat(0.003, 28));
}

// Concurrency

TEST(DataSet_Concurrency, TwoThreadsWithOtherWeightingsAndSmoothingsGetTheSerialResults)
{
    // Four response points with a 1 ms reference cluster, including a silent one, so that every
    // path of the response queries runs.
    DataSetImpl responses(4, 2, 0.1, std::make_shared<DelayedCluster>(0.001));
    responses.sumArrivalData(group({ { arrival(1.0, 0.001), arrival(0.7, 0.0013) },
                                     { arrival(0.2, 0.004) },
                                     {},
                                     { arrival(0.9, 0.0021), arrival(0.9, 0.0022) } }),
                             0, 0, 4);
    // A separate level set, so one thread's weighting and stimulus do not share a call with the
    // other's.
    const auto levels = levelSet({ vectors().num("levels.point0.powers"), vectors().num("levels.point1.powers") });

    struct Query
    {
        Bandwidth smoothing;
        const char* weighting;
        const char* stimulus;
        bool degrees;
    };
    // The two queries differ in smoothing, weighting, stimulus and phase unit, so any state shared
    // between calls would make one thread's result differ.
    const Query queries[2] = { { Bandwidth::ThirdOctave, "A", "IEC268", true },
                               { Bandwidth::TwelfthOctave, "C", "EIA426B", false } };
    // Each run reads the response, phase and level queries into fresh outputs. Equal results
    // therefore come only from the sets.
    auto run = [&](const Query& q) {
        std::vector<DataSet::PointLevels> results(3);
        responses.GetFreqResponse(results[0], q.smoothing, q.weighting, true);
        responses.GetPhaseResponse(results[1], q.smoothing, q.degrees);
        levels->GetSPL(results[2], Bandwidth::AllBands, {}, q.stimulus, q.weighting, true);
        return results;
    };
    // Serial results are taken first, on one thread, as the baseline for the concurrent runs.
    const auto serial0 = run(queries[0]);
    const auto serial1 = run(queries[1]);

    std::vector<DataSet::PointLevels> parallel0, parallel1;
    bool same0 = true, same1 = true;
    // Each flag is written by one thread only and read after join, so the flags themselves need no
    // lock.
    std::thread other([&] {
        // Stops at the first mismatch, so a failing round is not overwritten by a later matching
        // one.
        for (int round = 0; round < 20 && same1; ++round)
            same1 = run(queries[1]) == serial1;
    });
    for (int round = 0; round < 20 && same0; ++round)
        same0 = run(queries[0]) == serial0;
    // The join must come before the flags are checked. Reading same1 while the other thread still
    // writes it would be a data race.
    other.join();
    EXPECT_TRUE(same0);
    EXPECT_TRUE(same1);
}

} // namespace
} // namespace velmora::testing
