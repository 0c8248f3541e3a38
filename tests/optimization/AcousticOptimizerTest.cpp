/*
 * Tests AcousticOptimizer against an analytic field. It applies a working result to a cluster and
 * an optional twin, saves and restores their prior state (also when a setter throws), builds
 * cabinet groups from a grouping, measures levels at probe points and runs the NFC search. The
 * fixture's optimiserOf adds the clusters to the shared field, builds the optimiser on the field's
 * probe, and sets ten floor probe points and a reference at s 24. The field's counters (calls,
 * askedIds, seenNFCs) show how many calculations ran and which corrections were tried. Tests
 * follow the order setParams, setTargetCurve, setWorkingResult, engageClusters, then computeNFCs
 * or restore.
 */
#include "AutoSplayArray.h"

#include "optimization/AcousticOptimizer.h"
#include "optimization/NFCGroup.h"
#include "optimization/NFCUtils.h"
#include "optimization/OptimizationParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::optimization {
namespace {

using testing::AnalyticField;
using testing::cabinetsOf;
using testing::makeAutoSplayArray;

// Radians per degree (pi / 180), used for the twin and cluster yaws given in degrees.
constexpr double degree = 0.017453292519943295;

// Parameters that set only the grouping: each entry counts consecutive cabinets, so { 2, 3 } gives
// groups of cabinets 0-1 and 2-4 (see GroupsTakeEachCabinetFollowedByItsTwin).
std::shared_ptr<OptimizationParams> grouped(std::vector<uint64_t> grouping)
{
    auto params = std::make_shared<OptimizationParams>();
    params->setGrouping(std::move(grouping));
    return params;
}

// One entry per cabinet: below the top one the angle step * index, every one the given nfc.
std::vector<CabinetConfig> configuration(std::size_t cabinets, double angleStep, double nfc)
{
    // For example, configuration(4, 0.02, -3.0) gives angles 0, 0.02, 0.04 and 0.06, each with nfc
    // -3.
    std::vector<CabinetConfig> result(cabinets);
    for (std::size_t j = 0; j < cabinets; ++j)
    {
        result[j].angle = j == 0 ? 0.0 : angleStep * static_cast<double>(j);
        result[j].nfc = nfc;
    }
    return result;
}

// A target of the same value everywhere along the line.
CurveAlongS flatTarget(double level)
{
    // Two points at s 0 and 100 span every probe point, which lie at s 20 to 29.
    return CurveAlongS({ { 0.0, level, {} }, { 100.0, level, {} } });
}

// Compares each axis to 1e-12 and names the axis in the failure message.
void expectOrientation(const Orientation& actual, const Orientation& expected, const std::string& what)
{
    EXPECT_NEAR(actual.roll, expected.roll, 1e-12) << what << " roll";
    EXPECT_NEAR(actual.pitch, expected.pitch, 1e-12) << what << " pitch";
    EXPECT_NEAR(actual.yaw, expected.yaw, 1e-12) << what << " yaw";
}

// NFC names as strings, such as "-2", in cabinet order, so whole clusters compare against a vector
// of names.
std::vector<std::string> correctionsOf(const model::LoudspeakerClusterImpl& cluster)
{
    std::vector<std::string> names;
    for (const auto& speaker : cabinetsOf(cluster))
        names.push_back(NFCUtils::getCurrentNFC(speaker));
    return names;
}

class AcousticOptimizerTest : public ::testing::Test
{
protected:
    // Every test builds auto-splay cabinets, so a failed load stops the test here.
    void SetUp() override { ASSERT_TRUE(testing::loadAutoSplayFiles()); }

    // An optimiser of the cluster (and twin) with the field as its probe, ready for a search.
    std::unique_ptr<AcousticOptimizer> optimiserOf(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                                                   const std::shared_ptr<model::LoudspeakerClusterImpl>& twin = nullptr)
    {
        // The clusters join the field before the optimiser is built, so its probe can compute
        // their levels.
        field.add(cluster);
        if (twin)
            field.add(twin);
        auto optimiser = std::make_unique<AcousticOptimizer>(field.probe(), cluster, twin);
        // Ten floor points from 20 m out; the search tests read them as s 20 to 29.
        optimiser->setProbePoints(testing::floorPoints(10, 20.0));
        optimiser->setReferenceS(24.0);
        return optimiser;
    }

    // Shared by every optimiser a test makes; the search tests read its counters and seen
    // corrections after a search.
    AnalyticField field;
};

TEST_F(AcousticOptimizerTest, AWorkingResultOneEntryShortChangesNothing)
{
    const auto cluster = makeAutoSplayArray(5);
    const auto optimiser = optimiserOf(cluster);
    optimiser->setWorkingResult(configuration(5, 0.01, -2.0), 0.1);
    // Four entries for five cabinets: this result is ignored, so engaging applies the first one
    // (cabinet 4 pitch 0.01 * 4 = 0.04, nfc -2).
    optimiser->setWorkingResult(configuration(4, 0.05, -6.0), 0.3);
    optimiser->engageClusters();

    EXPECT_NEAR(cluster->getOrientation().pitch, 0.1, 1e-12);
    EXPECT_NEAR(cabinetsOf(*cluster)[4]->getOrientation().pitch, 0.04, 1e-12);
    EXPECT_EQ(correctionsOf(*cluster), std::vector<std::string>(5, "-2"));
}

TEST_F(AcousticOptimizerTest, EngagingAppliesPitchAnglesAndCorrectionsButNotToTheTopCabinet)
{
    const auto cluster = makeAutoSplayArray(4);
    // Roll, pitch and yaw that engaging must leave alone, since the top cabinet takes no entry.
    cabinetsOf(*cluster)[0]->setOrientation(Orientation(0.01, 0.02, 0.03));
    const auto optimiser = optimiserOf(cluster);
    optimiser->setWorkingResult(configuration(4, 0.02, -3.0), -0.2);
    optimiser->engageClusters();

    EXPECT_TRUE(optimiser->isEngaged());
    // The cluster started at zero roll and yaw, so only the working pitch -0.2 shows.
    expectOrientation(cluster->getOrientation(), Orientation(0.0, -0.2, 0.0), "cluster");
    expectOrientation(cabinetsOf(*cluster)[0]->getOrientation(), Orientation(0.01, 0.02, 0.03), "top cabinet");
    // Cabinet j gets pitch 0.02 * j with zero roll and yaw.
    for (std::size_t j = 1; j < 4; ++j)
        expectOrientation(cabinetsOf(*cluster)[j]->getOrientation(), Orientation(0.0, 0.02 * j, 0.0),
                          "cabinet " + std::to_string(j));
    EXPECT_EQ(correctionsOf(*cluster), std::vector<std::string>(4, "-3"));
}

TEST_F(AcousticOptimizerTest, ASecondEngagementKeepsTheSavedState)
{
    const auto cluster = makeAutoSplayArray(3);
    cluster->setOrientation(Orientation(0.0, 0.05, 0.4));
    NFCUtils::setNFC(cabinetsOf(*cluster)[1], -2.0);
    const auto optimiser = optimiserOf(cluster);
    // The first engagement saves the state; the second must not overwrite it with the first
    // engagement's values.
    optimiser->setWorkingResult(configuration(3, 0.03, -5.0), -0.1);
    optimiser->engageClusters();
    optimiser->setWorkingResult(configuration(3, 0.06, -7.0), -0.3);
    optimiser->engageClusters();

    const auto saved = optimiser->getSavedCabinets();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].uid, cabinetsOf(*cluster)[0]->getUid());
    // Cabinet 0 never had a correction set, so its saved nfc is 0; cabinet 1 keeps the -2 set
    // before engaging.
    EXPECT_EQ(saved[0].nfc, 0.0);
    EXPECT_EQ(saved[1].nfc, -2.0);
    EXPECT_EQ(saved[2].splay, cabinetsOf(*cluster)[2]->getSplayAngle());
    expectOrientation(optimiser->getSavedOrientation(), Orientation(0.0, 0.05, 0.4), "saved");
    EXPECT_NEAR(cluster->getOrientation().pitch, -0.3, 1e-12);
    EXPECT_EQ(correctionsOf(*cluster), std::vector<std::string>(3, "-7"));
}

TEST_F(AcousticOptimizerTest, RestorePutsBackWhatEngagingChangedOnBothClusters)
{
    const auto cluster = makeAutoSplayArray(4);
    const auto twin = makeAutoSplayArray(4);
    const Orientation clusterBefore(0.02, 0.1, 30.0 * degree);
    const Orientation twinBefore(0.02, 0.1, -30.0 * degree);
    cluster->setOrientation(clusterBefore);
    twin->setOrientation(twinBefore);
    std::vector<Orientation> cabinetsBefore;
    for (std::size_t j = 0; j < 4; ++j)
    {
        cabinetsBefore.emplace_back(0.01 * j, -0.02 * j, 0.005 * j);
        cabinetsOf(*cluster)[j]->setOrientation(cabinetsBefore[j]);
        cabinetsOf(*twin)[j]->setOrientation(cabinetsBefore[j]);
    }
    NFCUtils::setNFC(cabinetsOf(*cluster)[0], -2.0);
    NFCUtils::setNFC(cabinetsOf(*twin)[3], -4.0);
    const auto clusterNFCs = correctionsOf(*cluster);
    const auto twinNFCs = correctionsOf(*twin);

    const auto optimiser = optimiserOf(cluster, twin);
    optimiser->setWorkingResult(configuration(4, 0.04, -1.0), -0.2);
    optimiser->engageClusters();
    // The twin turns with its own yaw.
    expectOrientation(twin->getOrientation(), Orientation(0.02, -0.2, -30.0 * degree), "engaged twin");
    expectOrientation(cluster->getOrientation(), Orientation(0.02, -0.2, 30.0 * degree), "engaged cluster");
    EXPECT_EQ(correctionsOf(*twin), std::vector<std::string>(4, "-1"));

    optimiser->restore();
    EXPECT_FALSE(optimiser->isEngaged());
    expectOrientation(cluster->getOrientation(), clusterBefore, "cluster");
    expectOrientation(twin->getOrientation(), twinBefore, "twin");
    for (std::size_t j = 0; j < 4; ++j)
    {
        expectOrientation(cabinetsOf(*cluster)[j]->getOrientation(), cabinetsBefore[j], "cabinet " + std::to_string(j));
        expectOrientation(cabinetsOf(*twin)[j]->getOrientation(), cabinetsBefore[j], "twin cabinet " + std::to_string(j));
    }
    EXPECT_EQ(correctionsOf(*cluster), clusterNFCs);
    EXPECT_EQ(correctionsOf(*twin), twinNFCs);
    // Restoring also clears the saved cabinets, so a later engagement saves afresh.
    EXPECT_TRUE(optimiser->getSavedCabinets().empty());
}

// A cluster that refuses one setter when told to: being turned back to a given pitch, or laying
// its cabinets out again.
class RefusingCluster : public model::LoudspeakerClusterImpl
{
public:
    // The base runs first, so the turn takes effect before the throw. The refusal is reset before
    // throwing, so it fires once and a cleared value shows the setter was reached. The pitch is
    // compared exactly, so it fires only when the restored pitch equals the saved value.
    void onPlacementChange() override
    {
        model::LoudspeakerClusterImpl::onPlacementChange();
        if (refuseTurningTo && getOrientation().pitch == *refuseTurningTo)
        {
            refuseTurningTo.reset();
            throw std::runtime_error("the cluster will not turn back");
        }
    }

    // The check comes before the base call, so a refused layout lays nothing out; the flag clears
    // so it fires once.
    void syncNeighborTransforms() override
    {
        if (refuseLayout)
        {
            refuseLayout = false;
            throw std::runtime_error("the cabinets will not be laid out");
        }
        model::LoudspeakerClusterImpl::syncNeighborTransforms();
    }

    // Pitch that onPlacementChange refuses once; empty means no refusal.
    std::optional<double> refuseTurningTo;
    bool refuseLayout = false;
};

// Same layout as makeAutoSplayArray, but of the refusing type, so tests can arm a refusal.
std::shared_ptr<RefusingCluster> refusingArray(std::size_t cabinets)
{
    auto cluster = std::make_shared<RefusingCluster>();
    for (std::size_t i = 0; i < cabinets; ++i)
        cluster->addChild(testing::makeAutoSplayCabinet());
    return cluster;
}

// For each refusal, restore must throw that refusal's message, yet still leave both clusters
// disengaged and put back every cabinet orientation and correction and the twin's orientation.
TEST_F(AcousticOptimizerTest, ARestoreWhoseSetterThrowsPutsBackAllElseAndThenThrowsTheFirstFailure)
{
    enum class Refusal
    {
        clusterTurn,
        clusterLayout,
        twinTurn,
    };
    struct Case
    {
        const char* what;
        Refusal refusal;
        const char* message;
    };
    const Case cases[] = {
        { "the cluster will not turn back", Refusal::clusterTurn, "the cluster will not turn back" },
        { "the cluster will not lay its cabinets out", Refusal::clusterLayout, "the cabinets will not be laid out" },
        { "the twin will not turn back", Refusal::twinTurn, "the cluster will not turn back" },
    };
    for (const Case& c : cases)
    {
        const auto cluster = refusingArray(4);
        const auto twin = refusingArray(4);
        const Orientation before(0.0, 0.1, 0.0);
        cluster->setOrientation(before);
        twin->setOrientation(before);
        std::vector<Orientation> cabinetsBefore;
        for (std::size_t j = 0; j < 4; ++j)
        {
            cabinetsBefore.emplace_back(0.0, -0.02 * static_cast<double>(j), 0.0);
            cabinetsOf(*cluster)[j]->setOrientation(cabinetsBefore[j]);
            cabinetsOf(*twin)[j]->setOrientation(cabinetsBefore[j]);
        }
        NFCUtils::setNFC(cabinetsOf(*cluster)[1], -2.0);
        NFCUtils::setNFC(cabinetsOf(*twin)[2], -4.0);
        const auto clusterNFCs = correctionsOf(*cluster);
        const auto twinNFCs = correctionsOf(*twin);

        const auto optimiser = optimiserOf(cluster, twin);
        optimiser->setWorkingResult(configuration(4, 0.04, -1.0), -0.2);
        optimiser->engageClusters();
        // Armed only after engaging, so the engagement itself is not refused; restore sets pitch
        // 0.1, which matches before.pitch.
        if (c.refusal == Refusal::clusterTurn)
            cluster->refuseTurningTo = before.pitch;
        else if (c.refusal == Refusal::clusterLayout)
            cluster->refuseLayout = true;
        else
            twin->refuseTurningTo = before.pitch;

        try
        {
            optimiser->restore();
            ADD_FAILURE() << c.what << ": the refusal is reported";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_FALSE(optimiser->isEngaged()) << c.what;
        // Every armed refusal clears itself when it fires, so any flag still set means restore
        // never reached that setter.
        EXPECT_FALSE(cluster->refuseTurningTo || cluster->refuseLayout || twin->refuseTurningTo)
            << c.what << ": the refused setter was called";
        for (std::size_t j = 0; j < 4; ++j)
        {
            const std::string cabinet = std::string(c.what) + ": cabinet " + std::to_string(j);
            expectOrientation(cabinetsOf(*cluster)[j]->getOrientation(), cabinetsBefore[j], cabinet);
            expectOrientation(cabinetsOf(*twin)[j]->getOrientation(), cabinetsBefore[j], "twin " + cabinet);
        }
        EXPECT_EQ(correctionsOf(*cluster), clusterNFCs) << c.what;
        EXPECT_EQ(correctionsOf(*twin), twinNFCs) << c.what;
        expectOrientation(twin->getOrientation(), before, std::string(c.what) + ": twin");
        // The cluster's own orientation is checked only in the layout case.
        if (c.refusal == Refusal::clusterLayout)
            expectOrientation(cluster->getOrientation(), before, std::string(c.what) + ": cluster");
    }
}

TEST_F(AcousticOptimizerTest, EngagingTouchesOnlyCabinetsThatHaveAnEntry)
{
    const auto cluster = makeAutoSplayArray(5);
    const auto twin = makeAutoSplayArray(6);
    const auto extra = cabinetsOf(*twin)[5];
    extra->setOrientation(Orientation(0.0, 0.3, 0.0));
    NFCUtils::setNFC(extra, -8.0);
    const auto optimiser = optimiserOf(cluster, twin);
    // Five entries: the twin's sixth cabinet must keep pitch 0.3 and correction "-8".
    optimiser->setWorkingResult(configuration(5, 0.02, -1.0), 0.0);
    optimiser->engageClusters();
    EXPECT_NEAR(extra->getOrientation().pitch, 0.3, 1e-12);
    EXPECT_EQ(NFCUtils::getCurrentNFC(extra), "-8");

    // A cabinet taken away meanwhile: the next engagement and the restore pass it by.
    const auto removed = cabinetsOf(*cluster)[4];
    ASSERT_TRUE(cluster->removeChild(removed));
    optimiser->setWorkingResult(configuration(5, 0.05, -2.0), 0.0);
    optimiser->engageClusters();
    optimiser->restore();
    // The removed cabinet keeps the "-1" of the first engagement, since neither the second
    // engagement nor the restore touches it.
    EXPECT_EQ(NFCUtils::getCurrentNFC(removed), "-1");
    // The four remaining cabinets return to their correction "0" from before engaging.
    EXPECT_EQ(correctionsOf(*cluster), std::vector<std::string>(4, "0"));
}

TEST_F(AcousticOptimizerTest, GroupsTakeEachCabinetFollowedByItsTwin)
{
    const auto cluster = makeAutoSplayArray(5);
    const auto twin = makeAutoSplayArray(5);
    const auto optimiser = optimiserOf(cluster, twin);
    optimiser->setParams(grouped({ 2, 3 }));
    optimiser->setWorkingResult(configuration(5, 0.0, 0.0), 0.0);

    const auto groups = optimiser->buildGroups();
    ASSERT_EQ(groups.size(), 2u);
    const auto l = cabinetsOf(*cluster);
    const auto t = cabinetsOf(*twin);
    EXPECT_EQ(groups[0].cabinetIndices, (std::vector<uint64_t>{ 0, 1 }));
    // Speakers alternate cluster then twin for each cabinet index, while cabinetIndices lists each
    // index once.
    EXPECT_EQ(groups[0].speakers, (std::vector<std::shared_ptr<hardware::LoudspeakerImpl>>{ l[0], t[0], l[1], t[1] }));
    EXPECT_EQ(groups[1].cabinetIndices, (std::vector<uint64_t>{ 2, 3, 4 }));
    EXPECT_EQ(groups[1].speakers,
              (std::vector<std::shared_ptr<hardware::LoudspeakerImpl>>{ l[2], t[2], l[3], t[3], l[4], t[4] }));
}

TEST_F(AcousticOptimizerTest, GroupingsThatDoNotDescribeTheClusterReturnTheWorkingResult)
{
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    // Each grouping fails to sum to 5 cabinets: { 2, 2 } gives 4, { 6 } and { 2, 4 } give 6, and
    // {} is empty. { most, 6 }, { 6, most } and { most, most, 7 } reach 5 only by uint64
    // wraparound, as (2^64 - 1) + 6 = 2^64 + 5 wraps to 5, so a sum taken without overflow checks
    // would wrongly accept them.
    const std::vector<std::vector<uint64_t>> groupings = {
        { 2, 2 }, { 6 }, { 2, 4 }, { most, 6 }, { 6, most }, { most, most, 7 }, {},
    };
    const auto cluster = makeAutoSplayArray(5);
    const auto optimiser = optimiserOf(cluster);
    optimiser->setTargetCurve(flatTarget(-20.0));
    const auto working = configuration(5, 0.01, -3.0);
    optimiser->setWorkingResult(working, 0.0);
    optimiser->engageClusters();
    for (const auto& grouping : groupings)
    {
        optimiser->setParams(grouped(grouping));
        EXPECT_TRUE(optimiser->buildGroups().empty()) << ::testing::PrintToString(grouping);
        const auto result = optimiser->computeNFCs();
        ASSERT_EQ(result.size(), 5u);
        for (std::size_t j = 0; j < 5; ++j)
            EXPECT_EQ(result[j].nfc, -3.0) << ::testing::PrintToString(grouping);
    }
    // A rejected grouping returns the working result without any field calculation.
    EXPECT_EQ(field.calls, 0) << "no grouping may start a calculation";
}

TEST_F(AcousticOptimizerTest, WithoutEngagementOrParametersNothingIsSearched)
{
    const auto cluster = makeAutoSplayArray(3);
    const auto optimiser = optimiserOf(cluster);
    optimiser->setWorkingResult(configuration(3, 0.0, -2.0), 0.0);
    // Without parameters the result is empty, not the working result.
    EXPECT_TRUE(optimiser->computeNFCs().empty()) << "no parameters";
    optimiser->setParams(grouped({ 3 }));
    const auto result = optimiser->computeNFCs();
    ASSERT_EQ(result.size(), 3u) << "not engaged: the working result";
    EXPECT_EQ(result[2].nfc, -2.0);
    EXPECT_EQ(field.calls, 0);

    // A default-constructed optimiser has no probe or clusters: every call must return empty or do
    // nothing, without throwing.
    AcousticOptimizer empty;
    EXPECT_TRUE(empty.computeNFCs().empty());
    EXPECT_EQ(empty.runSPLComputation(true).size(), 0u);
    empty.engageClusters();
    empty.restore();
}

TEST_F(AcousticOptimizerTest, LevelsAreMeasuredWithTheOtherClustersThenTheClusterThenTheTwin)
{
    const auto cluster = makeAutoSplayArray(2);
    const auto twin = makeAutoSplayArray(2);
    const auto other = makeAutoSplayArray(1);
    field.add(other);
    const auto optimiser = optimiserOf(cluster, twin);
    optimiser->setOtherClusterIds({ other->getUid() });

    // true includes the clusters named by setOtherClusterIds; false measures only the cluster and
    // its twin.
    const auto all = optimiser->runSPLComputation(true);
    const auto own = optimiser->runSPLComputation(false);
    ASSERT_EQ(field.askedIds.size(), 2u);
    // Other clusters come first, then the cluster, then the twin.
    EXPECT_EQ(field.askedIds[0], (std::vector<uint64_t>{ other->getUid(), cluster->getUid(), twin->getUid() }));
    EXPECT_EQ(field.askedIds[1], (std::vector<uint64_t>{ cluster->getUid(), twin->getUid() }));
    ASSERT_EQ(all.size(), 10u);
    const auto samples = own.getSamples();
    // Samples run from far to near, so the front is the probe point 29 m out, matched against the
    // field's level at (29, 0, 0).
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        EXPECT_GT(samples[i].s, samples[i + 1].s) << "decreasing s";
    EXPECT_NEAR(samples.front().value, field.levelAt({ cluster->getUid(), twin->getUid() }, { 29.0, 0.0, 0.0 }), 1e-9);
    // Adding the other cluster's output raises the level at the far point.
    EXPECT_GT(all.getIdx(0).value, samples.front().value);
}

TEST_F(AcousticOptimizerTest, AProbeWithoutAnswerLeavesNoOldLevelsAndNaNCorrections)
{
    const auto cluster = makeAutoSplayArray(4);
    const auto optimiser = optimiserOf(cluster);
    optimiser->setParams(grouped({ 2, 2 }));
    optimiser->setTargetCurve(flatTarget(-3.0));
    optimiser->setWorkingResult(configuration(4, 0.0, 0.0), 0.0);
    optimiser->engageClusters();
    // Guards that the field answers before silencing it, so the NaNs below come from silence
    // alone.
    ASSERT_FALSE(std::isnan(optimiser->runSPLComputation(true).getIdx(0).value));

    field.silent = true;
    for (const auto& sample : optimiser->runSPLComputation(true).getSamples())
        EXPECT_TRUE(std::isnan(sample.value)) << "s " << sample.s;
    const auto result = optimiser->computeNFCs();
    ASSERT_EQ(result.size(), 4u);
    for (const auto& cabinet : result)
        EXPECT_TRUE(std::isnan(cabinet.nfc));
}

// The search, on the analytic field: 5 cabinets, probe points 20 to 29 m away, the reference at 24 m.
class NFCSearchTest : public AcousticOptimizerTest
{
protected:
    std::vector<CabinetConfig> search(std::vector<uint64_t> grouping, double target)
    {
        // A fresh 5-cabinet cluster, grouping and flat target each call, starting from nfc 0 at
        // pitch 0.
        cluster = makeAutoSplayArray(5);
        optimiser = optimiserOf(cluster);
        optimiser->setParams(grouped(std::move(grouping)));
        optimiser->setTargetCurve(flatTarget(target));
        optimiser->setWorkingResult(configuration(5, 0.0, 0.0), 0.0);
        optimiser->engageClusters();
        return optimiser->computeNFCs();
    }

    // Dereferences the min/max, so a search must have sent the field at least one correction.
    double lowestSeen() const { return *std::min_element(field.seenNFCs.begin(), field.seenNFCs.end()); }
    double highestSeen() const { return *std::max_element(field.seenNFCs.begin(), field.seenNFCs.end()); }

    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    std::unique_ptr<AcousticOptimizer> optimiser;
};

TEST_F(NFCSearchTest, FromZeroTheSearchGoesDownAndStopsAtMinusTen)
{
    // A target 40 below is out of reach: the search keeps going down and is clamped at -10, never
    // trying lower.
    const auto result = search({ 5 }, -40.0);
    for (const auto& cabinet : result)
        EXPECT_EQ(cabinet.nfc, -10.0);
    EXPECT_EQ(lowestSeen(), -10.0);
    EXPECT_EQ(correctionsOf(*cluster), std::vector<std::string>(5, "-10"));
}

TEST_F(NFCSearchTest, AGroupAtZeroIsNeverRaised)
{
    const auto result = search({ 5 }, 5.0);
    for (const auto& cabinet : result)
        EXPECT_EQ(cabinet.nfc, 0.0);
    // Raising from 0 is refused: apart from the baseline at 0, only the sensitivity probe at -1 is
    // tried.
    EXPECT_EQ(lowestSeen(), -1.0) << "only the sensitivity probe";
    EXPECT_EQ(highestSeen(), 0.0);
    EXPECT_EQ(field.calls, 2) << "the baseline and one probe: no round was applied";
}

TEST_F(NFCSearchTest, AGroupAtMinusTenIsOnlyRaised)
{
    // Deeper steps act more than the probe step predicts: -10 overshoots and the next round turns back up.
    field.nfcEffect = [](double nfc) { return nfc >= -1.0 ? nfc : -1.0 + 3.0 * (nfc + 1.0); };
    const auto result = search({ 5 }, -20.0);
    EXPECT_EQ(result[0].nfc, -10.0);
    EXPECT_EQ(lowestSeen(), -10.0);
    const auto firstAtFloor = std::find(field.seenNFCs.begin(), field.seenNFCs.end(), -10.0);
    ASSERT_NE(firstAtFloor, field.seenNFCs.end());
    // After first reaching -10, a later round tries a value above it.
    EXPECT_GT(*std::max_element(firstAtFloor, field.seenNFCs.end()), -10.0) << "the round from -10 went up";
}

TEST_F(NFCSearchTest, AnInsensitiveGroupStaysAtZero)
{
    // One cabinet of five carries about a fifth of the power: about 0.2 dB per step.
    const auto result = search({ 1, 4 }, -40.0);
    // Cabinet 0 alone moves the level too little to be worth a step, so it stays at 0.
    EXPECT_EQ(result[0].nfc, 0.0);
    for (std::size_t j = 1; j < 5; ++j)
        EXPECT_EQ(result[j].nfc, -10.0) << j;
    EXPECT_EQ(NFCUtils::getCurrentNFC(cabinetsOf(*cluster)[0]), "0");
}

TEST_F(NFCSearchTest, AFirstRoundThatWorsensTheErrorReturnsZerosWhileTheLoudspeakersCarryIt)
{
    // The probe at -1 gives -1, predicting a slope of 1, but larger steps grow with the square and
    // overshoot.
    field.nfcEffect = [](double nfc) { return -nfc * nfc; };
    const auto result = search({ 5 }, -6.0);
    for (const auto& cabinet : result)
        EXPECT_EQ(cabinet.nfc, 0.0);
    // Baseline, probe and one worsening round: the search stops there and returns zeros, but the
    // loudspeakers still carry the rejected round's correction.
    EXPECT_EQ(field.calls, 3);
    for (const auto& name : correctionsOf(*cluster))
        EXPECT_NE(name, "0");
}

TEST_F(NFCSearchTest, NoReferenceGivesNoSearchAndZeros)
{
    cluster = makeAutoSplayArray(5);
    optimiser = optimiserOf(cluster);
    // Without a reference the error cannot be taken, so the working -4 gives way to zeros after
    // baseline and probe.
    optimiser->setReferenceS(std::numeric_limits<double>::quiet_NaN());
    optimiser->setParams(grouped({ 5 }));
    optimiser->setTargetCurve(flatTarget(-20.0));
    optimiser->setWorkingResult(configuration(5, 0.0, -4.0), 0.0);
    optimiser->engageClusters();
    const auto result = optimiser->computeNFCs();
    for (const auto& cabinet : result)
        EXPECT_EQ(cabinet.nfc, 0.0);
    EXPECT_EQ(field.calls, 2);
}

TEST_F(NFCSearchTest, TheErrorIsTakenWhereTheTargetIsDefined)
{
    // The probe points lie at s 20 to 29. A target over part of them is searched for over that
    // part; one that covers none of them (or no reference) leaves nothing to search.
    struct Case
    {
        const char* what;
        CurveAlongS target;
        double expectedNfc;
        bool searched;
    };
    const Case cases[] = {
        { "every point", CurveAlongS({ { 0.0, -40.0, {} }, { 100.0, -40.0, {} } }), -10.0, true },
        { "points 22 to 27 only", CurveAlongS({ { 22.0, -40.0, {} }, { 27.0, -40.0, {} } }), -10.0, true },
        { "the last point only", CurveAlongS({ { 29.0, -40.0, {} }, { 35.0, -40.0, {} } }), -10.0, true },
        { "no point", CurveAlongS({ { 40.0, -40.0, {} }, { 50.0, -40.0, {} } }), 0.0, false },
    };
    for (const Case& c : cases)
    {
        field.calls = 0;
        cluster = makeAutoSplayArray(5);
        optimiser = optimiserOf(cluster);
        optimiser->setParams(grouped({ 5 }));
        optimiser->setTargetCurve(c.target);
        optimiser->setWorkingResult(configuration(5, 0.0, 0.0), 0.0);
        optimiser->engageClusters();
        const auto result = optimiser->computeNFCs();
        ASSERT_EQ(result.size(), 5u) << c.what;
        for (const auto& cabinet : result)
            EXPECT_EQ(cabinet.nfc, c.expectedNfc) << c.what;
        if (c.searched)
            EXPECT_GT(field.calls, 2) << c.what << ": at least one round applied";
        else
            EXPECT_EQ(field.calls, 2) << c.what << ": the baseline and one probe only";
    }
}

TEST_F(NFCSearchTest, SearchRoundsAreBounded)
{
    // Measured levels that never reward a round nor punish it: the search swings between 0 and -3
    // with an unchanged error for ever unless the rounds are bounded.
    const auto single = makeAutoSplayArray(1);
    const auto bounded = optimiserOf(single);
    std::vector<AutoSplayFieldpoint> points = testing::floorPoints(2, 10.0);
    // Both points lie 10 m from the single cabinet, so they get one level.
    points[1].position = { -10.0, 0.0, 0.0 }; // as far as the first: one level for both
    bounded->setProbePoints(points);
    bounded->setReferenceS(10.0);
    // Effect 2 per step except at -3, where it jumps to -14.
    field.nfcEffect = [](double nfc) { return nfc == -3.0 ? -14.0 : 2.0 * nfc; };
    bounded->setParams(grouped({ 1 }));
    bounded->setTargetCurve(flatTarget(-7.0));
    bounded->setWorkingResult(configuration(1, 0.0, 0.0), 0.0);
    bounded->engageClusters();
    const auto result = bounded->computeNFCs();
    // Baseline and probe plus exactly maxNfcIterations rounds.
    EXPECT_EQ(field.calls, 2 + AcousticOptimizer::maxNfcIterations);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].nfc, 0.0);
}

} // namespace
} // namespace velmora::optimization
