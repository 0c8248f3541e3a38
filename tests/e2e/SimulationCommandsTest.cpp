/*
 * Drives one AVORunner through its simulation commands and checks the result codes and replies.
 * The areas covered are measurements and groups, field-point and line-point sets with the rules
 * for which groups a measurement accepts, starting and cancelling calculations, the settings
 * lists, stimulus, drive level and hit-test mode, reset, and the cancellation notice after a
 * temperature change. The fixture shares the suite's server through RunnerSuite and resets the
 * model in SetUp, so every test begins with no measurements, groups or field points. Its helpers
 * wrap single session.call requests and record failures with EXPECT without stopping the test.
 */
#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using Uids = std::vector<std::uint64_t>;
using Vertices = std::vector<data::Triplet>;

// Property numbers used only in this file: the first four go with the simulation subject, and
// hitTest goes with the model subject.
constexpr std::uint32_t bandwidth = 35, frequency = 37, weighting = 39, linePoints = 60, hitTest = 67;

// Turns brace lists of three numbers into Triplets, so tests can write vertices inline.
Vertices points(std::initializer_list<std::array<double, 3>> list)
{
    Vertices out;
    for (const auto& p : list)
        out.emplace_back(p[0], p[1], p[2]);
    return out;
}

// One AVORunner for the suite; every test starts from an empty model.
class SimulationCommands : public RunnerSuite<SimulationCommands>
{
protected:
    // The base SetUp checks that the server is serving and connects the client. If that failed
    // fatally there is no usable connection, so the reset is skipped.
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        // Clears the shared server's model so that UIDs and lists left by earlier tests in the
        // suite cannot leak into this one.
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    std::uint64_t addMeasurement(std::int64_t type)
    {
        const Reply reply =
            session.call(simulation, measurement, CommandId::Add, [&](Params& p) { p.add("MeasType", type); });
        EXPECT_EQ(reply.result, 1u);
        // Returned even when the add failed; the EXPECT only records the failure.
        return reply.value<std::uint64_t>("UID");
    }
    std::uint64_t addGroup(const Uids& contents)
    {
        const Reply reply = session.call(simulation, group, CommandId::Add);
        EXPECT_EQ(reply.result, 1u);
        const auto uid = reply.value<std::uint64_t>("UID");
        EXPECT_EQ(session.call(groupSubject, members, CommandId::Add, [&](Params& p) {
                      p.add("UID", uid);
                      p.add("UIDs", contents);
                  }).result,
                  1u);
        return uid;
    }
    std::uint64_t addPoints(const Vertices& vertices)
    {
        const Reply reply =
            session.call(simulation, fieldpoints, CommandId::Add, [&](Params& p) { p.add("Vertices", vertices); });
        EXPECT_EQ(reply.result, 1u);
        return reply.value<std::uint64_t>("UID");
    }
    // Returns the raw code instead of checking it, because several tests expect a refusal here.
    std::uint32_t addMembers(std::uint64_t measurementUid, const Uids& groups)
    {
        return session
            .call(measurementSubject, members, CommandId::Add,
                  [&](Params& p) {
                      p.add("UID", measurementUid);
                      p.add("UIDs", groups);
                  })
            .result;
    }
    // Sends GetList on any subject and property, with optional filter parameters from fill, and
    // returns the reply's UIDs.
    Uids list(std::uint32_t subject, std::uint32_t property, const std::function<void(Params&)>& fill = {})
    {
        const Reply reply = session.call(subject, property, CommandId::GetList, fill);
        EXPECT_EQ(reply.result, 1u);
        return reply.value<Uids>("UIDs");
    }

    // The base class's client is constructed before this member, so the session can bind to it.
    CommandSession session{ client };
};


TEST_F(SimulationCommands, MeasurementsOfEachTypeAndGroups)
{
    // Creates one measurement of type 0, one of type 1 and two of type 2.
    const Uids created{ addMeasurement(0), addMeasurement(1), addMeasurement(2), addMeasurement(2) };
    Uids sorted = created;
    std::sort(sorted.begin(), sorted.end());
    // The list comes back in ascending UID order whatever the order of creation, which is why it
    // is compared against the sorted copy.
    EXPECT_EQ(list(simulation, measurement), sorted);
    Uids responses{ created[2], created[3] };
    std::sort(responses.begin(), responses.end());
    // A MeasType filter of 2 narrows the list to exactly the two type-2 measurements.
    EXPECT_EQ(list(simulation, measurement, [](Params& p) { p.add("MeasType", std::int64_t(2)); }), responses);
    // An extra Delay parameter on add is InvalidArgument, while an add with no parameters at all
    // is BadRequest.
    EXPECT_EQ(session.call(simulation, measurement, CommandId::Add, [](Params& p) {
                  p.add("MeasType", std::int64_t(0));
                  p.add("Delay", std::int64_t(1));
              }).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(session.call(simulation, measurement, CommandId::Add).result, code(ResultCodes::BadRequest));
    // Removing a list that holds one unknown UID still succeeds and removes the known one, leaving
    // three measurements.
    EXPECT_EQ(session.call(simulation, measurement, CommandId::Remove,
                           [&](Params& p) { p.add("UIDs", Uids{ created[0], 12345678 }); })
                  .result,
              1u);
    EXPECT_EQ(list(simulation, measurement).size(), 3u);

    // Group contents are accepted without the server knowing those UIDs: 30 and 10 name nothing,
    // an empty group is allowed, and a group may hold another group.
    const std::uint64_t g1 = addGroup({ 30, 10 });
    const std::uint64_t g2 = addGroup({});
    const std::uint64_t g3 = addGroup({ g1 });
    EXPECT_EQ(list(simulation, group), (Uids{ g1, g2, g3 }));
    // Members are listed in ascending order: {30, 10} comes back as {10, 30}.
    EXPECT_EQ(list(groupSubject, members, [&](Params& p) { p.add("UID", g1); }), (Uids{ 10, 30 }));
    EXPECT_EQ(session.call(simulation, group, CommandId::Remove, [&](Params& p) { p.add("UIDs", Uids{ g2 }); }).result,
              1u);
    EXPECT_EQ(list(simulation, group), (Uids{ g1, g3 }));
    // UIDs must be a list; a single uint64 is refused with InvalidArgument.
    EXPECT_EQ(session.call(groupSubject, members, CommandId::Add, [&](Params& p) {
                  p.add("UID", g1);
                  p.add("UIDs", std::uint64_t(5));
              }).result,
              code(ResultCodes::InvalidArgument));
}

TEST_F(SimulationCommands, FieldPointsAndLinePoints_IntoMeasurements)
{
    // Four nearly collinear points, with the third off the line by 0.005 in y; the second set has
    // a bend.
    const Vertices straight = points({ { 0, 0, 1.2 }, { 1, 1, 1.2 }, { 2, 2.005, 1.2 }, { 3, 3, 1.2 } });
    const std::uint64_t straightSet = addPoints(straight);
    const std::uint64_t bentSet = addPoints(points({ { 0, 0, 0 }, { 1, 1.5, 0 }, { 3, 3, 0 } }));
    // Get returns the stored vertices, and only their count is compared.
    const Reply got = session.call(simulation, fieldpoints, CommandId::Get, [&](Params& p) { p.add("UID", straightSet); });
    ASSERT_EQ(got.result, 1u);
    EXPECT_EQ(got.value<Vertices>("Vertices").size(), straight.size());
    Uids sets = list(simulation, fieldpoints);
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (Uids{ std::min(straightSet, bentSet), std::max(straightSet, bentSet) }));
    // A vertex built from int32 values is refused with InternalError rather than InvalidArgument.
    EXPECT_EQ(session.call(simulation, fieldpoints, CommandId::Add, [](Params& p) {
                  p.add("Vertices", Vertices{ data::Triplet(std::int32_t(1), std::int32_t(2), std::int32_t(3)) });
              }).result,
              code(ResultCodes::InternalError));

    // Line points along two segments, as a further set.
    data::PropertyTable segments;
    // Each row is a segment from (LocX,LocY,LocZ) to (LocX2,LocY2,LocZ2), tagged with its own UID.
    // The first segment is 10 long; the second is about 10.2 because it rises 2 in z.
    segments.addHeader({ "UID", "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2", "EarHeight" });
    segments.addRow({ std::uint64_t(71), 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 1.2 });
    segments.addRow({ std::uint64_t(72), 10.0, 0.0, 0.0, 20.0, 0.0, 2.0, 1.2 });
    // At resolution 2.5, each segment of about 10 yields about four points, so at least 8 in all.
    // Each point comes back with the UID of its segment, so only 71 and 72 appear.
    const Reply line = session.call(simulation, linePoints, CommandId::Get, [&](Params& p) {
        p.add("SegmentsAndHeightTable", segments);
        p.add("Resolution", 2.5);
    });
    ASSERT_EQ(line.result, 1u);
    const auto lineVertices = line.value<Vertices>("Vertices");
    const auto lineUids = line.value<Uids>("UIDs");
    EXPECT_EQ(lineVertices.size(), lineUids.size());
    EXPECT_GE(lineVertices.size(), 8u);
    EXPECT_EQ(std::set<std::uint64_t>(lineUids.begin(), lineUids.end()), (std::set<std::uint64_t>{ 71, 72 }));
    // A StartOffset of 100, longer than both segments together (about 20), makes the request Fail.
    EXPECT_EQ(session.call(simulation, linePoints, CommandId::Get, [&](Params& p) {
                  p.add("SegmentsAndHeightTable", segments);
                  p.add("StartOffset", 100.0);
              }).result,
              code(ResultCodes::Failed));
    // The line points are stored as an ordinary field-point set, so they can go into a group.
    const std::uint64_t lineSet = addPoints(lineVertices);

    const std::uint64_t lineMeasurement = addMeasurement(1);
    const std::uint64_t coverage = addMeasurement(0);
    const std::uint64_t straightGroup = addGroup({ straightSet });
    const std::uint64_t bentGroup = addGroup({ bentSet });
    const std::uint64_t lineGroup = addGroup({ lineSet });
    // The type-1 measurement takes the straight and line groups but refuses the bent one, while
    // the type-0 measurement accepts the bent group. A set UID given directly instead of a group
    // is refused.
    EXPECT_EQ(addMembers(lineMeasurement, { straightGroup, lineGroup }), 1u);
    EXPECT_EQ(addMembers(lineMeasurement, { bentGroup }), code(ResultCodes::InvalidArgument));
    EXPECT_EQ(addMembers(lineMeasurement, { straightSet }), code(ResultCodes::InvalidArgument)) << "a set is no group";
    EXPECT_EQ(addMembers(coverage, { bentGroup }), 1u);
    // An unknown measurement UID gives NotFound even with no members to add.
    EXPECT_EQ(addMembers(12345678, {}), code(ResultCodes::NotFound));
    Uids expected{ straightGroup, lineGroup };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list(measurementSubject, members, [&](Params& p) { p.add("UID", lineMeasurement); }), expected);
    // Removing a group that is not a member of this measurement gives NotFound.
    EXPECT_EQ(session.call(measurementSubject, members, CommandId::Remove, [&](Params& p) {
                  p.add("UID", lineMeasurement);
                  p.add("UIDs", Uids{ bentGroup });
              }).result,
              code(ResultCodes::NotFound));

    // Once the set is removed, fetching it gives NotFound.
    EXPECT_EQ(session.call(simulation, fieldpoints, CommandId::Remove, [&](Params& p) { p.add("UIDs", Uids{ bentSet }); })
                  .result,
              1u);
    EXPECT_EQ(session.call(simulation, fieldpoints, CommandId::Get, [&](Params& p) { p.add("UID", bentSet); }).result,
              code(ResultCodes::NotFound));
}

TEST_F(SimulationCommands, CalculateStartsCancelsAndReports)
{
    const std::uint64_t a = addMeasurement(0);
    const std::uint64_t b = addMeasurement(2);
    data::PropertyTable rows;
    rows.addHeader({ "UID", "Calculate" });
    // a is started, while b is sent with Calculate false.
    rows.addRow({ a, true });
    rows.addRow({ b, false });
    EXPECT_EQ(session.call(simulation, calculate, CommandId::Set, [&](Params& p) { p.add("Calculate", rows); }).result,
              1u);
    // The state query leaves out the unknown UID instead of failing: two rows come back, the first
    // for a.
    const Reply running = session.call(simulation, calculate, CommandId::Get,
                                       [&](Params& p) { p.add("UIDs", Uids{ a, 12345678, b }); });
    ASSERT_EQ(running.result, 1u);
    const auto table = running.value<data::PropertyTable>("Calculate");
    ASSERT_EQ(table.getRowCount(), 2u);
    std::uint64_t first = 0;
    // Starts as true, so the check fails unless getCell writes false into it.
    bool busy = true;
    EXPECT_TRUE(table.getCell(0, "UID", first));
    EXPECT_TRUE(table.getCell(1, "CalcRunning", busy));
    EXPECT_EQ(first, a);
    EXPECT_FALSE(busy) << "a cancelled measurement is not running";

    // Unlike the Get above, a Set that names an unknown UID fails with NotFound, and a Get with an
    // empty UID list is InvalidArgument.
    data::PropertyTable unknown;
    unknown.addHeader({ "UID", "Calculate" });
    unknown.addRow({ std::uint64_t(12345678), true });
    EXPECT_EQ(session.call(simulation, calculate, CommandId::Set, [&](Params& p) { p.add("Calculate", unknown); }).result,
              code(ResultCodes::NotFound));
    EXPECT_EQ(session.call(simulation, calculate, CommandId::Get, [](Params& p) { p.add("UIDs", Uids{}); }).result,
              code(ResultCodes::InvalidArgument));
}

TEST_F(SimulationCommands, SettingsListsStimulusDriveLevelAndHitTest)
{
    // Each list comes back in a fixed order and is compared as a whole vector.
    EXPECT_EQ(session.call(simulation, bandwidth, CommandId::GetList).value<std::vector<std::string>>("BandwidthStrings"),
              (std::vector<std::string>{ "1/3 Octave", "Octave" }));
    EXPECT_EQ(session.call(simulation, weighting, CommandId::GetList).value<std::vector<std::string>>("WeightingFunctions"),
              (std::vector<std::string>{ "A", "C", "Z" }));
    EXPECT_EQ(session.call(simulation, stimulus, CommandId::GetList).value<std::vector<std::string>>("Stimuli"),
              (std::vector<std::string>{ "AES2", "EIA426B", "IEC268" }));
    // The bandwidth name is given in lower case here although the list spells it "1/3 Octave", and
    // it is accepted. The third-octave table has 28 rows, and row 20 is 3.15 kHz.
    const Reply third = session.call(simulation, frequency, CommandId::GetList,
                                     [](Params& p) { p.add("BandwidthString", std::string("1/3 octave")); });
    ASSERT_EQ(third.result, 1u);
    const auto bands = third.value<data::PropertyTable>("Frequencies");
    ASSERT_EQ(bands.getRowCount(), 28u);
    std::string text;
    EXPECT_TRUE(bands.getCell(20, "NominalString", text));
    EXPECT_EQ(text, "3.15 kHz");
    // A name that is not in the bandwidth list is InvalidArgument.
    EXPECT_EQ(session.call(simulation, frequency, CommandId::GetList, [](Params& p) {
                  p.add("BandwidthString", std::string("All Bands"));
              }).result,
              code(ResultCodes::InvalidArgument));

    const auto setStimulus = [&](const std::string& name) {
        return session.call(simulation, stimulus, CommandId::Set, [&](Params& p) { p.add("ActiveStimulus", name); }).result;
    };
    // Stimulus names must match exactly, so lower-case aes2 is refused. Compare the hit-test name
    // below, where the case is ignored.
    EXPECT_EQ(setStimulus("aes2"), code(ResultCodes::InvalidArgument));
    EXPECT_EQ(setStimulus("IEC268"), 1u);
    EXPECT_EQ(session.call(simulation, stimulus, CommandId::Get).value<std::string>("ActiveStimulus"), "IEC268");
    // The stimulus ends at AES2 for the tests that follow on this server.
    EXPECT_EQ(setStimulus("AES2"), 1u);

    // The drive level must be a double: int32 4 is InvalidArgument, while 1000.0 is stored and
    // read back unchanged.
    EXPECT_EQ(session.call(simulation, driveLevel, CommandId::Set, [](Params& p) { p.add("DriveLevel", std::int32_t(4)); })
                  .result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(session.call(simulation, driveLevel, CommandId::Set, [](Params& p) { p.add("DriveLevel", 1000.0); }).result,
              1u);
    EXPECT_EQ(session.call(simulation, driveLevel, CommandId::Get).value<double>("DriveLevel"), 1000.0);
    EXPECT_EQ(session.call(simulation, driveLevel, CommandId::Set, [](Params& p) { p.add("DriveLevel", -14.0); }).result,
              1u);

    // Of the listed hit-test names, "None" is refused with InvalidArgument when set. A non-string
    // Name is BadRequest, and "PERCABINET" in the wrong case is accepted and stored in its listed
    // spelling.
    EXPECT_EQ(session.call(modelSubject, hitTest, CommandId::GetList).value<std::vector<std::string>>("Names"),
              (std::vector<std::string>{ "None", "ClusterMid", "PerCabinet" }));
    EXPECT_EQ(session.call(modelSubject, hitTest, CommandId::Set, [](Params& p) { p.add("Name", std::string("None")); })
                  .result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(session.call(modelSubject, hitTest, CommandId::Set, [](Params& p) { p.add("Name", std::int32_t(1)); })
                  .result,
              code(ResultCodes::BadRequest));
    EXPECT_EQ(session.call(modelSubject, hitTest, CommandId::Set, [](Params& p) {
                  p.add("Name", std::string("PERCABINET"));
              }).result,
              1u);
    EXPECT_EQ(session.call(modelSubject, hitTest, CommandId::Get).value<std::string>("Name"), "PerCabinet");
}

TEST_F(SimulationCommands, Reset_EmptiesEverything)
{
    addMeasurement(0);
    // Members 1 and 2 need not exist for the group to be made.
    addGroup({ 1, 2 });
    addPoints(points({ { 1, 1, 1 } }));
    ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    EXPECT_EQ(list(simulation, measurement), Uids{});
    EXPECT_EQ(list(simulation, group), Uids{});
    EXPECT_EQ(list(simulation, fieldpoints), Uids{});
    // Property 32 on the model subject also lists UIDs, and it too is empty after the reset.
    EXPECT_EQ(list(modelSubject, 32), Uids{});
}

TEST_F(SimulationCommands, TemperatureChange_CancelsMeasurements)
{
    const std::uint64_t a = addMeasurement(0);
    // The message id of the subscription; notifications are matched by this id.
    const std::uint64_t subscription = 77;
    // Subscribes with Add on the notifications property through the client directly, outside
    // CommandSession, and waits for the reply.
    auto subscribe = makeRequest(subscription, simulation, notifications, static_cast<std::uint32_t>(CommandId::Add));
    const auto subscribed = client.roundTrip(*subscribe);
    ASSERT_TRUE(subscribed);
    ASSERT_EQ(static_cast<std::uint32_t>(subscribed->getHeader()->getResultCode()), 1u);

    const auto setTemperature = [&](double value) {
        return session.call(environmentSubject, temperature, CommandId::Set, [&](Params& p) { p.add("Temperature", value); });
    };
    // Reads the current temperature and sets 30, or 31 if it is already 30, so the Set is always a
    // change.
    const double previous = session.call(environmentSubject, temperature, CommandId::Get).value<double>("Temperature");
    ASSERT_EQ(setTemperature(previous == 30.0 ? 31.0 : 30.0).result, 1u);

    bool cancelled = false;
    // Takes further messages from session.nextOther, waiting up to 5 s for each, and skips those
    // under another id. It stops at a notice with status 3, a Measurements list of exactly {a},
    // and Canceled set.
    while (auto message = session.nextOther(5s))
    {
        if (message->getHeader()->getMessageId() != subscription)
            continue;
        std::int64_t status = 0;
        Uids measurements;
        bool canceled = false;
        message->getParams()->getValue("CalcNotificationStatus", status);
        message->getParams()->getValue("Measurements", measurements);
        message->getParams()->getValue("Canceled", canceled);
        if (status == 3 && measurements == Uids{ a } && canceled)
        {
            cancelled = true;
            break;
        }
    }
    EXPECT_TRUE(cancelled) << "no cancelled completion of the measurement after the temperature changed";
    // Restores the previous temperature; the result is not checked.
    setTemperature(previous);

    // Unsubscribes with Remove under the same id. Only the send is checked, and no reply is
    // awaited.
    auto unsubscribe = makeRequest(subscription, simulation, notifications, static_cast<std::uint32_t>(CommandId::Remove));
    EXPECT_TRUE(client.send(*unsubscribe));
}

} // namespace
} // namespace velmora::test
