/*
 * Exercises GeometricOptimizer on clusters and audiences from the geometric fixtures. Most tests
 * build a cluster, audience, target and params, call runOptimization, then read the overshoot or
 * array keel, the params the run writes back, the coverage areas and the result. Those objects are
 * shared with the optimizer, so a run changes them in place: the locked-top test holds the
 * segments from before the run and finds them cut afterwards, and later tests change params
 * between calls. The static helpers chooseSplay, undershootStep and bestUndershoot are called
 * directly with fixed numbers.
 */
#include "optimization/GeometricOptimizer.h"

#include "core/math/Tolerance.h"
#include "optimization/AngleXZ.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/ArrayKeel.h"
#include "optimization/OvershootKeel.h"
#include "optimization/SpeakerKeel.h"
#include "tests/optimization/GeometricFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace geometric_fixtures;
using coverage_fixtures::audiencePiece;

// Stands for an undefined answer in the pairs given to bestUndershoot.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Adds the model's own "0" and "5" to the extra names and orders everything by angle, so a name's
// position measures how far apart two splays are. For hardPinTable the order is 0, 1, 2, 3, 5,
// 7.5, 10, positions 0 to 6; no two angles tie, so the unstable sort still gives one order.
std::vector<std::string> sortedNames(const SplayTable& table)
{
    SplayTable all = table;
    all.push_back({ "0", 0.0 });
    all.push_back({ "5", 5.0 });
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> names;
    for (const auto& entry : all)
        names.push_back(entry.first);
    return names;
}

// Returns names.size() for a name not in the list, which the twelve-cabinet test uses to catch a
// splay outside the table.
int64_t positionOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) - names.begin();
}

// A default run over the raked floor: targets falling from 92 to 88 dB, a free top of half a
// cabinet.
struct RakedRun
{
    // Members are initialised in declaration order, and each initialiser uses the ones before it
    // (target needs areas, optimizer needs the first four). Reordering the fields below would hand
    // an unset pointer to the next step.
    explicit RakedRun(std::size_t cabinets, bool grid = true)
        : cluster(hungCluster({ std::vector<std::string>(cabinets, "0"), grid }))
        , areas(rakedFloor())
        , target(targetOn(areas, { { 5.0, 0.0, 92.0 }, { 22.5, 1.75, 90.0 }, { 40.0, 3.5, 88.0 } }))
        , params(paramsFor(cabinets, false, 0.5))
        , optimizer(optimizerFor(cluster, target, params))
    {
    }

    // Kept as fields so a test can reach the same params and optimizer again after a run, for
    // example to change the undershoot and run once more.
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    std::shared_ptr<CoverageAreas> areas;
    std::shared_ptr<CoverageTarget> target;
    std::shared_ptr<OptimizationParams> params;
    std::shared_ptr<GeometricOptimizer> optimizer;
};

TEST(GeometricOptimizer, TopGridSetsTheArrayOriginAndTheFirstLoudspeakerIsCabinetZero)
{
    auto cluster = model::LoudspeakerCluster::create();
    cluster->setLocation({ 0.0, 0.0, clusterHeight });
    auto grid = testing::topGrid();
    // Offsetting and pitching the grid makes its transform differ from the cluster's, so the
    // origin check below cannot pass by accident.
    grid->setLocation({ 0.1, 0.0, 0.25 });
    grid->setOrientation(Orientation(0.0, 2.0 * toRadians, 0.0));
    cluster->addChild(grid);
    const auto top = hungCabinet("0", -hangStep);
    cluster->addChild(top);
    cluster->addChild(hungCabinet("0", -hangStep));
    const auto areas = rakedFloor();
    // Two cabinets with a free top of 0.5 leave the overshoot keel holding only the top cabinet.
    const auto optimizer = optimizerFor(cluster, evenTarget(areas), paramsFor(2, false, 0.5));

    optimizer->runOptimization();

    const auto keel = optimizer->getOvershootKeel();
    ASSERT_EQ(keel->getSpeakerCount(), 1u);
    EXPECT_EQ(keel->getSpeaker(0)->getLoudspeakerUid(), top->getUid()) << "the first loudspeaker child is cabinet 0";
    // The array origin is expected to be the keel's transform composed with the grid's own
    // transform.
    const auto expected = keel->getTransform() * grid->getTransform();
    const auto origin = keel->getArrayOriginTransform();
    // Compares all sixteen matrix entries, not only the translation.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(origin(r, c), expected(r, c), 1e-12) << "array origin element " << r << "," << c;
    // The first point of the speaker segment is its upper end, the front hinge of the top cabinet.
    const PointXZ upper = keel->getSpeaker(0)->getSpeakerAsSegment().first;
    // The hinge lies at the front edge, 0.5 below the grid, in the grid's frame.
    const auto corner = expected.transformPoint({ frontEdge, 0.0, -hangStep });
    EXPECT_NEAR(upper.x, corner.x, 1e-12) << "the top cabinet hangs from the grid";
    EXPECT_NEAR(upper.z, corner.z, 1e-12);
}

// expectedTop is the top overshoot the run writes back to params; expectedSamples and
// expectedCabinets are read from the overshoot keel.
struct LockedTopCase
{
    const char* name;
    double pitchDegrees;
    std::vector<std::string> splays;
    double expectedTop;
    uint64_t expectedSamples;
    std::size_t expectedCabinets;
};

class LockedTop : public ::testing::TestWithParam<LockedTopCase>
{
};

// Starts from a locked top of 1.5 cabinets, which the run shortens to the hit cabinet. In the
// cases the expected samples are 30 per overshoot cabinet: 0.5 gives 15, 2.5 gives 75.
TEST_P(LockedTop, FirstCabinetToHitEndsTheOvershoot)
{
    const LockedTopCase& c = GetParam();
    const auto cluster = hungCluster({ c.splays, false, c.pitchDegrees });
    const auto params = paramsFor(c.splays.size(), true, 1.5);
    const auto optimizer = optimizerFor(cluster, evenTarget(rakedFloor()), params);

    optimizer->runOptimization();

    EXPECT_EQ(params->getTopOvershootCabinets(), c.expectedTop);
    EXPECT_EQ(optimizer->getOvershootKeel()->getOvershootSamples(), c.expectedSamples);
    EXPECT_EQ(optimizer->getOvershootKeel()->getSpeakerCount(), c.expectedCabinets);
}

// A 10-degree pitch makes the top cabinet hit; a "10" splay at the third cabinet turns it and
// those below down onto the floor; a level straight cluster at height 10 never meets a floor that
// rises only to 3.5, so the overshoot keeps 1.5.
INSTANTIATE_TEST_SUITE_P(
    GeometricOptimizer, LockedTop,
    ::testing::Values(LockedTopCase{ "TopCabinetHits", 10.0, { "0", "0", "0", "0" }, 0.5, 15, 1 },
                      LockedTopCase{ "ThirdCabinetHits", 0.0, { "0", "0", "10", "0" }, 2.5, 75, 3 },
                      LockedTopCase{ "NoneHits", 0.0, { "0", "0", "0", "0" }, 1.5, 0, 4 }),
    [](const ::testing::TestParamInfo<LockedTopCase>& info) { return std::string(info.param.name); });

TEST(GeometricOptimizer, LockedTopCutsTheAudienceAndMovesTheFarthestTargetToTheHit)
{
    // The farthest target moves whatever its row: last when the rows run near to far, first when
    // they run far to near.
    struct Case
    {
        const char* what;
        std::vector<LevelAtXZ> rows;
        // Row index of the target at the largest x, the one the cut is expected to move.
        std::size_t farthest;
    };
    const Case cases[] = {
        { "near to far", { { 5.0, 0.0, 96.0 }, { 20.0, 1.5, 92.0 }, { 40.0, 3.5, 88.0 } }, 2 },
        { "far to near", { { 40.0, 3.5, 88.0 }, { 20.0, 1.5, 92.0 }, { 5.0, 0.0, 96.0 } }, 0 },
    };
    for (const Case& c : cases)
    {
        // Three pieces of different slope; the top cabinet, pitched down 18.3 degrees, lands on
        // the flat middle one.
        const auto areas = audience({ audiencePiece(1, { 5.0, 0.0 }, { 20.0, 1.5 }),
                                      audiencePiece(2, { 20.0, 1.5 }, { 30.0, 1.5 }),
                                      audiencePiece(3, { 30.0, 1.5 }, { 40.0, 3.5 }) });
        // Held before the run; the assertions after it read this same object, expecting the run to
        // cut it in place.
        const auto segments = areas->getSegments();
        ASSERT_EQ(segments->segments.size(), 3u) << c.what;
        const double before = areas->getTotalLength();
        // Length of the third piece in s, which the cut removes whole.
        const double lastPiece = segments->segments[2].sEnd - segments->segments[2].sStart;
        const auto target = targetOn(areas, c.rows);
        const auto optimizer = optimizerFor(straightCluster(4, 18.3), target, paramsFor(4, true, 1.5));

        optimizer->runOptimization();

        ASSERT_EQ(segments->segments.size(), 2u) << c.what << ": the piece beyond the hit is gone";
        const AreaCrossSegment& cut = segments->segments.back();
        // Compared exactly because the hit lies on the flat piece at z 1.5.
        EXPECT_EQ(cut.endXZ.z, 1.5) << c.what;
        EXPECT_GT(cut.endXZ.x, 20.0) << c.what;
        EXPECT_LT(cut.endXZ.x, 30.0) << c.what;
        EXPECT_EQ(cut.end.x, cut.endXZ.x) << c.what << ": the world end moves with the plane end";
        // The area loses the whole third piece plus the middle piece beyond the hit. With a hit at
        // x 25, the loss is hypot(10, 2), about 10.2, plus 5.
        EXPECT_NEAR(areas->getTotalLength(), before - lastPiece - (30.0 - cut.endXZ.x), 1e-9) << c.what;
        EXPECT_NEAR(cut.sEnd, areas->getTotalLength(), 1e-9) << c.what;
        const std::vector<LevelAtXZ> levels = target->getTargetLevels();
        // Copied, so later rows are read from the same snapshot of the levels.
        const LevelAtXZ moved = levels[c.farthest];
        EXPECT_EQ(moved.x, cut.endXZ.x) << c.what;
        EXPECT_EQ(moved.z, cut.endXZ.z) << c.what;
        // The curve is read after the cut: the old far target, now beyond the area, counts at its
        // new end, so the moved target keeps that target's level.
        EXPECT_EQ(moved.level, 88.0) << c.what;
        // Every other row keeps its x, in either row order.
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (i != c.farthest)
                EXPECT_EQ(levels[i].x, c.rows[i].x) << c.what << ": row " << i << " stays";
    }
}

struct FreeTopCase
{
    const char* name;
    // Free top overshoot in cabinets; expectedIndex is the outline segment that ends the
    // overshoot.
    double top;
    std::size_t expectedCabinets;
    uint64_t expectedIndex;
};

class FreeTop : public ::testing::TestWithParam<FreeTopCase>
{
};

// With a free top the cases expect the keel to hold the whole cabinets of the overshoot plus one:
// 0.5 and 0.97 give 1, 1.0 gives 2.
TEST_P(FreeTop, OvershootIndexAndTurnTowardsTheFarEnd)
{
    const FreeTopCase& c = GetParam();
    const auto params = paramsFor(4, false, c.top);
    const auto optimizer = optimizerFor(straightCluster(4), evenTarget(rakedFloor()), params);

    optimizer->runOptimization();

    const auto keel = optimizer->getOvershootKeel();
    EXPECT_EQ(keel->getSpeakerCount(), c.expectedCabinets);
    // An assertion and not an expectation, because the index and the next point are used to read
    // the outline below.
    ASSERT_EQ(keel->getOvershootSamples(), c.expectedIndex);
    // The segment at the index now faces the far end of the audience (up to the small shift of
    // its middle that the turn itself makes).
    const std::vector<PointXZ> outline = keel->getKeelXZ(true);
    // The ray starts at the segment's middle; its direction is compared with the line from there
    // to the far end at x 40, z 3.5, within 2e-3.
    const RayXZ ray = SegmentXZ{ outline[c.expectedIndex], outline[c.expectedIndex + 1] }.getSegmentRay();
    const PointXZ toEnd{ 40.0 - ray.getOrigin().x, 3.5 - ray.getOrigin().z };
    EXPECT_NEAR(angleXZ(ray.getDirection()), angleXZ(toEnd), 2e-3);
}

INSTANTIATE_TEST_SUITE_P(GeometricOptimizer, FreeTop,
                         ::testing::Values(FreeTopCase{ "HalfOnOneCabinet", 0.5, 1, 16 },
                                           FreeTopCase{ "OneOnTwoCabinets", 1.0, 2, 31 },
                                           // round(32 x 0.97) = 31 would start a segment at the
                                           // outline's last point: held at the last segment.
                                           FreeTopCase{ "JustBelowOneClamped", 0.97, 1, 29 }),
                         [](const ::testing::TestParamInfo<FreeTopCase>& info) { return std::string(info.param.name); });

struct FloorCase
{
    const char* name;
    std::vector<std::string> splays;
    // Names getExcludedSplays is expected to return, in order.
    std::vector<std::string> expectedExcluded;
    // Joins the model's "0" and "5".
    SplayTable table{ { "0.5", 0.5 }, { "1.0", 1.0 }, { "2.0", 2.0 }, { "Wide", 3.0 } };
};

// Three tables that put the same angles under different names, so the floor cases can show it
// follows the angle rather than the spelling.
const SplayTable wholeNames{ { "0.5", 0.5 }, { "1", 1.0 }, { "2", 2.0 } };
const SplayTable hundredths{ { "0.5", 0.5 }, { "1.00", 1.0 }, { "2.00", 2.0 } };
const SplayTable noneAtOne{ { "0.5", 0.5 }, { "0.75", 0.75 }, { "2", 2.0 } };

class SplayFloor : public ::testing::TestWithParam<FloorCase>
{
};

// The splay of the cabinet after the top sets the floor. In the cases, a second splay of 1 degree
// or more excludes every name below 1 degree, a narrower one excludes the names below it, a second
// splay named "Wide" excludes nothing, and a single cabinet excludes nothing.
TEST_P(SplayFloor, NamesBelowTheFloorAreExcluded)
{
    const FloorCase& c = GetParam();
    const auto cluster = hungCluster({ c.splays, false, 0.0, c.table });
    const auto optimizer = optimizerFor(cluster, evenTarget(rakedFloor()), paramsFor(c.splays.size(), false, 0.5));

    optimizer->runOptimization();

    EXPECT_EQ(optimizer->getExcludedSplays(), c.expectedExcluded);
}

INSTANTIATE_TEST_SUITE_P(
    GeometricOptimizer, SplayFloor,
    ::testing::Values(FloorCase{ "WideFloorComesDownToOne", { "0", "2.0", "0" }, { "0", "0.5" } },
                      FloorCase{ "NarrowFloorStays", { "0", "0.5", "0" }, { "0" } },
                      FloorCase{ "FloorWithoutANumberExcludesNothing", { "0", "Wide", "0" }, {} },
                      FloorCase{ "NoCabinetAfterTheTopExcludesNothing", { "0" }, {} },
                      // The floor of a wide next splay is 1 degree as an angle, whatever the
                      // names: "1" as well as "1.0" or "1.00", or no name at 1 degree at all.
                      FloorCase{ "WholeNamesWideFloor", { "0", "2", "0" }, { "0", "0.5" }, wholeNames },
                      FloorCase{ "WholeNamesNarrowFloor", { "0", "0.5", "0" }, { "0" }, wholeNames },
                      FloorCase{ "WholeNamesFloorAtOne", { "0", "1", "0" }, { "0", "0.5" }, wholeNames },
                      FloorCase{ "HundredthsWideFloor", { "0", "2.00", "0" }, { "0", "0.5" }, hundredths },
                      FloorCase{ "HundredthsNarrowFloor", { "0", "0.5", "0" }, { "0" }, hundredths },
                      FloorCase{ "NoNameAtOneDegree", { "0", "2", "0" }, { "0", "0.5", "0.75" }, noneAtOne }),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

struct ChoiceCase
{
    const char* name;
    double desiredDegrees;
    const char* expected;
};

class SplayChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(SplayChoice, WidestNarrowestOrNearest)
{
    // Candidates are in ascending angle; the cases pick the widest above 5, the narrowest below 0,
    // and otherwise the nearest angle.
    const std::vector<GeometricOptimizer::NamedAngle> candidates{ { "0", 0.0 }, { "1", 1.0 }, { "2", 2.0 }, { "5", 5.0 } };
    EXPECT_EQ(GeometricOptimizer::chooseSplay(candidates, GetParam().desiredDegrees).name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(GeometricOptimizer, SplayChoice,
                         ::testing::Values(ChoiceCase{ "BeyondTheWidest", 12.0, "5" },
                                           ChoiceCase{ "BelowTheNarrowest", -3.0, "0" },
                                           ChoiceCase{ "BetweenTwoGoesToTheFirstExamined", 1.5, "1" },
                                           ChoiceCase{ "NearestAbove", 4.2, "5" },
                                           ChoiceCase{ "NearestBelow", 2.4, "2" }),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(GeometricOptimizer, FarAudienceLetsEachJointMoveOneStep)
{
    // A flat floor out to 160 puts aim distances past 100, which the first assertion below checks
    // before the joint steps are tested.
    const auto areas = audience({ audiencePiece(1, { 5.0, 0.0 }, { 160.0, 0.0 }) });
    const auto target = targetOn(areas, { { 5.0, 0.0, 100.0 }, { 80.0, 0.0, 90.0 }, { 160.0, 0.0, 80.0 } });
    const auto cluster = straightCluster(12);
    const auto optimizer = optimizerFor(cluster, target, paramsFor(12, false, 0.5));

    optimizer->runOptimization();

    ASSERT_EQ(optimizer->getResult().getState(), success);
    double farthest = 0.0;
    for (const CurveValue& sample : optimizer->getAimDistances()->getSamples())
        farthest = std::max(farthest, sample.value);
    ASSERT_GT(farthest, 100.0) << "the far window applies";
    const std::vector<std::string> names = sortedNames(hardPinTable());
    const auto cabinets = optimizer->getResult().getCabinets();
    // Starts at cabinet 3, so the joints from cabinet 2 down are checked and the first two joints
    // may move further.
    for (std::size_t i = 3; i < cabinets.size(); ++i)
    {
        // Distance in sorted-name positions between adjacent splays; 1 means neighbouring table
        // entries.
        const int64_t step = positionOf(names, cabinets[i].splay) - positionOf(names, cabinets[i - 1].splay);
        EXPECT_LE(std::abs(step), 1) << "joint " << i - 1 << ": " << cabinets[i - 1].splay << " then "
                                     << cabinets[i].splay;
    }
}

TEST(GeometricOptimizer, UndershootCabinetsKeepTheLastDesiredAngle)
{
    RakedRun run(12);
    run.optimizer->runOptimization();
    ASSERT_EQ(run.optimizer->getResult().getState(), success);

    // Written into the params the optimizer shares, so coreRunner sees an undershoot of 4 without
    // a new optimizer.
    run.params->setUndershoot(4.0);
    ASSERT_TRUE(run.optimizer->coreRunner());

    // Cabinets 8 to 11 reuse the desired angle of cabinet 7: once a joint settles on the nearest
    // name the ones below repeat it.
    SplayVector& splays = run.optimizer->getArrayKeel()->getSplays();
    // Twelve cabinets give eleven joints.
    ASSERT_EQ(splays.size(), 11u);
    const std::string settled = splays.getSplay(7).first;
    for (std::size_t joint = 8; joint < 11; ++joint)
        EXPECT_EQ(splays.getSplay(joint).first, settled) << "joint " << joint;
}

struct StepCase
{
    const char* name;
    double actual;
    double between;
    double expected;
};

class UndershootStep : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(UndershootStep, GainTimesTheMissButTwoCabinetsStay)
{
    const StepCase& c = GetParam();
    // The result is 0.3 times the actual undershoot, capped at between minus 2: 1.0 gives 0.3,
    // -0.5 gives -0.15, and 20 would give 6 but with between 5 is held at 3.
    EXPECT_DOUBLE_EQ(GeometricOptimizer::undershootStep(c.actual, 0.0, 0.3, c.between), c.expected);
}

INSTANTIATE_TEST_SUITE_P(GeometricOptimizer, UndershootStep,
                         ::testing::Values(StepCase{ "ShortfallGrowsTheUndershoot", 1.0, 5.0, 0.3 },
                                           StepCase{ "OvershootShrinksIt", -0.5, 5.0, -0.15 },
                                           StepCase{ "CutToLeaveTwoCabinets", 20.0, 5.0, 3.0 }),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(GeometricOptimizer, BestUndershootIsTheClosestAndTheLaterOnATie)
{
    // Each pair is an undershoot and its answer; the answer nearest zero wins, here -0.3 at 1.0. A
    // tie between 0.5 and -0.5 goes to the later pair, NaN answers are skipped, and an empty list
    // yields 0.0.
    EXPECT_EQ(GeometricOptimizer::bestUndershoot({ { 0.0, 0.5 }, { 1.0, -0.3 }, { 2.0, 0.4 } }, 0.0), 1.0);
    EXPECT_EQ(GeometricOptimizer::bestUndershoot({ { 0.0, 0.5 }, { 1.0, -0.5 } }, 0.0), 1.0) << "a tie";
    EXPECT_EQ(GeometricOptimizer::bestUndershoot({ { 0.0, notANumber }, { 1.5, 2.0 }, { 2.5, notANumber } }, 0.0), 1.5)
        << "undefined answers are never the best";
    EXPECT_EQ(GeometricOptimizer::bestUndershoot({}, 0.0), 0.0);
}

TEST(GeometricOptimizer, UndershootLoopLeavesTwoCabinetsAndSettles)
{
    RakedRun run(12);
    run.optimizer->runOptimization();
    ASSERT_EQ(run.optimizer->getResult().getState(), success);
    // Cabinets left between the top overshoot and the undershoot; the step cap keeps at least two.
    const double between = 12.0 - run.params->getTopOvershootCabinets() - run.params->getUndershootCabinets();
    EXPECT_GE(between, 2.0 - 1e-12);
    EXPECT_GT(run.params->getUndershootCabinets(), 0.0) << "the loop moved the undershoot";
    // The actual undershoot the settled value produces must lie within half a cabinet of zero.
    EXPECT_LE(std::fabs(run.optimizer->computeActualUndershoot()), 0.5)
        << "the undershoot the loop settled on brings the coverage near the audience's start";
}

TEST(GeometricOptimizer, UndershootLoopStopsAfterFiftyStepsAndATieGoesToTheLatest)
{
    // Level cabinets that all miss the audience: every actual undershoot is -0.5, so the smoothed
    // values never settle, each step lowers the undershoot by 0.3 x 0.5, and all tried pairs tie.
    const auto params = paramsFor(4, true, 1.5);
    const auto optimizer = optimizerFor(straightCluster(4), evenTarget(rakedFloor()), params);
    optimizer->runOptimization();
    ASSERT_EQ(optimizer->getResult().getState(), success);
    // Compared exactly, since this value is the fixed answer when no cabinet below the top reaches
    // the audience.
    EXPECT_EQ(optimizer->computeActualUndershoot(), -0.5);
    // Each of the fifty steps adds 0.3 x -0.5 = -0.15, giving -7.5. Between stays 4 - 1.5 + 7.5 =
    // 10, so the cap never applies, and the last pair wins the tie.
    EXPECT_NEAR(params->getUndershootCabinets(), -50 * 0.15, 1e-9) << "fifty steps, the last pair applied";
}

TEST(GeometricOptimizer, ActualUndershootWithoutKeelOrReach)
{
    RakedRun fresh(4);
    // Before any run there is no array keel, and the answer is NaN.
    EXPECT_TRUE(std::isnan(fresh.optimizer->computeActualUndershoot())) << "no array keel yet";

    // Only the top cabinet, pitched down 10 degrees, reaches the short far stretch; the ones below
    // turn further down and land short of it.
    const auto areas = audience({ audiencePiece(1, { 54.0, 0.0 }, { 60.0, 0.0 }) });
    const auto target = targetOn(areas, { { 54.0, 0.0, 90.0 }, { 57.0, 0.0, 90.0 }, { 60.0, 0.0, 90.0 } });
    const auto optimizer = optimizerFor(straightCluster(4, 10.0), target, paramsFor(4, true, 1.5));
    optimizer->runOptimization();
    const auto keel = optimizer->getArrayKeel();
    ASSERT_NE(keel, nullptr);
    // These assertions fix the geometry first, so the -0.5 below follows from only the top cabinet
    // reaching the audience.
    ASSERT_TRUE(areas->getSegments()->findIntersection(keel->getSpeakerRay(0).getDirection(),
                                                       keel->getSpeakerRay(0).getOrigin()));
    for (std::size_t i = 1; i < keel->getSpeakerCount(); ++i)
        ASSERT_FALSE(areas->getSegments()->findIntersection(keel->getSpeakerRay(i).getDirection(),
                                                            keel->getSpeakerRay(i).getOrigin()))
            << "cabinet " << i;
    EXPECT_EQ(optimizer->computeActualUndershoot(), -0.5);
}

TEST(GeometricOptimizer, PassesThatCannotFinishEndInStateZeroWithoutThrowing)
{
    {
        // A grid and no loudspeaker.
        auto cluster = model::LoudspeakerCluster::create();
        cluster->addChild(testing::topGrid());
        const auto optimizer = optimizerFor(cluster, evenTarget(rakedFloor()), paramsFor(4, false, 0.5));
        EXPECT_NO_THROW(optimizer->runOptimization());
        EXPECT_EQ(optimizer->getResult().getState(), notRun);
    }
    {
        // The top cabinet allows no splay at all: no joint has a candidate.
        auto cluster = model::LoudspeakerCluster::create();
        cluster->setLocation({ 0.0, 0.0, clusterHeight });
        // Built from the builder without any splay() call, unlike hungCabinet, so it has no splay
        // table.
        auto bare = testing::ComponentBuilder(hardware::ComponentType::linearray, "LX")
                        .box({ -0.3, -0.3, -0.5 }, { 0.3, 0.3, 0 })
                        .boxCorners()
                        .build<hardware::LoudspeakerImpl>();
        bare->setPivot({ frontEdge, 0.0, 0.0 });
        cluster->addChild(bare);
        for (int i = 0; i < 3; ++i)
            cluster->addChild(hungCabinet("0", -hangStep));
        const auto optimizer = optimizerFor(cluster, evenTarget(rakedFloor()), paramsFor(4, false, 0.5));
        EXPECT_NO_THROW(optimizer->runOptimization());
        EXPECT_EQ(optimizer->getResult().getState(), notRun);
        // A stopped pass also leaves no cabinets in the result.
        EXPECT_TRUE(optimizer->getResult().getCabinets().empty());
    }
}

TEST(GeometricOptimizer, TwelveCabinetsUnderAGridBothPassesReachTheAudience)
{
    // Builds a fresh run on each call, so calling it twice repeats both passes from scratch and
    // shows the results do not depend on earlier state.
    const auto runBoth = [] {
        RakedRun run(12);
        run.optimizer->runOptimization();
        const AutoSplayResult first = run.optimizer->getResult();
        // A level deviation along the floor: 5 dB short near the back, on target at the front.
        run.optimizer->setSplDeviation(CurveAlongS({ { 0.0, 0.0, {} }, { 36.2, -5.0, {} } }));
        run.optimizer->runOptimization();
        return std::make_pair(first, run.optimizer->getResult());
    };
    const auto [first, second] = runBoth();
    const std::vector<std::string> names = sortedNames(hardPinTable());
    // Pointers keep the results from being copied into the initializer list.
    for (const AutoSplayResult* result : { &first, &second })
    {
        ASSERT_EQ(result->getState(), success);
        const auto cabinets = result->getCabinets();
        ASSERT_EQ(cabinets.size(), 12u);
        // The top cabinet has no joint above it, so its splay name is empty.
        EXPECT_EQ(cabinets[0].splay, "");
        for (std::size_t i = 1; i < cabinets.size(); ++i)
        {
            const int64_t position = positionOf(names, cabinets[i].splay);
            // positionOf returns names.size() for a name missing from the table.
            ASSERT_LT(position, static_cast<int64_t>(names.size())) << "cabinet " << i << " '" << cabinets[i].splay << "'";
            if (i >= 2)
            {
                const int64_t step = position - positionOf(names, cabinets[i - 1].splay);
                // Adjacent splays may move up to three table positions wider or two narrower.
                EXPECT_LE(step, 3) << "cabinet " << i;
                EXPECT_GE(step, -2) << "cabinet " << i;
            }
        }
        // At the audience's start within the loop's tolerance of 0.02 cabinet, a few centimetres
        // along this floor.
        EXPECT_GT(result->getBottomOfCoverageS(), -0.1) << "the bottom of coverage lies on the audience";
        // The largest s on the raked floor: hypot(35, 3.5), about 35.17.
        EXPECT_LE(result->getBottomOfCoverageS(), std::hypot(35.0, 3.5));
    }

    const auto [again, secondAgain] = runBoth();
    for (const auto& pair : { std::make_pair(&first, &again), std::make_pair(&second, &secondAgain) })
    {
        // Exact equality: repeated runs must give bit-for-bit the same pitch, bottom of coverage
        // and splays.
        EXPECT_EQ(pair.first->getPitch(), pair.second->getPitch());
        EXPECT_EQ(pair.first->getBottomOfCoverageS(), pair.second->getBottomOfCoverageS());
        const auto a = pair.first->getCabinets();
        const auto b = pair.second->getCabinets();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i].splay, b[i].splay) << "cabinet " << i;
    }
}

} // namespace
} // namespace velmora::optimization
