/*
 * Tests the measurement, group, calculate and reset commands by calling their execute methods
 * directly against the engine set up by EngineTest. The engine reports measurement completions and
 * cancellations to a CompletionRecorder, which stores them under a mutex so the test thread can
 * wait for them or read them. The fixture registers the recorder only after the base SetUp and
 * removes it before the base TearDown. calculableMeasurement builds a measurement with a cluster,
 * a field-point set and a group, which is what a calculation needs before it starts. The tests pin
 * down the result codes for bad input, the order of lists, the stored settings, and which
 * measurements start or are cancelled.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "commands/simulation/CalculateCommands.h"
#include "commands/simulation/GroupCommands.h"
#include "commands/simulation/MeasurementCommands.h"
#include "commands/simulation/ResetCommands.h"
#include "engine/CalcListener.h"
#include "engine/FieldPoints.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace velmora::test {
namespace {

using namespace commands::simulation;
using Uids = std::vector<uint64_t>;
using namespace std::chrono_literals;

// Records the completions the engine reports, and lets a test wait for one.
class CompletionRecorder : public measurement::CalcListener
{
public:
    void OnCalcStart() override {}
    void OnCalcEnd(bool) override {}
    void OnCalcData(unsigned long long) override {}
    // The engine may call this from another thread. The id goes into the cancelled or the finished
    // list under the lock, and waiters are woken afterwards.
    void OnMeasurementComplete(unsigned long long id, bool canceled) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        (canceled ? cancelled : finished).push_back(id);
        changed.notify_all();
    }

    bool waitFinished(uint64_t id)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The predicate is checked before any waiting, so a completion recorded before this call
        // still counts. The method returns false once 10 seconds pass without the id.
        return changed.wait_for(guard, 10s, [&] { return std::count(finished.begin(), finished.end(), id) > 0; });
    }
    Uids cancelledIds()
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A copy is returned under the lock, so the caller can scan it while the engine keeps
        // appending.
        return cancelled;
    }
    Uids finishedIds()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return finished;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    Uids cancelled;
    Uids finished;
};

class Measurements : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine->AddListener(&recorder); // Clear drops listeners: add after it
    }
    void TearDown() override
    {
        // The recorder is removed before the base TearDown, so the engine keeps no pointer to a
        // recorder that is about to be destroyed.
        engine->RemoveListener(&recorder);
        EngineTest::TearDown();
    }

    // MeasType must be an int64, since an int32 is refused. The new UID is read from the response.
    uint64_t addMeasurement(int64_t type)
    {
        data::Properties request;
        data::Properties response;
        request.add("MeasType", type);
        EXPECT_EQ(measurement.executeAdd(request, response), ResultCodes::Ok);
        uint64_t uid = 0;
        EXPECT_TRUE(response.getValue("UID", uid));
        return uid;
    }

    Uids listMeasurements(std::function<void(data::Properties&)> fill = {})
    {
        data::Properties request;
        data::Properties response;
        if (fill)
            fill(request);
        EXPECT_EQ(measurement.executeGetList(request, response), ResultCodes::Ok);
        // The vector is seeded so that a getValue that wrote nothing would not pass for an empty
        // list. The list is not sorted here, so the tests also check the order the command
        // returns.
        Uids uids{ 1 };
        EXPECT_TRUE(response.getValue("UIDs", uids));
        return uids;
    }

    // A measurement with one field-point set reached through a group, in an engine with a cluster.
    uint64_t calculableMeasurement()
    {
        // A cluster is added only when none exists, so repeated calls share one cluster. A second
        // call does not add another.
        if (engine->GetClusterCount() == 0)
            engine->AddCluster(model::LoudspeakerCluster::create());
        auto set = std::make_shared<simulation::FieldPoints>();
        set->emplace_back(1.0, 2.0, 0.0);
        set->emplace_back(2.0, 2.0, 0.0);
        EXPECT_TRUE(engine->AddFieldPoints(set->getUid(), set));
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, { set->getUid() });
        const uint64_t id = addMeasurement(0);
        EXPECT_TRUE(engine->AddGroupsToMeasurement(id, { group }));
        return id;
    }

    ResultCodes calculate(const data::PropertyTable& table)
    {
        data::Properties request;
        data::Properties response;
        request.add("Calculate", table);
        return calculateCommand.executeSet(request, response);
    }

    // The column names can be passed in, so tests can check that header names are matched without
    // regard to case.
    static data::PropertyTable calculateTable(const std::vector<std::pair<uint64_t, bool>>& rows,
                                              const char* uidColumn = "UID", const char* flagColumn = "Calculate")
    {
        data::PropertyTable table;
        table.addHeader({ uidColumn, flagColumn });
        for (const auto& [uid, flag] : rows)
            EXPECT_TRUE(table.addRow({ uid, flag }));
        return table;
    }

    MeasurementCommands measurement;
    CalculateCommands calculateCommand;
    CompletionRecorder recorder;
};

TEST_F(Measurements, GetList_SortsAndFiltersByType)
{
    const uint64_t coverage = addMeasurement(0);
    const uint64_t response1 = addMeasurement(2);
    const uint64_t line = addMeasurement(1);
    // Only the low 32 bits of the value are kept as the type, so this one lists and reads back as
    // type 2, the same as response1.
    const uint64_t response2 = addMeasurement(int64_t(0x100000002)); // low 32 bits: 2
    Uids all{ coverage, response1, line, response2 };
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listMeasurements(), all);
    EXPECT_EQ(listMeasurements([](data::Properties& p) { p.add("MeasType", int64_t(2)); }),
              (Uids{ response1, response2 }));
    EXPECT_EQ(listMeasurements([](data::Properties& p) { p.add("MeasType", int64_t(5)); }), Uids{});
    EXPECT_EQ(engine->GetMeasurementType(response2), MeasurementType::FrequencyResponse);

    data::Properties request;
    data::Properties response;
    // The filter must be an int64. A uint64 filter is refused and no UIDs are returned.
    request.add("MeasType", uint64_t(2));
    EXPECT_EQ(measurement.executeGetList(request, response), ResultCodes::InvalidArgument);
    EXPECT_FALSE(response.contains({ "UIDs" }));
}

TEST_F(Measurements, Add_ChecksAllKeysBeforeCreating)
{
    // Every key's type is checked before a measurement is created. A missing MeasType is
    // BadRequest even when Delay is present. An int32 MeasType, an int64 Delay or ReferenceUID, or
    // a scalar IgnoreMuteIDs is InvalidArgument.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties& p) { p.add("Delay", 1.0); }, ResultCodes::BadRequest },
        { "MeasType int32", [](data::Properties& p) { p.add("MeasType", int32_t(0)); }, ResultCodes::InvalidArgument },
        { "Delay int64",
          [](data::Properties& p) {
              p.add("MeasType", int64_t(0));
              p.add("Delay", int64_t(1));
          },
          ResultCodes::InvalidArgument },
        { "ReferenceUID int64",
          [](data::Properties& p) {
              p.add("MeasType", int64_t(0));
              p.add("ReferenceUID", int64_t(1));
          },
          ResultCodes::InvalidArgument },
        { "IgnoreMuteIDs scalar",
          [](data::Properties& p) {
              p.add("MeasType", int64_t(0));
              p.add("IgnoreMuteIDs", uint64_t(1));
          },
          ResultCodes::InvalidArgument },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(measurement.executeAdd(request, response), c.expected) << c.name;
        EXPECT_FALSE(response.contains({ "UID" })) << c.name;
    }
    EXPECT_EQ(listMeasurements(), Uids{}) << "a refused Add created a measurement";
}

TEST_F(Measurements, Add_StoresTypeAndSettings)
{
    data::Properties request;
    data::Properties response;
    request.add("MeasType", int64_t(7));
    request.add("ReferenceUID", uint64_t(42));
    request.add("Delay", 0.125);
    request.add("IgnoreMuteIDs", Uids{ 5, 6 });
    ASSERT_EQ(measurement.executeAdd(request, response), ResultCodes::Ok);
    uint64_t uid = 0;
    ASSERT_TRUE(response.getValue("UID", uid));
    // Type 7 is stored and read back as given, even though no named constant is used for it.
    EXPECT_EQ(static_cast<int32_t>(engine->GetMeasurementType(uid)), 7);
    const MeasurementSpec spec = engine->GetMeasurementSpec(uid);
    EXPECT_EQ(spec.referenceUid, 42u);
    EXPECT_EQ(spec.delay, 0.125);
    EXPECT_EQ(spec.ignoreMuteIds, (Uids{ 5, 6 }));

    // When the optional keys are left out, the measurement gets a zero reference UID, a zero delay
    // and no ignored mutes.
    const MeasurementSpec defaults = engine->GetMeasurementSpec(addMeasurement(0));
    EXPECT_EQ(defaults.referenceUid, 0u);
    EXPECT_EQ(defaults.delay, 0.0);
    EXPECT_TRUE(defaults.ignoreMuteIds.empty());
}

TEST_F(Measurements, Remove_IgnoresUnknownUids)
{
    const uint64_t a = addMeasurement(0);
    const uint64_t b = addMeasurement(1);
    // Unknown UIDs in the list are ignored. Only a known one is removed, so afterwards b alone
    // remains.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "scalar", [&](data::Properties& p) { p.add("UIDs", a); }, ResultCodes::InvalidArgument },
        { "empty", [](data::Properties& p) { p.add("UIDs", Uids{}); }, ResultCodes::Ok },
        { "known and unknown", [&](data::Properties& p) { p.add("UIDs", Uids{ a, 0xABCDEF12345 }); }, ResultCodes::Ok },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(measurement.executeRemove(request, response), c.expected) << c.name;
    }
    EXPECT_EQ(listMeasurements(), Uids{ b });
}

TEST_F(Measurements, Groups_ListInCreationOrderAfterRemovals)
{
    GroupCommands groups;
    Uids created;
    for (int i = 0; i < 4; ++i)
    {
        data::Properties request;
        data::Properties response;
        ASSERT_EQ(groups.executeAdd(request, response), ResultCodes::Ok);
        uint64_t uid = 0;
        ASSERT_TRUE(response.getValue("UID", uid));
        EXPECT_TRUE(engine->HasGroup(uid));
        created.push_back(uid);
    }
    // Groups follow the same remove rules as measurements. After the second group is removed, the
    // list keeps creation order: first, third, fourth.
    const std::vector<RequestCase> removeCases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "scalar", [&](data::Properties& p) { p.add("UIDs", created[1]); }, ResultCodes::InvalidArgument },
        { "middle one and unknown", [&](data::Properties& p) { p.add("UIDs", Uids{ created[1], 0xABCDEF12345 }); },
          ResultCodes::Ok },
    };
    for (const RequestCase& c : removeCases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(groups.executeRemove(request, response), c.expected) << c.name;
    }
    data::Properties request;
    data::Properties response;
    ASSERT_EQ(groups.executeGetList(request, response), ResultCodes::Ok);
    Uids listed;
    ASSERT_TRUE(response.getValue("UIDs", listed));
    EXPECT_EQ(listed, (Uids{ created[0], created[2], created[3] }));
}

TEST_F(Measurements, CalculateSet_Checks)
{
    const uint64_t a = addMeasurement(0);
    data::PropertyTable empty = calculateTable({});
    data::PropertyTable intUid;
    intUid.addHeader({ "UID", "Calculate" });
    intUid.addRow({ int64_t(a), true });
    data::PropertyTable noUidColumn;
    noUidColumn.addHeader({ "Id", "Calculate" });
    noUidColumn.addRow({ a, true });
    // A table with no rows is InvalidArgument. An int64 UID, a missing UID column and an unknown
    // UID all give NotFound, as if no known measurement were named.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "not a table", [&](data::Properties& p) { p.add("Calculate", Uids{ a }); }, ResultCodes::InvalidArgument },
        { "no rows", [&](data::Properties& p) { p.add("Calculate", empty); }, ResultCodes::InvalidArgument },
        { "int64 UID", [&](data::Properties& p) { p.add("Calculate", intUid); }, ResultCodes::NotFound },
        { "no UID column", [&](data::Properties& p) { p.add("Calculate", noUidColumn); }, ResultCodes::NotFound },
        { "unknown UID", [&](data::Properties& p) { p.add("Calculate", calculateTable({ { 0xABCDEF12345, true } })); },
          ResultCodes::NotFound },
        { "known UID", [&](data::Properties& p) { p.add("Calculate", calculateTable({ { a, true } })); },
          ResultCodes::Ok },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(calculateCommand.executeSet(request, response), c.expected) << c.name;
    }
    // Without cluster or amp rack the engine starts and cancels nothing.
    EXPECT_TRUE(recorder.cancelledIds().empty());
    EXPECT_TRUE(recorder.finishedIds().empty());
}

TEST_F(Measurements, CalculateSet_StartsTrueRowsAndCancelsTheRest)
{
    // The three measurements share one cluster, and each has its own field-point set and group.
    const uint64_t a = calculableMeasurement();
    const uint64_t b = calculableMeasurement();
    const uint64_t c = calculableMeasurement();
    // The header is in a different case, and the flag is the string "true", not a bool. Such a
    // flag is not taken as true, so c is cancelled.
    data::PropertyTable stringFlag;
    stringFlag.addHeader({ "uid", "CALCULATE" });
    stringFlag.addRow({ c, std::string("true") });
    ASSERT_EQ(calculate(stringFlag), ResultCodes::Ok);
    // Rows flagged true start and rows flagged false are cancelled. Here a runs and b is
    // cancelled.
    ASSERT_EQ(calculate(calculateTable({ { a, true }, { b, false } }, "Uid", "calculate")), ResultCodes::Ok);
    // The test waits for a to finish before reading the lists once, and then checks that neither b
    // nor c ever finished.
    EXPECT_TRUE(recorder.waitFinished(a));
    const Uids cancelled = recorder.cancelledIds();
    EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), b), 1);
    EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), c), 1) << "a string flag cancels";
    EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), a), 0);
    const Uids finished = recorder.finishedIds();
    EXPECT_EQ(std::count(finished.begin(), finished.end(), b) + std::count(finished.begin(), finished.end(), c), 0);
}

TEST_F(Measurements, CalculateGet_ReportsBusyFlagsOfKnownMeasurements)
{
    const uint64_t idle = addMeasurement(0);
    const uint64_t busy = addMeasurement(2);
    auto* impl = dynamic_cast<TAVOImpl*>(engine.get());
    ASSERT_NE(impl, nullptr);
    // The busy flag is set directly on the implementation and cleared right after the call, so no
    // measurement stays marked as running.
    impl->setMeasurementBusy(busy, true);

    data::Properties request;
    data::Properties response;
    // Reply rows follow the request order. The unknown UID is dropped and the repeated one is
    // kept, which gives busy, idle, busy.
    request.add("UIDs", Uids{ busy, 0xABCDEF12345, idle, busy });
    ASSERT_EQ(calculateCommand.executeGet(request, response), ResultCodes::Ok);
    impl->setMeasurementBusy(busy, false);
    data::PropertyTable table;
    ASSERT_TRUE(response.getValue("Calculate", table));
    std::vector<std::string> header;
    ASSERT_TRUE(table.getHeader(header));
    EXPECT_EQ(header, (std::vector<std::string>{ "UID", "CalcRunning" }));
    std::vector<std::pair<uint64_t, bool>> rows(table.getRowCount());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_TRUE(table.getCell(i, "UID", rows[i].first));
        EXPECT_TRUE(table.getCell(i, "CalcRunning", rows[i].second));
    }
    EXPECT_EQ(rows, (std::vector<std::pair<uint64_t, bool>>{ { busy, true }, { idle, false }, { busy, true } }));

    // Unlike Remove, an empty list is refused here, and a list of unknown UIDs alone gives
    // NotFound. No failing call may return a Calculate table.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "scalar", [&](data::Properties& p) { p.add("UIDs", idle); }, ResultCodes::InvalidArgument },
        { "empty", [](data::Properties& p) { p.add("UIDs", Uids{}); }, ResultCodes::InvalidArgument },
        { "unknown only", [](data::Properties& p) { p.add("UIDs", Uids{ 0xABCDEF12345 }); }, ResultCodes::NotFound },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties failing;
        data::Properties reply;
        c.fill(failing);
        EXPECT_EQ(calculateCommand.executeGet(failing, reply), c.expected) << c.name;
        EXPECT_FALSE(reply.contains({ "Calculate" })) << c.name;
    }
}

TEST_F(Measurements, Reset_EmptiesTheModelAndDropsListeners)
{
    const uint64_t id = calculableMeasurement();
    ResetCommands reset;
    data::Properties request;
    data::Properties response;
    // A reset empties measurements, groups, field-point sets and clusters.
    ASSERT_EQ(reset.executeRemove(request, response), ResultCodes::Ok);
    EXPECT_EQ(listMeasurements(), Uids{});
    EXPECT_FALSE(engine->HasMeasurement(id));
    EXPECT_TRUE(engine->GetGroupsList().empty());
    EXPECT_EQ(engine->GetFieldCount(), 0u);
    EXPECT_EQ(engine->GetClusterCount(), 0u);

    // The recorder was dropped: a later cancellation reaches it no more.
    const uint64_t later = addMeasurement(0);
    // A cluster is added because, without one, a calculation cancels nothing. The recorder's empty
    // list then shows only that it was dropped by the reset.
    engine->AddCluster(model::LoudspeakerCluster::create());
    EXPECT_EQ(calculate(calculateTable({ { later, false } })), ResultCodes::Ok);
    EXPECT_TRUE(recorder.cancelledIds().empty());
    // Get on the reset command is not implemented. The request and response from the Remove call
    // are reused.
    EXPECT_EQ(reset.executeGet(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
