/*
 * Checks how the cluster turns its loudspeakers into arrivals at field points. Golden scenes
 * compare each band's magnitude and delay with tabulated values. A parameterised chain applies one
 * change at a time and compares the on-axis response before and after it. Further tests pin down
 * arrival order, muting, cancellation, chunking, non-finite input, stack layout and beam
 * expansion. Each test builds its own AcousticRig. Fixtures that switch air loss off, or set it
 * per case, restore air loss on at 22 and 50 in TearDown, so the next test meets the same
 * environment.
 */
#include "AcousticRig.h"

#include "acoustics/Environment.h"
#include "hardware/model/BeamSteerImpl.h"
#include "hardware/model/FilterScope.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace velmora {
namespace {

#include "tests/cluster/model/ArrivalGolden.inc"

using acoustics::CepstralBasis;
using acoustics::Environment;
using acoustics::FilterScope;
using model::LoudspeakerClusterImpl;
using testing::AcousticRig;
using testing::flatPolar;
using testing::point;

// 0 dBu as a voltage. With the rig's system at 0 dBu and a flat 1 Pa balloon, an arrival r metres
// away on axis has magnitude dBu0 / r, e.g. 0.07746 at 10 m.
constexpr double dBu0 = 0.7746;

Orientation turned(const double (&angles)[3])
{
    return Orientation(math::Angle(angles[0]), math::Angle(angles[1]), math::Angle(angles[2]));
}

math::Vector3T<double> vec(const double (&v)[3])
{
    return { v[0], v[1], v[2] };
}

// Absolute tolerance while |expected| is at most 1, relative above it: with tolerance 1e-12,
// expected 1e-5 allows an error of 1e-12 and expected 500 allows 5e-10.
bool closeRelative(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

acoustics::FilterDataSet filterSet(FilterScope scope, const std::string& type, double gainDb, double delay)
{
    acoustics::FilterDataSet set;
    set.scope = scope;
    set.type = type;
    set.preset = "P";
    set.gain = gainDb;
    set.delay = delay;
    return set;
}

// ---- Golden arrivals ----

struct GoldenCase
{
    // Used as the suffix of the instantiated test's name.
    const char* name;
    // Points into the tables from ArrivalGolden.inc; two cases share each scene.
    const ArrivalGoldenScene* scene;
    // Sets the environment's air loss and selects the table column: 0 for off, 1 for on.
    bool airLoss;
};

class GoldenArrivals : public ::testing::TestWithParam<GoldenCase>
{
protected:
    // Cases switch air loss on or off, so it is put back on at 22 and 50 whatever the case chose.
    void TearDown() override { Environment::instance().set(true, 22.0, 50.0); }
};

TEST_P(GoldenArrivals, MatchTheReferenceScript)
{
    const auto& c = GetParam();
    const auto& s = *c.scene;
    // Asserted so a rejected setting stops the case instead of comparing under the previous
    // environment.
    ASSERT_TRUE(Environment::instance().set(c.airLoss, 22.0, 50.0));

    AcousticRig rig;
    // resolutionOf(10.0f) gives a 10° grid: 360 / 10 = 36 azimuths and 180 / 10 + 1 = 19 polar
    // angles, as asserted below.
    auto polar = s.formulaBalloon ? testing::formulaPolar(10.0f) : flatPolar();
    ASSERT_EQ(polar->getAzimuthCount(), 36);
    ASSERT_EQ(polar->getPolarCount(), 19);
    // One driver "HF" on channel 0, placed, turned and levelled from the scene.
    auto speaker = rig.add(polar, { { "HF", 0, vec(s.transducerAt), turned(s.transducerAngles), s.level } });
    rig.cluster->setLocation(vec(s.clusterAt));
    rig.cluster->setOrientation(turned(s.clusterAngles));
    speaker->setLocation(vec(s.speakerAt));
    speaker->setOrientation(turned(s.speakerAngles));
    // Gain in dB, delay in ms; the tabulated delays carry clusterDelayMs × 0.001 s, as the test
    // below shows.
    rig.cluster->setGain(s.clusterGainDb);
    rig.cluster->setDelay(s.clusterDelayMs);

    std::vector<simulation::FieldPoint> points;
    for (const auto& p : s.points)
        points.push_back(point(p[0], p[1], p[2]));
    const auto slots = rig.at(points);
    // Each scene holds 32 points, and each must get exactly one arrival.
    ASSERT_EQ(slots.size(), 32u);
    const int air = c.airLoss ? 1 : 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_TRUE(slots[i]) << "point " << i;
        ASSERT_EQ(slots[i]->size(), 1u) << "point " << i;
        const auto& arrival = *slots[i]->front();
        EXPECT_EQ(arrival.getName(), "HF");
        // The arrival's id is the cluster's uid, not the loudspeaker's.
        EXPECT_EQ(arrival.getId(), rig.cluster->getUid());
        EXPECT_EQ(arrival.getLoudspeaker().get(), static_cast<hardware::Loudspeaker*>(speaker.get()));
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(closeRelative((&arrival.getSource().x)[k], s.source[k], 1e-12)) << "source coordinate " << k;
        const auto& r = arrival.getResponse();
        ASSERT_EQ(r.getBandCount(), 28u);
        ASSERT_EQ(r.getGainUnit(), CepstralBasis::magnitude);
        ASSERT_EQ(r.getTimeUnit(), CepstralBasis::delay);
        for (std::size_t k = 0; k < 28; ++k) {
            const double m = s.magnitudes[air][i][k];
            // Purely relative, with no floor: an expected magnitude of 0 would need an exact 0.
            EXPECT_LE(std::fabs(r.getGains()[k] - m), 1e-12 * std::fabs(m)) << "point " << i << " band " << k << " magnitude";
            EXPECT_TRUE(closeRelative(r.getTimes()[k], s.delays[air][i][k], 1e-12)) << "point " << i << " band " << k << " delay "
                                                                                     << r.getTimes()[k] << " vs " << s.delays[air][i][k];
        }
    }
}

// Two scenes × air loss off/on make four cases, named by GoldenCase::name.
INSTANTIATE_TEST_SUITE_P(Scenes, GoldenArrivals,
                         ::testing::Values(GoldenCase{ "FlatAirLossOff", &flatScene, false }, GoldenCase{ "FlatAirLossOn", &flatScene, true },
                                           GoldenCase{ "FormulaAirLossOff", &formulaScene, false },
                                           GoldenCase{ "FormulaAirLossOn", &formulaScene, true }),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(GoldenArrivals, PointAtTheTransducerIsSpreadOverOneCentimetre)
{
    // The flat scene's first point is the transducer itself: factor 100, no propagation delay.
    const auto& s = flatScene;
    // At distance 0 a 1/r spread has no finite value; the table holds the value at 1 cm instead, 1
    // / 0.01 = 100. g is the cluster gain as a factor times the 0 dBu voltage, and the delay is
    // only the cluster delay in seconds.
    const double g = std::pow(10.0, s.clusterGainDb / 20.0) * dBu0;
    for (std::size_t k = 0; k < 28; ++k) {
        EXPECT_NEAR(s.magnitudes[0][0][k], 100.0 * g, 1e-12);
        EXPECT_NEAR(s.delays[0][0][k], s.clusterDelayMs * 0.001, 1e-15);
    }
}

// ---- The chain from drive signal to transducer ----

// One loudspeaker, one transducer at the origin, a point 10 m on axis: the flat balloon gives
// magnitude 0.1 * 0.7746 and delay 10/c before anything below acts.
struct ChainCase
{
    const char* name;
    // Applied between the two measurements of the same rig.
    std::function<void(AcousticRig&, hardware::LoudspeakerImpl&)> change;
    // Expected after/before magnitude ratio, the same in every band.
    double magnitudeFactor;
    // Expected after − before time, in seconds, in every band.
    double addedDelay;
};

CepstralBasis onAxisResponse(AcousticRig& rig)
{
    // If the slot is null or holds other than one arrival, an empty basis is returned instead of
    // dereferencing. The caller's band-count assertion then reports the failure.
    const auto slots = rig.at({ point(10.0, 0.0, 0.0) });
    if (!slots.at(0) || slots[0]->size() != 1)
        return CepstralBasis(CepstralBasis::magnitude, CepstralBasis::delay);
    return slots[0]->front()->getResponse();
}

class ArrivalChain : public ::testing::TestWithParam<ChainCase>
{
protected:
    // Air loss off keeps the baseline at 0.1 × dBu0, as asserted in the test.
    void SetUp() override { Environment::instance().set(false, 22.0, 50.0); }
    void TearDown() override { Environment::instance().set(true, 22.0, 50.0); }
};

TEST_P(ArrivalChain, ActsOnEveryBand)
{
    AcousticRig rig;
    auto speaker = rig.add(flatPolar(), { { "HF", 0 } });
    const CepstralBasis before = onAxisResponse(rig);
    ASSERT_EQ(before.getBandCount(), 28u);
    // Flat balloon: 1 Pa at 1 m becomes 0.1 at 10 m, times the 0 dBu drive voltage.
    ASSERT_NEAR(before.getGains()[0], 0.1 * dBu0, 1e-15);

    GetParam().change(rig, *speaker);
    const CepstralBasis after = onAxisResponse(rig);
    ASSERT_EQ(after.getBandCount(), 28u);
    for (std::size_t k = 0; k < 28; ++k) {
        EXPECT_NEAR(after.getGains()[k] / before.getGains()[k], GetParam().magnitudeFactor, 1e-12) << "band " << k;
        EXPECT_NEAR(after.getTimes()[k] - before.getTimes()[k], GetParam().addedDelay, 1e-15) << "band " << k;
    }
}

// +6 dB as a factor, about 1.995.
const double dB6 = std::pow(10.0, 6.0 / 20.0);

// Filters at loudspeaker, amp channel, cluster and system scope multiply by their gain and add
// their delay. A cluster delay of 5 ms adds 0.005 s. Drive level +6 dBu multiplies by dB6. A
// limiter gain of 0.5 halves the magnitude, while 1, 0 and −1 leave it as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrivalChain,
    ::testing::Values(
        ChainCase{ "LoudspeakerFilterDelay",
                   [](AcousticRig&, hardware::LoudspeakerImpl& s) { s.addFilter(filterSet(FilterScope::Loudspeaker, "Trim", 6.0, 0.002)); },
                   dB6, 0.002 },
        ChainCase{ "AmpChannelFilter",
                   [](AcousticRig&, hardware::LoudspeakerImpl& s) {
                       // The amp channel created for transformer index 0 by giveDrivers.
                       s.getAmpChannels().at(0)->addFilter(filterSet(FilterScope::AmpChannel, "HF", -6.0, 0.001));
                   },
                   1.0 / dB6, 0.001 },
        ChainCase{ "LimiterHalf", [](AcousticRig&, hardware::LoudspeakerImpl& s) { s.getAmpChannels().at(0)->setLimiterGain(0.5); }, 0.5,
                   0.0 },
        ChainCase{ "LimiterOne", [](AcousticRig&, hardware::LoudspeakerImpl& s) { s.getAmpChannels().at(0)->setLimiterGain(1.0); }, 1.0,
                   0.0 },
        ChainCase{ "LimiterZero", [](AcousticRig&, hardware::LoudspeakerImpl& s) { s.getAmpChannels().at(0)->setLimiterGain(0.0); }, 1.0,
                   0.0 },
        ChainCase{ "LimiterNegative", [](AcousticRig&, hardware::LoudspeakerImpl& s) { s.getAmpChannels().at(0)->setLimiterGain(-1.0); },
                   1.0, 0.0 },
        ChainCase{ "LevelFactorZeroLeavesMagnitudes",
                   [](AcousticRig&, hardware::LoudspeakerImpl& s) {
                       // A transducer level of 0 is expected to leave magnitudes untouched, not to
                       // silence them; 0.5 in the next case halves them.
                       for (const auto& t : s.getDescendants<hardware::Transducer>())
                           t->setGain(0.0);
                   },
                   1.0, 0.0 },
        ChainCase{ "LevelFactorHalf",
                   [](AcousticRig&, hardware::LoudspeakerImpl& s) {
                       for (const auto& t : s.getDescendants<hardware::Transducer>())
                           t->setGain(0.5);
                   },
                   0.5, 0.0 },
        ChainCase{ "ClusterGainMinus6", [](AcousticRig& r, hardware::LoudspeakerImpl&) { r.cluster->setGain(-6.0); }, 1.0 / dB6, 0.0 },
        ChainCase{ "ClusterDelay", [](AcousticRig& r, hardware::LoudspeakerImpl&) { r.cluster->setDelay(5.0); }, 1.0, 0.005 },
        ChainCase{ "ClusterEQ",
                   [](AcousticRig& r, hardware::LoudspeakerImpl&) { r.cluster->addFilter(filterSet(FilterScope::Cluster, "Shade", 6.0, 0.003)); },
                   dB6, 0.003 },
        ChainCase{ "SystemFilter",
                   [](AcousticRig& r, hardware::LoudspeakerImpl&) { r.system->addFilter(filterSet(FilterScope::System, "Room", -6.0, 0.004)); },
                   1.0 / dB6, 0.004 },
        ChainCase{ "DriveLevelPlus6", [](AcousticRig& r, hardware::LoudspeakerImpl&) { r.system->setDriveLeveldBu(6.0); }, dB6, 0.0 },
        ChainCase{ "NoSystemNoDriveVoltageNoSystemFilter",
                   [](AcousticRig& r, hardware::LoudspeakerImpl&) {
                       // The filter is added before the cluster is detached. The expected factor 1
                       // / dBu0 takes the baseline 0.1 × 0.7746 to 0.1: no drive voltage, and
                       // neither the −6 dB nor the 4 ms of the system filter.
                       r.system->addFilter(filterSet(FilterScope::System, "Room", -6.0, 0.004));
                       r.system->removeChild(r.cluster);
                   },
                   1.0 / dBu0, 0.0 }),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// ---- Order, mute, cancel and the one-point form ----

TEST(Arrivals, TwoLoudspeakersInChildOrderThenChannelThenDriver)
{
    AcousticRig rig;
    // Three drivers on two channel indices: LF on 0, then two on index 1 sharing one transformer.
    // The third is named HF2, so order within a channel is visible.
    auto first = rig.add(flatPolar(), { { "LF", 0 }, { "HF", 1, { 0.1, 0, 0 } }, { "HF", 1, { 0.2, 0, 0 }, {}, 1.0, "HF2" } });
    auto second = rig.add(flatPolar(), { { "HF", 0 } }, "LB");
    // Its only driver sits at its origin, so the source is (0, 0, −1).
    second->setLocation({ 0, 0, -1 });
    const auto slots = rig.at({ point(5, 0, 0), point(6, 1, 0) });
    for (const auto& slot : slots) {
        ASSERT_TRUE(slot);
        ASSERT_EQ(slot->size(), 4u);
        EXPECT_EQ((*slot)[0]->getName(), "LF");
        EXPECT_EQ((*slot)[1]->getName(), "HF");
        EXPECT_EQ((*slot)[2]->getName(), "HF2");
        EXPECT_EQ((*slot)[3]->getName(), "HF");
        EXPECT_EQ((*slot)[2]->getLoudspeaker().get(), static_cast<hardware::Loudspeaker*>(first.get()));
        EXPECT_EQ((*slot)[3]->getLoudspeaker().get(), static_cast<hardware::Loudspeaker*>(second.get()));
        EXPECT_EQ((*slot)[3]->getSource(), math::Vector3T<double>(0, 0, -1));
    }
    // The count is the number of drivers, 3 + 1, whatever the points.
    EXPECT_EQ(rig.cluster->getNumArrivals(), 4u);
}

TEST(Arrivals, MutedLoudspeakerNeitherRadiatesNorCounts)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "HF", 0 } });
    auto muted = rig.add(flatPolar(), { { "LF", 0 }, { "HF", 1 } });
    // A muted loudspeaker adds neither arrivals nor to the count; the other loudspeaker's single
    // arrival remains.
    muted->setMute(true);
    const auto slots = rig.at({ point(5, 0, 0) });
    ASSERT_TRUE(slots[0]);
    EXPECT_EQ(slots[0]->size(), 1u);
    EXPECT_EQ(rig.cluster->getNumArrivals(), 1u);
}

TEST(Arrivals, MutedClusterCountsNothingYetRadiates)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "LF", 0 }, { "HF", 1 } });
    EXPECT_EQ(rig.cluster->getNumArrivals(), 2u);
    // Muting the cluster zeroes the count, yet arrivals are still produced for both drivers below.
    rig.cluster->setMute(true);
    EXPECT_EQ(rig.cluster->getNumArrivals(), 0u);
    const auto slots = rig.at({ point(5, 0, 0) });
    ASSERT_TRUE(slots[0]);
    EXPECT_EQ(slots[0]->size(), 2u);
}

TEST(Arrivals, SetOrNullCancelFlagGivesNullSlots)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "HF", 0 } });
    const std::vector<simulation::FieldPoint> points{ point(1, 0, 0), point(2, 0, 0), point(3, 0, 0) };
    auto set = std::make_shared<std::atomic<bool>>(true);
    // A flag already set to true and a null flag both act as cancelled. The result keeps one slot
    // per point, each null. running() gives a flag holding false, which lets the run proceed.
    for (const auto& flag : { set, std::shared_ptr<std::atomic<bool>>() }) {
        const auto slots = rig.cluster->getArrivals(points, flag);
        ASSERT_EQ(slots.size(), 3u);
        for (const auto& slot : slots)
            EXPECT_FALSE(slot);
    }
}

TEST(Arrivals, OnePointFormWithoutArrivalsGivesAnEmptyList)
{
    AcousticRig rig;
    // The one-point form returns a non-null list, empty when there is nothing to radiate and also
    // when the flag is null.
    auto none = rig.cluster->getArrivals(point(1, 0, 0), testing::running());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    rig.add(flatPolar(), { { "HF", 0 } });
    auto one = rig.cluster->getArrivals(point(1, 0, 0), testing::running());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    auto cancelled = rig.cluster->getArrivals(point(1, 0, 0), nullptr);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->empty());
}

TEST(Arrivals, TransducerWithoutBalloonYieldsNothingButCounts)
{
    AcousticRig rig;
    // A polar without a balloon: the slot stays null, yet the driver is still counted.
    rig.add(std::make_shared<measurement::Polar>(0, testing::resolutionOf(10.0f)), { { "HF", 0 } });
    const auto slots = rig.at({ point(5, 0, 0) });
    EXPECT_FALSE(slots[0]);
    EXPECT_EQ(rig.cluster->getNumArrivals(), 1u);
}

// A point with a coordinate that is not finite gets no arrival; the others are unaffected.
TEST(Arrivals, NonFinitePointGetsNoArrival)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "HF", 0 } });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One non-finite coordinate per point, in x, y and z; only the finite second point gets a
    // slot.
    const auto slots = rig.at({ point(nan, 0, 0), point(1, 0, 0), point(0, inf, 0), point(0, 0, -inf) });
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_FALSE(slots[0]);
    ASSERT_TRUE(slots[1]);
    EXPECT_TRUE(std::isfinite(slots[1]->front()->getResponse().getGains()[0]));
    EXPECT_FALSE(slots[2]);
    EXPECT_FALSE(slots[3]);
}

// The chunk form reads only points that exist.
TEST(Arrivals, ChunkReadsOnlyExistingPoints)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "HF", 0 } });
    const std::vector<simulation::FieldPoint> points{ point(1, 0, 0), point(2, 0, 0), point(3, 0, 0) };
    // first/count pairs with the expected slot count. allPoints runs to the end, a count past the
    // end is cut ({1, 5} gives 2), and a first at or past the end or a count of 0 gives no slots.
    const struct
    {
        uint64_t first, count;
        std::size_t slots;
    } cases[] = { { 0, LoudspeakerClusterImpl::allPoints, 3 }, { 1, 2, 2 }, { 1, 5, 2 }, { 2, 1, 1 }, { 3, 1, 0 },
                  { 7, 4, 0 },  { 1, LoudspeakerClusterImpl::allPoints, 2 }, { 0, 0, 0 } };
    for (const auto& c : cases) {
        const auto slots = rig.cluster->getArrivals(points, testing::running(), c.first, c.count);
        ASSERT_EQ(slots.size(), c.slots) << "first " << c.first << " count " << c.count;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_TRUE(slots[i]);
            // Slot i belongs to points[first + i], checked through the receiver's x.
            EXPECT_EQ(slots[i]->front()->getReceiver().x, points[c.first + i].x);
        }
    }
}

// Gains and delays that are not finite never reach the arrivals.
TEST(Arrivals, StayFiniteWhateverGainAndDelayAreSet)
{
    AcousticRig rig;
    rig.add(flatPolar(), { { "HF", 0 } });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // None of these is expected to take effect; ControlsTest shows 7000 dB rejected because its
    // factor 10^350 overflows a double. Gain and delay stay 0.
    for (double v : { nan, inf, -inf, 7000.0 })
        rig.cluster->setGain(v);
    for (double v : { nan, inf, -inf })
        rig.cluster->setDelay(v);
    const auto slots = rig.at({ point(3, 1, 0) });
    ASSERT_TRUE(slots[0]);
    for (std::size_t k = 0; k < 28; ++k) {
        EXPECT_TRUE(std::isfinite(slots[0]->front()->getResponse().getGains()[k]));
        EXPECT_TRUE(std::isfinite(slots[0]->front()->getResponse().getTimes()[k]));
    }
}

// A stack built by the cluster (grid, two cabinets hanging 0.5 m apart): the arrivals come from
// where the layout puts each cabinet's driver, in stack order.
TEST(Arrivals, FollowTheStackLayout)
{
    AcousticRig rig;
    // The grid goes in first; the cabinets then hang in the order they are added.
    ASSERT_TRUE(rig.cluster->addComponent(testing::topGrid()));
    std::vector<std::shared_ptr<hardware::LoudspeakerImpl>> cabinets;
    for (int i = 0; i < 2; ++i) {
        auto cabinet = testing::lineArrayModel().build<hardware::LoudspeakerImpl>();
        // The driver sits 0.25 m forward and 0.25 m down in each cabinet's frame.
        testing::giveDrivers(*cabinet, flatPolar(), { { "HF", 0, { 0.25, 0, -0.25 } } });
        ASSERT_TRUE(rig.cluster->addComponent(cabinet));
        cabinets.push_back(cabinet);
    }
    rig.cluster->setLocation({ 0, 0, 8 });
    EXPECT_EQ(rig.cluster->getNumArrivals(), 2u);
    const auto slots = rig.at({ point(20, 0, 0) });
    ASSERT_TRUE(slots[0]);
    ASSERT_EQ(slots[0]->size(), 2u);
    const auto expectAt = [](const acoustics::Arrival& a, double z) {
        EXPECT_NEAR(a.getSource().x, 0.25, 1e-12);
        EXPECT_NEAR(a.getSource().y, 0.0, 1e-12);
        EXPECT_NEAR(a.getSource().z, z, 1e-12);
    };
    // Cluster height plus the first cabinet's z translation (row 2, column 3 of its transform),
    // less the driver's 0.25 m drop. The second cabinet's driver is expected 0.5 m lower.
    const double top = 8.0 + cabinets[0]->getTransform()(2, 3) - 0.25;
    expectAt(*(*slots[0])[0], top);
    expectAt(*(*slots[0])[1], top - 0.5);
    EXPECT_EQ((*slots[0])[1]->getLoudspeaker().get(), static_cast<hardware::Loudspeaker*>(cabinets[1].get()));
}

// ---- Beams ----

// Two loudspeakers of one transducer each under two beams: four arrivals per point, beam index
// inner, each the plain arrival times the loudspeaker's per-beam EQ of its amp channel and the
// cluster's beam level.
class BeamArrivals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().set(false, 22.0, 50.0);
        for (int i = 0; i < 2; ++i) {
            // The two loudspeakers are 0.5 m apart along y, each with one driver at its origin.
            speakers.push_back(rig.add(flatPolar(), { { "HF", 0, { 0, 0.5 * i, 0 } } }));
            hardware::LoudspeakerImpl::SpeakerFields fields(*speakers.back());
            fields.maxBeamsAllowed = 2;
        }
        // No amp channel has an EQ to size it, so the headroom is minus the cluster gain: -60 dB
        // leaves room for both beams at full level.
        rig.cluster->setGain(-60.0);
        // Plain arrivals taken before any beam exists, at −60 dB; the tests divide by them.
        base = rig.at({ point(10, 0, 0) });
        // As the expectations show, each entry's first two values are the added delay in seconds
        // and the magnitude factor, and its last value picks the loudspeaker by index.
        beams[0]->setTransducers({ { 0.001, 0.5, 0, 0 }, { 0.002, 0.25, 0, 1 } });
        // Beam 1 names only loudspeaker 0, so loudspeaker 1 is flat under it.
        beams[1]->setTransducers({ { 0.0, 2.0, 0, 0 } });
        for (const auto& beam : beams)
            ASSERT_TRUE(rig.cluster->addBeam(beam));
        // Announced once both beams are in; CarryTheBeamLevel announces again after it changes the
        // gain.
        beams[0]->notifySteeringChanged();
    }
    void TearDown() override { Environment::instance().set(true, 22.0, 50.0); }

    AcousticRig rig;
    std::vector<std::shared_ptr<hardware::LoudspeakerImpl>> speakers;
    std::vector<std::shared_ptr<acoustics::BeamSteerImpl>> beams{ std::make_shared<acoustics::BeamSteerImpl>(),
                                                                   std::make_shared<acoustics::BeamSteerImpl>() };
    LoudspeakerClusterImpl::ArrivalSlots base;
};

TEST_F(BeamArrivals, CarryTheirBeamEQInBeamOrder)
{
    ASSERT_TRUE(base[0]);
    ASSERT_EQ(base[0]->size(), 2u);
    const auto slots = rig.at({ point(10, 0, 0) });
    ASSERT_TRUE(slots[0]);
    ASSERT_EQ(slots[0]->size(), 4u);
    // Two drivers give a count of 2, though four arrivals are produced.
    EXPECT_EQ(rig.cluster->getNumArrivals(), 2u) << "the count does not multiply by the beams";
    // {loudspeaker, magnitude factor, added delay}: beam 1 holds nothing for the second one (flat).
    const struct
    {
        std::size_t speaker;
        double factor, delay;
    } expected[] = { { 0, 0.5, 0.001 }, { 0, 2.0, 0.0 }, { 1, 0.25, 0.002 }, { 1, 1.0, 0.0 } };
    for (std::size_t a = 0; a < 4; ++a) {
        const auto& arrival = *(*slots[0])[a];
        const auto& plain = (*base[0])[expected[a].speaker]->getResponse();
        EXPECT_EQ(arrival.getLoudspeaker().get(), static_cast<hardware::Loudspeaker*>(speakers[expected[a].speaker].get())) << a;
        for (std::size_t k = 0; k < 28; ++k) {
            EXPECT_NEAR(arrival.getResponse().getGains()[k] / plain.getGains()[k], expected[a].factor, 1e-12) << a << " band " << k;
            EXPECT_NEAR(arrival.getResponse().getTimes()[k] - plain.getTimes()[k], expected[a].delay, 1e-15) << a << " band " << k;
        }
    }
}

// Beams louder than the headroom: every beam arrival carries one common level below 1.
TEST_F(BeamArrivals, CarryTheBeamLevel)
{
    // At 0 dB the beams no longer fit the headroom. Taking the plain arrivals from −60 dB to 0 dB
    // is a factor of 10^(60/20) = 1000, which the ratios below remove along with each beam's EQ.
    rig.cluster->setGain(0.0);
    beams[0]->notifySteeringChanged();
    const auto slots = rig.at({ point(10, 0, 0) });
    ASSERT_TRUE(slots[0]);
    ASSERT_EQ(slots[0]->size(), 4u);
    const double eq[] = { 0.5, 2.0, 0.25, 1.0 };
    const std::size_t speaker[] = { 0, 0, 1, 1 };
    // The plain arrivals were taken at -60 dB.
    const double level = (*slots[0])[0]->getResponse().getGains()[0] / ((*base[0])[0]->getResponse().getGains()[0] * 1000.0 * eq[0]);
    EXPECT_LT(level, 1.0);
    EXPECT_GT(level, 0.0);
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t k = 0; k < 28; ++k)
            EXPECT_NEAR((*slots[0])[a]->getResponse().getGains()[k] / ((*base[0])[speaker[a]]->getResponse().getGains()[k] * 1000.0 * eq[a]),
                        level, 1e-9)
                << a << " band " << k;
}

} // namespace
} // namespace velmora
