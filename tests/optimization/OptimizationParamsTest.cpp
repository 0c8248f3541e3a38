/*
 * Tests OptimizationParams sample arithmetic and its copy rules, with AutoSplayResult defaults and
 * copies alongside. The total is 30 samples per cabinet, top samples are the overshoot in cabinets
 * times 30 rounded halves away from zero, and the remaining count is total minus top minus
 * undershoot. The tests also cover non-finite undershoot being ignored and setCabinetCount
 * resetting the undershoot. Self-assignment of the three record types throws
 * std::invalid_argument, and copies in opposite directions from two threads finish.
 */
#include "optimization/AutoSplayResult.h"
#include "optimization/OptimizationParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace velmora::optimization {
namespace {

TEST(OptimizationParams, TopSamplesRoundHalvesAwayFromZero)
{
    struct Case
    {
        double overshoot;
        int64_t topSamples;
    };
    // 0.51 cabinets is 15.3 samples, rounded to 15. 0.55 is 16.5, rounded up to 17.
    for (const Case c : { Case{ 0.5, 15 }, Case{ 0.51, 15 }, Case{ 0.55, 17 } })
    {
        OptimizationParams params;
        params.setTopConstraint(false, c.overshoot);
        params.setCabinetCount(8);
        EXPECT_EQ(params.getTopSamples(), c.topSamples) << c.overshoot;
        EXPECT_EQ(params.getTotalSamples(), 240);
        // Eight cabinets give 240 samples in all.
        EXPECT_EQ(params.getRemainingSamples(), 240 - c.topSamples) << c.overshoot;
    }
}

TEST(OptimizationParams, NegativeUndershootCountsBelowZero)
{
    OptimizationParams params;
    params.setCabinetCount(5);
    // A negative undershoot adds samples: 150 - 15 - (-15) = 150 remain.
    params.setUndershoot(-0.5);
    EXPECT_EQ(params.getUndershootSamples(), -15);
    EXPECT_EQ(params.getTopSamples(), 15);
    EXPECT_EQ(params.getRemainingSamples(), 150);
    EXPECT_DOUBLE_EQ(params.getUndershootCabinets(), -0.5);
}

TEST(OptimizationParams, NonFiniteUndershootChangesNothing)
{
    OptimizationParams params;
    params.setCabinetCount(4);
    params.setUndershoot(1.0);
    for (const double bad : { std::nan(""), std::numeric_limits<double>::infinity() })
    {
        // NaN and infinity are ignored, so the earlier 1.0 cabinet (30 samples) stays and 120 - 15
        // - 30 = 75 remain.
        params.setUndershoot(bad);
        EXPECT_DOUBLE_EQ(params.getUndershootCabinets(), 1.0);
        EXPECT_EQ(params.getUndershootSamples(), 30);
        EXPECT_EQ(params.getRemainingSamples(), 120 - 15 - 30);
    }
}

TEST(OptimizationParams, OvershootLargerThanTheClusterLeavesANegativeRemainder)
{
    OptimizationParams params;
    params.setTopConstraint(false, 10.0);
    params.setCabinetCount(3);
    // Ten cabinets of overshoot are 300 samples, leaving 90 - 300 = -210, which is not clamped.
    EXPECT_EQ(params.getRemainingSamples(), 90 - 300);
}

TEST(OptimizationParams, SetCabinetCountResetsTheUndershoot)
{
    OptimizationParams params;
    params.setCabinetCount(5);
    params.setUndershoot(2.0);
    // The undershoot of 2 is cleared, so only the 15 default top samples are subtracted from 180.
    params.setCabinetCount(6);
    EXPECT_EQ(params.getUndershootCabinets(), 0.0);
    EXPECT_EQ(params.getRemainingSamples(), 180 - 15);
}

TEST(OptimizationParams, ACopiedDefaultKeepsEveryValue)
{
    const OptimizationParams original;
    const OptimizationParams copy(original);
    const TuningParams tuning = copy.getTuningParams();
    // The expected defaults are those of a default-constructed set carried through a copy.
    EXPECT_EQ(tuning.userCoefficient, 1.0);
    EXPECT_EQ(tuning.splayWindowNearDown, -2);
    EXPECT_EQ(tuning.initialAimPointCount, 60);
    EXPECT_TRUE(tuning.findMirrorTwin);
    EXPECT_EQ(tuning.maxTargetTilt, 3.0);
    EXPECT_EQ(copy.getTopOvershootCabinets(), 0.5);
    EXPECT_FALSE(copy.getLockTop());
    EXPECT_EQ(copy.getCabinetCount(), 0u);
    EXPECT_TRUE(copy.getGrouping().empty());
}

TEST(OptimizationParams, CopyCarriesConstraintsAndCounts)
{
    OptimizationParams original;
    // Overshoot 1.5 is 45 top samples once 6 cabinets (180 samples) are set, leaving 135.
    original.setTopConstraint(true, 1.5);
    original.setGrouping({ 2, 3 });
    original.setCabinetCount(6);
    OptimizationParams assigned;
    assigned = original;
    EXPECT_TRUE(assigned.getLockTop());
    EXPECT_EQ(assigned.getTopSamples(), 45);
    EXPECT_EQ(assigned.getRemainingSamples(), 135);
    EXPECT_EQ(assigned.getGrouping(), (std::vector<uint64_t>{ 2, 3 }));
}

TEST(Records, CopyingOntoItselfThrows)
{
    OptimizationParams params;
    TuningParams tuning;
    AutoSplayResult result;
    const auto& sameParams = params;
    const auto& sameTuning = tuning;
    const auto& sameResult = result;
    // Fails if no exception is thrown, and otherwise checks the exception's message.
    const auto expectSelfCopyThrows = [](auto&& assign, const char* what) {
        try
        {
            assign();
            ADD_FAILURE() << what << ": no exception";
        }
        catch (const std::invalid_argument& e)
        {
            // All three types are expected to report the same message.
            EXPECT_STREQ(e.what(), "ScopedLockPair cctor") << what;
        }
    };
    expectSelfCopyThrows([&] { params = sameParams; }, "OptimizationParams");
    expectSelfCopyThrows([&] { tuning = sameTuning; }, "TuningParams");
    expectSelfCopyThrows([&] { result = sameResult; }, "AutoSplayResult");
}

TEST(AutoSplayResult, DefaultHasNotRunAndCopiesEveryField)
{
    const AutoSplayResult fresh;
    EXPECT_EQ(fresh.getState(), notRun);
    EXPECT_EQ(fresh.getClusterUid(), 0u);
    EXPECT_EQ(fresh.getPitch(), 0.0);
    EXPECT_TRUE(fresh.getCabinets().empty());

    AutoSplayResult result;
    result.setState(success);
    result.setClusterUid(42);
    result.setPitch(-0.1);
    // Each entry's fields are expected to come back unchanged through the copy below.
    result.setCabinets({ { 7, "", 0.0, 0.0 }, { 8, "2.5", 0.04, -3.0 } });
    result.setBottomOfCoverageS(31.5);
    const AutoSplayResult copy(result);
    EXPECT_EQ(copy.getState(), success);
    EXPECT_EQ(copy.getClusterUid(), 42u);
    EXPECT_EQ(copy.getPitch(), -0.1);
    ASSERT_EQ(copy.getCabinets().size(), 2u);
    EXPECT_EQ(copy.getCabinets()[1].splay, "2.5");
    EXPECT_EQ(copy.getCabinets()[1].nfc, -3.0);
    EXPECT_EQ(copy.getBottomOfCoverageS(), 31.5);
}

// Two threads copying two parameter sets onto each other in opposite directions: the locks are
// taken together, so neither waits for the other forever.
TEST(OptimizationParams, OppositeCopiesFromTwoThreadsDoNotDeadlock)
{
    OptimizationParams a;
    OptimizationParams b;
    a.setCabinetCount(4);
    b.setCabinetCount(9);
    // 2000 assignments per thread keep the two copy directions overlapping.
    const auto copyMany = [](OptimizationParams& to, const OptimizationParams& from) {
        for (int i = 0; i < 2000; ++i)
            to = from;
    };
    std::thread first(copyMany, std::ref(a), std::cref(b));
    std::thread second(copyMany, std::ref(b), std::cref(a));
    first.join();
    second.join();
    // Each copy makes the target equal its source, so whichever copy ran last leaves the counts
    // equal.
    EXPECT_EQ(a.getCabinetCount(), b.getCabinetCount());
}

} // namespace
} // namespace velmora::optimization
