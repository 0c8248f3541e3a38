/*
 * Tests the engine's measurement API: creation and default state, specs, listing by type, removal,
 * group membership, and the straight-line check that line measurements apply to field sets. They
 * also check that Calculate with nothing to compute sends no events. Most tests use the
 * CalculationTest fixture's engine and event log; the last builds a bare engine with no model.
 * Unknown uids are expected to read as zero values and to have their changes refused or ignored,
 * never to create a measurement.
 */
#include "CalculationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::testing {
namespace {

using Measurements = CalculationTest;

TEST_F(Measurements, NewMeasurementHasItsTypeTheZeroSpecNoMembersAndIsIdle)
{
    // A plain number cast to the enum checks that the type is stored exactly as given, with no
    // validation against known values.
    const uint64_t id = engine->CreateMeasurement(static_cast<MeasurementType>(7));
    EXPECT_TRUE(engine->HasMeasurement(id));
    EXPECT_EQ(engine->GetMeasurementType(id), static_cast<MeasurementType>(7)) << "any type is stored as given";
    const MeasurementSpec spec = engine->GetMeasurementSpec(id);
    EXPECT_EQ(spec.delay, 0.0);
    EXPECT_EQ(spec.referenceUid, 0u);
    EXPECT_TRUE(spec.ignoreMuteIds.empty());
    EXPECT_TRUE(engine->GetMeasurementGroupList(id).empty());
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
}

TEST_F(Measurements, UnknownMeasurementReadsAsZeroAndIgnoresChanges)
{
    const uint64_t unknown = 987654321;
    // The spec is set before anything is read, so the HasMeasurement check below also proves that
    // setting a spec on an unknown uid does not create the measurement.
    engine->SetMeasurementSpec(unknown, { 1.5, 3, { 4 } });
    EXPECT_FALSE(engine->HasMeasurement(unknown));
    // An unknown uid reads back as Coverage, which is the default type.
    EXPECT_EQ(engine->GetMeasurementType(unknown), MeasurementType::Coverage);
    EXPECT_EQ(engine->GetMeasurementSpec(unknown).referenceUid, 0u);
    EXPECT_FALSE(engine->IsMeasurementBusy(unknown));
    EXPECT_TRUE(engine->GetMeasurementGroupList(unknown).empty());
    EXPECT_FALSE(engine->AddGroupsToMeasurement(unknown, {}));
    EXPECT_FALSE(engine->RemoveGroupsFromMeasurement(unknown, { 1 }));
}

TEST_F(Measurements, SpecIsStoredAndReadBack)
{
    const uint64_t id = engine->CreateMeasurement(MeasurementType::FrequencyResponse);
    engine->SetMeasurementSpec(id, { 0.25, 42, { 5, 6 } });
    const MeasurementSpec spec = engine->GetMeasurementSpec(id);
    EXPECT_EQ(spec.delay, 0.25);
    EXPECT_EQ(spec.referenceUid, 42u);
    EXPECT_EQ(spec.ignoreMuteIds, (std::vector<uint64_t>{ 5, 6 }));
}

TEST_F(Measurements, ListIsFilteredByTypeAndRemovalSkipsUnknownUids)
{
    const uint64_t a = engine->CreateMeasurement(MeasurementType::Coverage);
    const uint64_t b = engine->CreateMeasurement(MeasurementType::CoverageLine);
    const uint64_t c = engine->CreateMeasurement(MeasurementType::CoverageLine);

    // A null type pointer means no filter. Results are sorted because the test does not depend on
    // list order.
    auto all = engine->GetMeasurementsList(nullptr);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<uint64_t>{ a, b, c }));
    MeasurementType line = MeasurementType::CoverageLine;
    auto lines = engine->GetMeasurementsList(&line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<uint64_t>{ b, c }));

    // The unknown uid 123456789 is skipped, and b is still removed, leaving a and c.
    engine->RemoveMeasurements({ b, 123456789 });
    EXPECT_FALSE(engine->HasMeasurement(b));
    EXPECT_EQ(engine->GetMeasurementsList(nullptr).size(), 2u);
    engine->RemoveAllMeasurements();
    EXPECT_TRUE(engine->GetMeasurementsList(nullptr).empty());
}

TEST_F(Measurements, GroupsAreAddedOnlyWhenEveryUidIsAGroup)
{
    const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
    const uint64_t g1 = engine->CreateGroup();
    const uint64_t g2 = engine->CreateGroup();

    EXPECT_TRUE(engine->AddGroupsToMeasurement(id, {})) << "an empty list is accepted";
    // Adding is all-or-nothing: one non-group uid refuses the whole list, so g1 is not added
    // either.
    EXPECT_FALSE(engine->AddGroupsToMeasurement(id, { g1, 555555 })) << "555555 is no group";
    EXPECT_TRUE(engine->GetMeasurementGroupList(id).empty()) << "a refused list adds nothing";

    EXPECT_TRUE(engine->AddGroupsToMeasurement(id, { g1, g2 }));
    EXPECT_TRUE(engine->AddGroupsToMeasurement(id, { g1 })) << "already a member";
    auto members = engine->GetMeasurementGroupList(id);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<uint64_t>{ g1, g2 }));

    // Removal reports true once any listed uid was a member. {777777} removes nothing and returns
    // false; {g1, 777777} removes g1 and returns true.
    EXPECT_FALSE(engine->RemoveGroupsFromMeasurement(id, { 777777 })) << "nothing was a member";
    EXPECT_TRUE(engine->RemoveGroupsFromMeasurement(id, { g1, 777777 }));
    EXPECT_EQ(engine->GetMeasurementGroupList(id), (std::vector<uint64_t>{ g2 }));
}

TEST_F(Measurements, LineMeasurementTakesOnlyFieldSetsOnAStraightLineInPlan)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool accepted;
    };
    // A line needs at least two points. A y of 2.005 where the slope 1 predicts 2 stays within
    // tolerance. On a vertical run every slope is taken as 0. In the last case, (0,1) above (0,0)
    // gives slope 0, but (2,2) gives slope 1, so the points are refused.
    const Case cases[] = {
        { "one point", { { 0, 0 } }, false },
        { "two points", { { 0, 0 }, { 5, -3 } }, true },
        { "within the slope tolerance", { { 0, 0 }, { 1, 1 }, { 2, 2.005 }, { 3, 3 } }, true },
        { "off the line", { { 0, 0 }, { 1, 1.5 }, { 3, 3 } }, false },
        { "along the y axis (every slope counts as 0)", { { 2, 0 }, { 2, 1 }, { 2, 7 } }, true },
        { "along the x axis", { { 0, 0 }, { 1, 0 }, { 5, 0 } }, true },
        { "a middle point straight above the first counts as slope 0", { { 0, 0 }, { 0, 1 }, { 2, 2 } }, false },
    };
    for (const Case& c : cases)
    {
        const uint64_t line = engine->CreateMeasurement(MeasurementType::CoverageLine);
        const uint64_t group = addGroup({ addFieldSet(c.points) });
        EXPECT_EQ(engine->AddGroupsToMeasurement(line, { group }), c.accepted) << c.name;
        EXPECT_EQ(engine->GetMeasurementGroupList(line).size(), c.accepted ? 1u : 0u) << c.name;

        const uint64_t area = engine->CreateMeasurement(MeasurementType::Coverage);
        // The same group is always accepted by an area measurement, whatever its points.
        EXPECT_TRUE(engine->AddGroupsToMeasurement(area, { group })) << c.name << ": only line measurements check";
    }
}

TEST_F(Measurements, LineCheckLooksThroughNestedGroupsAndEndsOnAGroupThatHoldsItself)
{
    const uint64_t bent = addFieldSet({ { 0, 0 }, { 1, 1.5 }, { 3, 3 } });
    const uint64_t outer = engine->CreateGroup();
    // The outer group holds itself and a nested group with a bent field set. The check must
    // descend into the nested group to find the bent set and reject it, without looping on the
    // self-reference.
    engine->AddToGroup(outer, { outer, addGroup({ bent }) });
    const uint64_t line = engine->CreateMeasurement(MeasurementType::CoverageLine);
    EXPECT_FALSE(engine->AddGroupsToMeasurement(line, { outer }));

    const uint64_t selfOnly = engine->CreateGroup();
    // A group holding only itself contains no field sets, so there is nothing to reject.
    engine->AddToGroup(selfOnly, { selfOnly });
    EXPECT_TRUE(engine->AddGroupsToMeasurement(line, { selfOnly }));
}

TEST_F(Measurements, CalculateWithoutMeasurementsDoesNothing)
{
    // With no measurements created, no event is logged at all, not even a start.
    engine->Calculate(true, nullptr, nullptr);
    EXPECT_TRUE(log.events().empty());
}

TEST(MeasurementsWithoutModel, CalculateWithoutClustersOrAmpRacksReturnsAtOnceAndTellsNobody)
{
    // A fresh engine has no clusters or amp racks. Naming the measurement in both the start and
    // cancel lists still yields no events and leaves it idle.
    auto engine = std::make_shared<TAVOImpl>();
    EventLog log;
    engine->AddListener(&log);
    const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
    std::vector<uint64_t> both{ id };
    engine->Calculate(true, &both, &both);
    engine->Calculate(true, nullptr, nullptr);
    EXPECT_TRUE(log.events().empty());
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    engine->RemoveListener(&log);
}

} // namespace
} // namespace velmora::testing
