// The measurement data command over TCP against a server hosted in this process, whose engine
// holds data sets summed here from chosen band powers: the levels the client reads are the
// worked values of those powers.

#include "CommandSession.h"
#include "InProcessServer.h"
#include "SceneRequests.h"
#include "TestClient.h"

#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/PointArrivals.h"
#include "api/communication/Server.h"
#include "engine/DataSetImpl.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace velmora::test {
namespace {

using acoustics::CepstralBasis;

// DataType flags for the data command: spl asks for dB SPL, relative for unreferenced dB; a value
// of 0 or spl | relative also yields dB SPL.
constexpr std::int64_t spl = 0x80, relative = 0x40;
// 94 dB SPL in one band, Pa^2.
const double power94 = 4e-10 * std::pow(10.0, 9.4);

// Fixture with a connected client, a reset scene holding one cluster, and the engine cast to
// TAVOImpl so tests can place data sets into it without running a calculation.
class InjectedResults : public InProcessServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectToServer(client));
        engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
        ASSERT_TRUE(engine);
        ASSERT_EQ(scene.reset(), 1u);
        // Every measurement in these tests uses this cluster together with a field.
        clusterUid = scene.addCluster();
    }
    void TearDown() override { scene.reset(); }

    // Publishes for (measurement, field) a level data set summed from one synthetic arrival per
    // point whose band powers are bands(i), as a finished calculation would.
    void publish(std::uint64_t measurement, std::uint64_t field, const std::function<std::vector<double>(std::size_t)>& bands)
    {
        // The data set is sized and keyed by the engine's own points of the field, so point ids
        // match what the data command later reads.
        const auto points = engine->getEnginePoints().getPoints(field);
        const std::size_t n = points->size();
        // The second argument takes the same value as the type given to addMeasurement for that
        // measurement (0 here, 2 for the response set below).
        auto dataSet = std::make_shared<measurement::DataSetImpl>(n, 0, 0.0, nullptr);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            (*group)[i].setPointId((*points)[i].id);
            // Each gain is set to the square root of the wanted power, so that the summed band
            // power of a single arrival is p[k].
            CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay, 0.0, 0.02);
            const std::vector<double> p = bands(i);
            // Bounded by both sizes: extra powers are ignored, and bands beyond a short list keep
            // the basis's own gains.
            for (std::size_t k = 0; k < p.size() && k < response.getBandCount(); ++k)
                response.getGains()[k] = std::sqrt(p[k]);
            (*group)[i].appendArrivals(std::make_shared<acoustics::ArrivalList>(acoustics::ArrivalList{
                std::make_shared<acoustics::Arrival>(math::Vector3T<double>{}, math::Vector3T<double>{ 5, 0, 1.2 },
                                                     response, i, "", nullptr) }));
        }
        // The one-arrival lists are summed over points 0 to n, filling the level data the data
        // command reads.
        dataSet->sumArrivalData(group, 0, 0, n);
        auto record = std::make_shared<simulation::FieldPointsData>(*points);
        record->setDataSet(std::move(dataSet));
        // Registered under the (measurement, field) pair, which is how the data command finds the
        // measurement to be calculated.
        engine->getDataSetList().setData(measurement, field, std::move(record));
    }

    static std::function<std::vector<double>(std::size_t)> flat(double power)
    {
        // One power for all 28 bands of every point, so each band alone reads the same level, for
        // example 94 dB with power94.
        return [power](std::size_t) { return std::vector<double>(28, power); };
    }

    std::uint32_t setStimulus(const std::string& name)
    {
        // Returns the reply's result code; 1 means the stimulus was accepted.
        return session
            .call(wire::simulation, wire::stimulus, CommandId::Set, [&](Params& p) { p.add("ActiveStimulus", name); })
            .result;
    }

    TestClient client;
    CommandSession session{ client };
    SceneRequests scene{ session };
    std::shared_ptr<TAVOImpl> engine;
    std::uint64_t clusterUid = 0;
};

// Flat 94 dB bands make each expected level a count of bands: all 28 give 94 + 10 · log10(28) =
// 108.47 (AES2, Z), the 1 kHz octave gives 94 + 10 · log10(3) = 98.77, 31.5 Hz gives 94 + 10 ·
// log10(2), and the nine vocal bands give 94 + 10 · log10(9).
TEST_F(InjectedResults, WorkedLevelsUnderEachWeightingStimulusAndBandSelection)
{
    const std::uint64_t field = scene.addPoints(3);
    const std::uint64_t m = scene.addMeasurement(0, { clusterUid, field });
    publish(m, field, flat(power94));

    const std::vector<double> vocal{ 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000 };
    const struct
    {
        const char* stimulus;
        const char* weighting;
        const char* bandwidth;
        std::vector<double> frequencies;
        double level;
    } cases[] = {
        { "AES2", "Z", "1/3 Octave", {}, 108.4715803134222 },
        { "AES2", "A", "1/3 Octave", {}, 105.90245126374371 },
        { "AES2", "C", "1/3 Octave", {}, 107.55415548516729 },
        { "IEC268", "Z", "1/3 Octave", {}, 106.52251720515122 },
        { "IEC268", "A", "1/3 Octave", {}, 103.9535413909605 },
        { "AES2", "Z", "Octave", { 1000 }, 98.77121254719663 },
        { "AES2", "Z", "Octave", { 31.5 }, 97.01029995663981 },
        { "AES2", "Z", "1/3 Octave", vocal, 103.54242509439325 },
    };
    for (const auto& c : cases)
    {
        // The stimulus is set before each request because the cases differ in it.
        ASSERT_EQ(setStimulus(c.stimulus), 1u);
        const Reply reply = scene.getData({ m }, spl, [&](Params& p) {
            p.add("Weighting", std::string(c.weighting));
            p.add("BandwidthString", std::string(c.bandwidth));
            p.add("NominalFrequencies", c.frequencies);
        });
        ASSERT_EQ(reply.result, 1u) << c.stimulus << " " << c.weighting;
        const auto sets = measurementsOf(reply).dataSets;
        ASSERT_EQ(sets.size(), 1u);
        ASSERT_EQ(sets[0].datums.size(), 1u);
        ASSERT_EQ(sets[0].datums[0].data.size(), 3u);
        // Each of the three points carries the same injected powers, so each reads the case's
        // level.
        for (const double level : sets[0].datums[0].data)
            EXPECT_NEAR(level, c.level, 1e-12 * c.level) << c.stimulus << " " << c.weighting << " " << c.bandwidth;

        // GetMin and GetMax take the same keys; with equal points both extremes equal the single
        // level.
        for (const CommandId verb : { CommandId::GetMin, CommandId::GetMax })
        {
            const Reply extreme = scene.getExtreme(verb, m, spl, [&](Params& p) {
                p.add("Weighting", std::string(c.weighting));
                p.add("BandwidthString", std::string(c.bandwidth));
                p.add("NominalFrequencies", c.frequencies);
            });
            ASSERT_EQ(extreme.result, 1u);
            EXPECT_NEAR(extreme.value<double>("Value"), c.level, 1e-12 * c.level);
        }
    }
    // Leaves the stimulus at AES2 rather than at the last case's setting.
    EXPECT_EQ(setStimulus("AES2"), 1u);
}

TEST_F(InjectedResults, LowestAndHighestLevelOverAllSets)
{
    const std::uint64_t near = scene.addPoints(3);
    // A second set of two points, placed further out, in the same measurement as the first.
    const std::uint64_t far = scene.addPoints(2, 40.0);
    const std::uint64_t m = scene.addMeasurement(0, { clusterUid, near, far });
    // Point i of the near set 1e-6 * (i + 1) Pa^2 per band, of the far set 1e-8 and silence.
    publish(m, near, [](std::size_t i) { return std::vector<double>(28, 1e-6 * static_cast<double>(i + 1)); });
    // Point 1 of the far set is silent in every band.
    publish(m, far, [](std::size_t i) { return std::vector<double>(28, i == 0 ? 1e-8 : 0.0); });

    const Reply lowest = scene.getExtreme(CommandId::GetMin, m, relative);
    const Reply highest = scene.getExtreme(CommandId::GetMax, m, relative);
    ASSERT_EQ(lowest.result, 1u);
    ASSERT_EQ(highest.result, 1u);
    // The lowest level comes from the far set's point 0 at 28 × 1e-8 Pa²; the silent point would
    // be minus infinity and is skipped.
    EXPECT_NEAR(lowest.value<double>("Value"), 10.0 * std::log10(28e-8), 1e-9) << "silence is left out";
    // The highest comes from near point 2 at 28 × 3e-6 Pa², about -35.8 dB unreferenced.
    EXPECT_NEAR(highest.value<double>("Value"), 10.0 * std::log10(28 * 3e-6), 1e-9);
    EXPECT_LT(highest.value<double>("Value"), 0.0) << "a negative unreferenced maximum is an answer";

    // spl | relative is not exactly 0x40, so it is referenced, as is DataType 0 below.
    const Reply referencedLow = scene.getExtreme(CommandId::GetMin, m, spl | relative);
    const Reply referencedHigh = scene.getExtreme(CommandId::GetMax, m, 0);
    EXPECT_LE(referencedLow.value<double>("Value"), referencedHigh.value<double>("Value"));
    // Referenced to (20 µPa)² = 4e-10 Pa²: 10 · log10(28 × 3e-6 / 4e-10) ≈ 53.2 dB.
    EXPECT_NEAR(referencedHigh.value<double>("Value"), 10.0 * std::log10(28 * 3e-6 / 4e-10), 1e-9)
        << "every DataType but exactly 0x40 asks for dB SPL";
}

TEST_F(InjectedResults, CalculatedAndUncalculatedInBothOrdersAndAnUnknownUidAfterThem)
{
    const std::uint64_t field = scene.addPoints(3);
    const std::uint64_t done = scene.addMeasurement(0, { clusterUid, field });
    const std::uint64_t waiting = scene.addMeasurement(0, { clusterUid, field });
    // A uid that no request created.
    const std::uint64_t nowhere = 987654321;
    publish(done, field, flat(power94));

    const struct
    {
        const char* name;
        Uids uids;
        ResultCodes code;
        std::size_t sets;
    } cases[] = {
        { "calculated, then waiting", { done, waiting }, ResultCodes::NotReady, 1 },
        { "waiting, then calculated: collection stops", { waiting, done }, ResultCodes::NotReady, 0 },
        { "calculated, then no measurement", { done, nowhere }, ResultCodes::Ok, 1 },
        { "waiting, then no measurement", { waiting, nowhere }, ResultCodes::NotFound, 0 },
        { "calculated twice", { done, done }, ResultCodes::Ok, 2 },
    };
    for (const auto& c : cases)
    {
        const Reply reply = scene.getData(c.uids, spl);
        EXPECT_EQ(reply.result, code(c.code)) << c.name;
        // The Measurements key is present only when at least one set was collected.
        EXPECT_EQ(reply.has("Measurements"), c.sets > 0) << c.name;
        EXPECT_EQ(measurementsOf(reply).dataSets.size(), c.sets) << c.name;
    }
}

TEST_F(InjectedResults, TwoMeasurementsSharingASetGiveTwoDataSetsOfItsUid)
{
    const std::uint64_t field = scene.addPoints(2);
    const std::uint64_t first = scene.addMeasurement(0, { clusterUid, field });
    const std::uint64_t second = scene.addMeasurement(1, { clusterUid, field });
    publish(first, field, flat(power94));
    publish(second, field, flat(power94 * 10.0));

    const Reply reply = scene.getData({ first, second }, spl);
    ASSERT_EQ(reply.result, 1u);
    const auto sets = measurementsOf(reply).dataSets;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].uid, field);
    EXPECT_EQ(sets[1].uid, field);
    // Both sets carry the field's uid, in the order the measurements were requested.
    EXPECT_NEAR(sets[1].datums[0].data[0] - sets[0].datums[0].data[0], 10.0, 1e-9);
}

TEST_F(InjectedResults, OptionalKeysOfOtherTypesOrValuesFallBackToTheirDefaults)
{
    const std::uint64_t field = scene.addPoints(2);
    const std::uint64_t coverage = scene.addMeasurement(0, { clusterUid, field });
    publish(coverage, field, flat(power94));
    // A type-2 measurement whose data are filled by hand below, each point holding two arrivals
    // instead of one.
    const std::uint64_t response = scene.addMeasurement(2, { clusterUid, field });
    {
        // Two arrivals 1.3 ms apart: a comb that each smoothing width flattens differently.
        const auto points = engine->getEnginePoints().getPoints(field);
        auto dataSet = std::make_shared<measurement::DataSetImpl>(points->size(), 2, 0.0, nullptr);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(points->size());
        for (std::size_t i = 0; i < points->size(); ++i)
        {
            (*group)[i].setPointId((*points)[i].id);
            auto list = std::make_shared<acoustics::ArrivalList>();
            // Delays of 10 ms and 11.3 ms put the arrivals 1.3 ms apart, so the summed response
            // combs with notches spaced about 769 Hz apart.
            for (const double delay : { 0.010, 0.0113 })
                list->push_back(std::make_shared<acoustics::Arrival>(
                    math::Vector3T<double>{}, math::Vector3T<double>{ 5, 0, 1.2 },
                    CepstralBasis(CepstralBasis::magnitude, CepstralBasis::delay, 0.1, delay), 1, "", nullptr));
            (*group)[i].appendArrivals(list);
        }
        dataSet->sumArrivalData(group, 0, 0, points->size());
        auto record = std::make_shared<simulation::FieldPointsData>(*points);
        record->setDataSet(std::move(dataSet));
        engine->getDataSetList().setData(response, field, std::move(record));
    }

    auto firstLevel = [&](const std::function<void(Params&)>& fill) {
        const auto sets = measurementsOf(scene.getData({ coverage }, spl, fill)).dataSets;
        // -1 marks a reply without a first value, so an empty reply fails the comparisons instead
        // of reading out of range.
        return sets.empty() || sets[0].datums.empty() || sets[0].datums[0].data.empty() ? -1.0
                                                                                         : sets[0].datums[0].data[0];
    };
    const double plain = firstLevel({});
    // Keys of the wrong type fall back to their defaults: an int64 Weighting reads as Z, an int32
    // Sum as true, so both match the plain level.
    EXPECT_EQ(firstLevel([](Params& p) { p.add("Weighting", std::int64_t(1)); }), plain) << "Weighting an int64: Z";
    EXPECT_EQ(firstLevel([](Params& p) { p.add("Sum", std::int32_t(0)); }), plain) << "Sum an int32: true";
    // Octave bandwidth with several frequencies still sums third octaves: two bands of 94 dB give
    // 94 + 3.01.
    EXPECT_NEAR(firstLevel([](Params& p) {
                    p.add("NominalFrequencies", std::vector<double>{ 1000, 2000 });
                    p.add("BandwidthString", std::string("Octave"));
                }),
                94.0 + 10.0 * std::log10(2.0), 1e-9)
        << "several frequencies are summed as third octaves";

    // With Sum false each frequency becomes its own datum, in the order requested: the 2 kHz
    // octave spans three bands (+4.77 dB), the 31.5 Hz octave two (+3.01 dB).
    const auto perFrequency = measurementsOf(scene.getData({ coverage }, spl, [](Params& p) {
                                  p.add("NominalFrequencies", std::vector<double>{ 2000, 31.5 });
                                  p.add("Sum", false);
                                  p.add("BandwidthString", std::string("Octave"));
                              })).dataSets;
    ASSERT_EQ(perFrequency.size(), 1u);
    ASSERT_EQ(perFrequency[0].datums.size(), 2u);
    EXPECT_NEAR(perFrequency[0].datums[0].data[0], 94.0 + 10.0 * std::log10(3.0), 1e-9) << "2 kHz octave first";
    EXPECT_NEAR(perFrequency[0].datums[1].data[0], 94.0 + 10.0 * std::log10(2.0), 1e-9) << "31.5 Hz octave second";

    auto responseLevels = [&](const char* smoothing) {
        const auto sets = measurementsOf(scene.getData({ response }, spl, [&](Params& p) {
                              p.add("SmoothingBandwidthString", std::string(smoothing));
                          })).dataSets;
        return sets.empty() || sets[0].datums.empty() ? std::vector<double>{} : sets[0].datums[0].data;
    };
    const auto sixth = responseLevels("1/6 Octave");
    // 2 × 433 values for this set.
    ASSERT_EQ(sixth.size(), 2u * 433u);
    // A width outside the accepted names falls back to 1/6 octave, and matching ignores case; 1/12
    // octave and octave smooth the comb differently, so they differ.
    EXPECT_EQ(responseLevels("1/24 Octave"), sixth) << "an unaccepted smoothing is 1/6 octave";
    EXPECT_EQ(responseLevels("1/6 octave"), sixth) << "names are compared without regard to case";
    EXPECT_NE(responseLevels("1/12 Octave"), sixth);
    EXPECT_NE(responseLevels("Octave"), sixth);
}

TEST_F(InjectedResults, ReplyBeyondTheLargestFrameIsRefusedWithoutBuildingIt)
{
    // 1000 points make the refused reply large enough to exceed the frame limit.
    const std::uint64_t field = scene.addPoints(1000);
    const std::uint64_t m = scene.addMeasurement(0, { clusterUid, field });
    publish(m, field, flat(power94));

    // 2 kinds x 17,000 bands x 1,000 points: 34 million values, more than 256 MiB of doubles.
    std::vector<double> many(17000, 1000.0);
    const auto started = std::chrono::steady_clock::now();
    // spl | relative asks for both kinds: 2 × 17,000 × 1,000 = 34 million doubles, 272 MB, above
    // 256 MiB (268.4 MB).
    const Reply refused = scene.getData({ m }, spl | relative, [&](Params& p) {
        p.add("NominalFrequencies", many);
        p.add("Sum", false);
    });
    EXPECT_EQ(refused.result, code(ResultCodes::InvalidArgument));
    EXPECT_FALSE(refused.has("Measurements"));
    // A refusal within 5 s shows the size was judged before the values were computed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "nothing was built";

    // Half of it fits: one kind, 170 bands.
    many.resize(170);
    // One kind of 170 bands × 1000 points stays well under the limit.
    const Reply answered = scene.getData({ m }, spl, [&](Params& p) {
        p.add("NominalFrequencies", many);
        p.add("Sum", false);
    });
    ASSERT_EQ(answered.result, 1u);
    const auto sets = measurementsOf(answered).dataSets;
    ASSERT_EQ(sets.size(), 1u);
    // Each repeated 1000 Hz entry becomes its own datum because Sum is false, one value per point.
    EXPECT_EQ(sets[0].datums.size(), 170u);
    EXPECT_EQ(sets[0].datums[0].data.size(), 1000u);
}

} // namespace
} // namespace velmora::test
