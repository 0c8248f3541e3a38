/*
 * Tests how GeometricOptimizer builds its theoretical keel: a polyline that keeps the first points
 * of the overshoot keel and then appends samples whose chord lengths follow the aim points, the
 * level deviation and the target tilt. KeelBench wires a coverage target, parameters, an optimiser
 * over a straight cluster and a one-cabinet overshoot keel together. Its build() places aim points
 * for the remaining samples before constructTheoreticalKeel() runs. Its sample() reads the chord
 * lengths that come after the kept overshoot points. The cases check point counts, even spacing,
 * interpolation across bridge aim points, unreachable states, level boosts, tilt and the evenly
 * resampled uniform keel.
 */
#include "optimization/GeometricOptimizer.h"

#include "optimization/AimPointsVector.h"
#include "optimization/OvershootKeel.h"
#include "tests/optimization/GeometricFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace geometric_fixtures;
using coverage_fixtures::audiencePiece;

// A cabinet's hang step split into 30 samples, the per-cabinet sample count behind the 30 n + 1
// point counts below.
constexpr double sampleLength = hangStep / 30.0;

// An optimiser whose overshoot keel is one straight cabinet hung from (0, 10), its front edge from
// (0.3, 10) down to (0.3, 9.5), and whose parameters leave 30 n - round(30 top) samples to build.
struct KeelBench
{
    // Members are initialised in declaration order, so target and params already exist when
    // optimizerFor receives them.
    KeelBench(std::size_t cabinets, double top, uint64_t overshootSamples, std::shared_ptr<CoverageTarget> coverage)
        : target(std::move(coverage))
        , params(paramsFor(cabinets, true, top))
        , optimizer(optimizerFor(straightCluster(cabinets), target, params))
        , keel(std::make_shared<OvershootKeel>())
    {
        keel->setLocationXZ({ 0.0, clusterHeight });
        keel->addSpeaker(hungCabinet("0", 0.0), true);
        // sample() reads this count back to find where the constructed samples begin.
        keel->setOvershootSamples(overshootSamples);
        // The keel is handed over only after its location, cabinet and overshoot are set.
        optimizer->setOvershootKeel(keel);
    }

    // Aim points for the remaining samples, then the keel.
    void build()
    {
        // The remaining sample count can be negative when the overshoot exceeds the cluster (3
        // cabinets with overshoot 10 give 90 - 300 = -210). It is clamped to 0 before the cast, so
        // it cannot wrap to a huge size_t.
        target->buildAimPoints(static_cast<std::size_t>(std::max<int64_t>(0, params->getRemainingSamples())),
                               std::nullopt, params->getTuningParams());
        // Must follow buildAimPoints, because the keel is built from the aim points just placed.
        optimizer->constructTheoreticalKeel();
    }

    std::vector<AimPoint> aimPoints() const
    {
        const AimPointsVector built = target->getAimPoints();
        // A target without built points yields an empty list rather than dereferencing a null
        // pointer.
        return built.points ? *built.points : std::vector<AimPoint>();
    }

    // The length of constructed sample i (after the kept overshoot points).
    double sample(std::size_t i) const
    {
        const auto points = optimizer->getTheoreticalKeel();
        // The kept overshoot points number overshoot + 1, capped at the 31 points of the single
        // keel cabinet. With overshoot 15, sample 0 is the chord from points[15] to points[16].
        // With overshoot 40, it runs from points[30] to points[31].
        const std::size_t at = std::min<std::size_t>(keel->getOvershootSamples() + 1, 31) + i;
        // The chord length in the x-z plane.
        return std::hypot(points[at].x - points[at - 1].x, points[at].z - points[at - 1].z);
    }

    std::shared_ptr<CoverageTarget> target;
    // Tests may change these parameters after construction and before build(), such as the user
    // coefficient.
    std::shared_ptr<OptimizationParams> params;
    std::shared_ptr<GeometricOptimizer> optimizer;
    std::shared_ptr<OvershootKeel> keel;
};

// Parameterised on the cabinet count n.
class LockedTopKeel : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(LockedTopKeel, SpansTheCabinetsBelowTheTopHalf)
{
    const std::size_t n = GetParam();
    // A top of 0.5 cabinet gives round(15) = 15 top samples, so 30 n - 15 samples remain to be
    // constructed.
    KeelBench bench(n, 0.5, 15, evenTarget(rakedFloor()));
    bench.build();

    ASSERT_NE(bench.optimizer->getResult().getState(), keelUnreachable);
    const auto points = bench.optimizer->getTheoreticalKeel();
    // For n = 3: 16 kept points plus 75 constructed samples make 91 = 30 * 3 + 1 points.
    ASSERT_EQ(points.size(), 30 * n + 1) << "16 overshoot points and 30 n - 15 samples";
    // With an even target every constructed sample is one sample length, so together they span (30
    // n - 15) sample lengths.
    EXPECT_NEAR(points.back().runningLength - points[15].runningLength, (30.0 * n - 15.0) * sampleLength, 1e-12);
    EXPECT_NEAR(points[15].runningLength, 15.0 * sampleLength, 1e-12);
    EXPECT_EQ(bench.optimizer->getUniformKeel().size(), points.size());
    // One aim distance and one aim angle are recorded for each constructed sample.
    EXPECT_EQ(bench.optimizer->getAimDistances()->size(), 30 * n - 15);
    EXPECT_EQ(bench.optimizer->getAimAngles()->size(), 30 * n - 15);
}

INSTANTIATE_TEST_SUITE_P(GeometricOptimizer, LockedTopKeel, ::testing::Values(1u, 3u, 5u));

TEST(TheoreticalKeel, FreeTopOfHalfACabinetKeepsSeventeenPoints)
{
    // Overshoot 16 keeps 17 points, and 2 cabinets leave 60 - 15 = 45 samples: 17 + 45 = 62
    // points.
    KeelBench bench(2, 0.5, 16, evenTarget(rakedFloor()));
    bench.build();
    EXPECT_EQ(bench.optimizer->getTheoreticalKeel().size(), 30u * 2 + 2);
}

TEST(TheoreticalKeel, OvershootBeyondTheOutlineTakesTheWholeOutline)
{
    // 40 overshoot samples exceed the one cabinet's 30, so only its 31 points are kept, followed
    // by the 45 remaining samples.
    KeelBench bench(2, 0.5, 40, evenTarget(rakedFloor()));
    bench.build();
    ASSERT_NE(bench.optimizer->getResult().getState(), keelUnreachable);
    EXPECT_EQ(bench.optimizer->getTheoreticalKeel().size(), 31u + 45) << "the one cabinet's 31 points, then r samples";
}

TEST(TheoreticalKeel, EqualTargetsGiveSamplesOfOneSampleLength)
{
    // Three cabinets leave 90 - 15 = 75 constructed samples, the range the loop checks.
    KeelBench bench(3, 0.5, 15, evenTarget(rakedFloor()));
    bench.build();
    for (std::size_t i = 0; i < 75; ++i)
        EXPECT_NEAR(bench.sample(i), sampleLength, 1e-12) << "sample " << i;
}

TEST(TheoreticalKeel, BridgeAimPointsAreInterpolatedAlongS)
{
    // A floor and a balcony further up and back: the coverage line bridges them.
    const auto areas = audience({ audiencePiece(1, { 5.0, 0.0 }, { 20.0, 1.5 }),
                                  audiencePiece(2, { 25.0, 4.0 }, { 40.0, 5.5 }) });
    // The levels differ between the three target points, so the samples on either side of the
    // bridge differ in length.
    KeelBench bench(4, 0.5, 15,
                    targetOn(areas, { { 5.0, 0.0, 96.0 }, { 20.0, 1.5, 92.0 }, { 40.0, 5.5, 86.0 } }));
    bench.build();
    ASSERT_NE(bench.optimizer->getResult().getState(), keelUnreachable);

    const std::vector<AimPoint> aims = bench.aimPoints();
    // Bit 2 of surfaceType marks an aim point on the bridge between the two pieces.
    const auto isBridge = [&](std::size_t i) { return (aims[i].surfaceType & 2) != 0; };
    std::size_t bridges = 0;
    // The first and last aim points are skipped, so a non-bridge neighbour can exist on both
    // sides.
    for (std::size_t i = 1; i + 1 < aims.size(); ++i)
    {
        if (!isBridge(i))
            continue;
        ++bridges;
        // Walks outwards to the nearest non-bridge aim points on either side. The walk stops at
        // the ends, which the next assertion rejects.
        std::size_t last = i - 1;
        while (last > 0 && isBridge(last))
            --last;
        std::size_t next = i + 1;
        while (next + 1 < aims.size() && isBridge(next))
            ++next;
        ASSERT_FALSE(isBridge(last) || isBridge(next));
        // The bridge point's fraction of the way along s between its neighbours. For example, s =
        // 10 and 14 at the neighbours and 11 at the point give t = 0.25.
        const double t = (aims[i].s - aims[last].s) / (aims[next].s - aims[last].s);
        // Sample i belongs to aim point i, so the expected length is the linear blend of the
        // neighbours' sample lengths.
        const double expected = bench.sample(last) + t * (bench.sample(next) - bench.sample(last));
        EXPECT_NEAR(bench.sample(i), expected, 1e-12) << "bridge aim point " << i;
    }
    // Ensures the loop checked at least one bridge point rather than passing vacuously.
    EXPECT_GT(bridges, 0u) << "some aim points lie on the bridge";
}

TEST(TheoreticalKeel, AimPointNearerThanHalfASampleIsUnreachable)
{
    // A short piece that ends 2 mm from the front centre of the top cabinet.
    const auto areas = audience({ audiencePiece(1, { 0.29, 9.70 }, { 0.301, 9.748 }) });
    KeelBench bench(1, 0.5, 15,
                    targetOn(areas, { { 0.29, 9.70, 90.0 }, { 0.295, 9.72, 90.0 }, { 0.301, 9.748, 90.0 } }));
    bench.build();
    // Confirms the unreachable state comes from the aim point's nearness and not from missing aim
    // points.
    ASSERT_FALSE(bench.aimPoints().empty()) << "the aim points were placed";
    EXPECT_EQ(bench.optimizer->getResult().getState(), keelUnreachable);
    EXPECT_TRUE(bench.optimizer->getTheoreticalKeel().empty());
}

TEST(TheoreticalKeel, NoAimPointsOrTooFewSamplesAreUnreachable)
{
    {
        // A target with no audience areas places no aim points.
        const auto withoutAreas = std::make_shared<CoverageTarget>();
        KeelBench bench(3, 0.5, 15, withoutAreas);
        bench.build();
        EXPECT_EQ(bench.optimizer->getResult().getState(), keelUnreachable) << "no aim points";
        EXPECT_TRUE(bench.optimizer->getTheoreticalKeel().empty());
        // coreRunner reports failure when no keel could be built.
        EXPECT_FALSE(bench.optimizer->coreRunner());
    }
    {
        // A top of 0.8 cabinet is 24 samples, leaving 30 - 24 = 6 for a single cabinet.
        KeelBench bench(1, 0.8, 24, evenTarget(rakedFloor()));
        ASSERT_EQ(bench.params->getRemainingSamples(), 6);
        bench.build();
        EXPECT_EQ(bench.optimizer->getResult().getState(), keelUnreachable) << "six samples";
        EXPECT_TRUE(bench.optimizer->getTheoreticalKeel().empty());
    }
}

TEST(TheoreticalKeel, LevelShortfallsRaiseTheTargetUpToTheBoost)
{
    KeelBench bench(4, 0.5, 15, evenTarget(rakedFloor()));
    bench.build();
    const std::vector<AimPoint> aims = bench.aimPoints();
    // Four cabinets with 15 top samples leave 120 - 15 = 105 samples, one aim point each.
    ASSERT_EQ(aims.size(), 105u);

    // Builds a level curve along the aim points' s values: 91 everywhere except 82 at index
    // shortEight and 86 at index shortFour. Passing aims.size() as an index leaves no point short.
    const auto deviationAt = [&](std::size_t shortEight, std::size_t shortFour) {
        std::vector<CurveValue> samples;
        for (std::size_t i = 0; i < aims.size(); ++i)
        {
            const double level = i == shortEight ? 82.0 : i == shortFour ? 86.0 : 91.0;
            samples.push_back({ aims[i].s, level, aims[i].xz });
        }
        return CurveAlongS(std::move(samples));
    };

    bench.optimizer->setSplDeviation(deviationAt(aims.size(), aims.size()));
    // Reconstructs the keel with the deviation just set.
    bench.optimizer->constructTheoreticalKeel();
    for (std::size_t i = 0; i < aims.size(); ++i)
        ASSERT_NEAR(bench.sample(i), sampleLength, 1e-12) << "levels at or above the target raise nothing";

    bench.optimizer->setSplDeviation(deviationAt(20, 60));
    bench.optimizer->constructTheoreticalKeel();
    // Sample 40 lies at the plain level of 91, away from both short points, and serves as the
    // reference length.
    const double plain = bench.sample(40);
    // Lengths scale as 10^(dB / 20). A 6 dB raise lengthens the chord by about 1.995 times.
    EXPECT_NEAR(bench.sample(20) / plain, std::pow(10.0, 6.0 / 20.0), 1e-12) << "8 dB short: raised 6";
    EXPECT_NEAR(bench.sample(60) / plain, std::pow(10.0, 3.0 / 20.0), 1e-12) << "4 dB short: raised 3";
}

struct TiltCase
{
    const char* name;
    double userCoefficient;
    // The expected tilt in dB between the far and near ends.
    double tilt;
};

class TargetTilt : public ::testing::TestWithParam<TiltCase>
{
};

TEST_P(TargetTilt, FromTheFarEndToTheNear)
{
    KeelBench bench(3, 0.5, 15, evenTarget(rakedFloor()));
    // Set before build() so that the keel construction uses this coefficient.
    bench.params->setUserCoefficient(GetParam().userCoefficient);
    bench.build();
    // The first construction has no earlier aim distances to tilt by, so the first and last
    // samples are still equal.
    EXPECT_NEAR(bench.sample(0), bench.sample(74), 1e-12) << "no tilt before the first aim distances";

    // The second construction tilts using the aim distances recorded by the first.
    bench.optimizer->constructTheoreticalKeel();
    const double k = GetParam().tilt;
    // The first-to-last chord ratio is 10^(-2k / 20). For k = 1.5 that is 10^(-0.15), about 0.708.
    // For k = 0 it is 1.
    EXPECT_NEAR(bench.sample(0) / bench.sample(74), std::pow(10.0, -2.0 * k / 20.0), 1e-12);
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(GeometricOptimizer, TargetTilt,
                         ::testing::Values(TiltCase{ "Half", 0.5, 1.5 }, TiltCase{ "Negative", -1.0, 3.0 },
                                           TiltCase{ "AboveOne", 2.0, 0.0 }),
                         [](const ::testing::TestParamInfo<TiltCase>& info) { return std::string(info.param.name); });

// The point at running length s along a polyline.
PointXZ alongKeel(const std::vector<Keel::KeelPoint>& points, double s)
{
    // Finds the first segment whose end reaches s and interpolates linearly by running length. An
    // s past the end returns the last point.
    for (std::size_t j = 0; j + 1 < points.size(); ++j)
        if (s <= points[j + 1].runningLength)
        {
            const double t = (s - points[j].runningLength) / (points[j + 1].runningLength - points[j].runningLength);
            return { points[j].x + t * (points[j + 1].x - points[j].x), points[j].z + t * (points[j + 1].z - points[j].z) };
        }
    return { points.back().x, points.back().z };
}

TEST(TheoreticalKeel, UniformKeelIsEvenlySpacedAlongTheSameLine)
{
    KeelBench bench(3, 0.5, 15, evenTarget(rakedFloor()));
    // A coefficient of -1 makes the tilted chords differ, so the uniform keel is tested against
    // uneven spacing.
    bench.params->setUserCoefficient(-1.0);
    bench.build();
    // The second construction applies the tilt, as in TargetTilt.
    bench.optimizer->constructTheoreticalKeel();
    const auto keel = bench.optimizer->getTheoreticalKeel();
    const auto uniform = bench.optimizer->getUniformKeel();
    ASSERT_EQ(uniform.size(), keel.size());
    ASSERT_GT(std::fabs(bench.sample(0) - bench.sample(74)), 1e-4) << "the chords vary";

    EXPECT_EQ(uniform.front().x, keel.front().x);
    EXPECT_EQ(uniform.front().z, keel.front().z);
    EXPECT_EQ(uniform.back().x, keel.back().x);
    EXPECT_EQ(uniform.back().z, keel.back().z);
    // The uniform keel spaces its points evenly along the whole length. For 3 cabinets there are
    // 91 points, so step is the length divided by 90.
    const double step = keel.back().runningLength / static_cast<double>(keel.size() - 1);
    for (std::size_t c = 1; c + 1 < uniform.size(); ++c)
    {
        EXPECT_NEAR(uniform[c].runningLength, c * step, 1e-12) << "point " << c;
        // Each uniform point must lie on the theoretical keel at its own running length.
        const PointXZ expected = alongKeel(keel, uniform[c].runningLength);
        EXPECT_NEAR(uniform[c].x, expected.x, 1e-12) << "point " << c;
        EXPECT_NEAR(uniform[c].z, expected.z, 1e-12) << "point " << c;
    }
}

} // namespace
} // namespace velmora::optimization
