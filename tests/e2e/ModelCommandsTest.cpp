#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using Uids = std::vector<std::uint64_t>;
using Vertices = std::vector<data::Triplet>;

constexpr std::uint32_t cluster = 31;

const data::Triplet origin{ 0.0, 0.0, 0.0 };

// One AVORunner for the suite; every test starts from an empty model.
class ModelCommands : public RunnerSuite<ModelCommands>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    Reply addCluster(const std::function<void(Params&)>& fill)
    {
        return session.call(modelSubject, cluster, CommandId::Add, fill);
    }
    static std::function<void(Params&)> clusterAt(PropertyVariant vertex, PropertyVariant configuration)
    {
        return [vertex, configuration](Params& p) {
            p.add("Vertex", vertex);
            p.add("ConfigurationName", configuration);
        };
    }
    Uids list(std::uint32_t property, const char* key)
    {
        const Reply reply = session.call(modelSubject, property, CommandId::GetList);
        EXPECT_EQ(reply.result, 1u) << key;
        return reply.value<Uids>(key);
    }
    Reply removeCluster(PropertyVariant uid)
    {
        return session.call(modelSubject, cluster, CommandId::Remove, [&](Params& p) { p.add("UID", uid); });
    }
    Reply removeRack(PropertyVariant uid)
    {
        return session.call(modelSubject, ampRack, CommandId::Remove, [&](Params& p) { p.add("AmpRackUID", uid); });
    }

    CommandSession session{ client };
};


TEST_F(ModelCommands, Cluster_AddListRemove)
{
    const Reply flown = addCluster(clusterAt(data::Triplet{ 1.0, 2.0, 3.0 }, std::string("Flown")));
    ASSERT_EQ(flown.result, 1u);
    const auto first = flown.value<std::uint64_t>("UID");
    // Optional keys of another type are ignored; an unknown assembly word is no error.
    const Reply ground = addCluster([](Params& p) {
        clusterAt(data::Triplet{ -1.0, 0.0, 0.0 }, std::string("Ground"))(p);
        p.add("IsPointSource", std::int32_t(1));
        p.add("AssemblyConfig", std::string("diagonal"));
    });
    ASSERT_EQ(ground.result, 1u);
    const auto second = ground.value<std::uint64_t>("UID");
    EXPECT_NE(first, second);
    EXPECT_EQ(list(cluster, "UIDs"), (Uids{ first, second }));

    EXPECT_EQ(removeCluster(first).result, 1u);
    EXPECT_EQ(list(cluster, "UIDs"), Uids{ second });
    EXPECT_EQ(removeCluster(first).result, code(ResultCodes::NotFound));
    EXPECT_EQ(removeCluster(second).result, 1u);
    EXPECT_EQ(list(cluster, "UIDs"), Uids{});
}

TEST_F(ModelCommands, Cluster_RefusalsAddNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Params&)> fill;
        ResultCodes expected;
    };
    const std::vector<Case> cases{
        { "nothing", [](Params&) {}, ResultCodes::BadRequest },
        { "no name", [](Params& p) { p.add("Vertex", origin); }, ResultCodes::BadRequest },
        { "Vertex a double", clusterAt(1.0, std::string("Flown")), ResultCodes::InvalidArgument },
        { "name an int32", clusterAt(origin, std::int32_t(1)), ResultCodes::InvalidArgument },
        // Triplets cross the wire with one type code for all three components.
        { "integer Vertex",
          clusterAt(data::Triplet{ std::int32_t(1), std::int32_t(2), std::int32_t(3) }, std::string("Flown")),
          ResultCodes::InternalError },
        { "lower-case name", clusterAt(origin, std::string("flown")), ResultCodes::InvalidArgument },
    };
    for (const Case& c : cases)
    {
        const Reply reply = addCluster(c.fill);
        EXPECT_EQ(reply.result, code(c.expected)) << c.name;
        EXPECT_FALSE(reply.has("UID")) << c.name;
    }
    EXPECT_EQ(list(cluster, "UIDs"), Uids{});

    EXPECT_EQ(session.call(modelSubject, cluster, CommandId::Remove).result, code(ResultCodes::BadRequest));
    EXPECT_EQ(removeCluster(std::int64_t(1)).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(session.call(modelSubject, cluster, CommandId::Get).result, code(ResultCodes::NotImplemented));
}

TEST_F(ModelCommands, AmpRack_AddListRemove)
{
    const Reply one = session.call(modelSubject, ampRack, CommandId::Add);
    const Reply two = session.call(modelSubject, ampRack, CommandId::Add);
    ASSERT_EQ(one.result, 1u);
    ASSERT_EQ(two.result, 1u);
    const auto first = one.value<std::uint64_t>("AmpRackUID");
    const auto second = two.value<std::uint64_t>("AmpRackUID");
    EXPECT_NE(first, second);
    EXPECT_EQ(list(ampRack, "AmpRackUIDs"), (Uids{ first, second }));
    EXPECT_EQ(list(cluster, "UIDs"), Uids{}) << "an amp rack is no cluster";

    const Reply clusterAdded = addCluster(clusterAt(origin, std::string("Default")));
    ASSERT_EQ(clusterAdded.result, 1u);
    const auto clusterUid = clusterAdded.value<std::uint64_t>("UID");
    EXPECT_EQ(list(ampRack, "AmpRackUIDs"), (Uids{ first, second })) << "a cluster is no amp rack";
    EXPECT_EQ(removeCluster(first).result, code(ResultCodes::NotFound));
    EXPECT_EQ(removeRack(clusterUid).result, code(ResultCodes::NotFound));

    // A missing key answers like a key of another type.
    EXPECT_EQ(session.call(modelSubject, ampRack, CommandId::Remove).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(removeRack(std::int64_t(first)).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(removeRack(first).result, 1u);
    EXPECT_EQ(removeRack(first).result, code(ResultCodes::NotFound));
    EXPECT_EQ(list(ampRack, "AmpRackUIDs"), Uids{ second });
    EXPECT_EQ(list(cluster, "UIDs"), Uids{ clusterUid });
}

// What one connection saw while it sent a batch of requests at once: the events of its
// subscription, each with the number of replies that had come before it.
struct Batch
{
    struct Event
    {
        std::string text;
        std::size_t repliesBefore;
    };
    std::vector<Event> events;
    std::map<std::uint64_t, std::shared_ptr<ApiClientMessage>> replies;

    std::ptrdiff_t indexOf(const std::string& text, std::size_t from = 0) const
    {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].text == text)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    std::string all() const
    {
        std::string text;
        for (const Event& event : events)
            text += "[" + event.text + "] ";
        return text;
    }
};

// A change of the acoustic environment while a calculation runs. The cluster holds no
// loudspeaker, so every point sums to silence, but the calculation still walks every point in
// groups of 32 (arrivals, then their sum) and stores a result per field-point set: the run is
// made long by its size, one measurement over many large field-point sets. The calculation and
// the change are sent in one write, so the change is served right after the start, with no round
// trip between them. Whether the measurement was still running when the change came is read from
// the events themselves (the run ended as cancelled, and the measurement had not completed,
// before the change's reply); when it had already completed, the calculation is started again, a
// bounded number of times.
class TemperatureChange : public ModelCommands
{
protected:
    static constexpr std::uint64_t subscription = 41;
    static constexpr int fieldSets = 32;
    static constexpr int pointsPerSet = 4000;
    static constexpr int attempts = 5;

    void SetUp() override
    {
        ModelCommands::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(addCluster(clusterAt(data::Triplet{ 0.0, 0.0, 8.0 }, std::string("Flown"))).result, 1u);

        // The sets hold the same points; one frame, serialised once, adds them all.
        Vertices points;
        for (int i = 0; i < pointsPerSet; ++i)
            points.emplace_back(1.0 + 0.001 * i, 0.0, 1.2);
        const std::uint64_t addId = session.nextId++;
        auto addSet = makeRequest(addId, simulation, fieldpoints, static_cast<std::uint32_t>(CommandId::Add));
        addSet->getParams()->add("Vertices", points);
        const Bytes frame = TestClient::frame(*addSet);
        Uids sets;
        for (int s = 0; s < fieldSets; ++s)
        {
            ASSERT_TRUE(client.sendRaw(frame));
            const auto added = client.readMessage(20s);
            ASSERT_TRUE(added);
            ASSERT_EQ(added->getHeader()->getMessageId(), addId);
            ASSERT_EQ(static_cast<std::uint32_t>(added->getHeader()->getResultCode()), 1u);
            std::uint64_t uid = 0;
            ASSERT_TRUE(added->getParams()->getValue("UID", uid));
            sets.push_back(uid);
        }
        const std::uint64_t setGroup = session.call(simulation, group, CommandId::Add).value<std::uint64_t>("UID");
        ASSERT_EQ(setMembers(groupSubject, setGroup, sets), 1u);
        measured = session.call(simulation, measurement, CommandId::Add,
                                [](Params& p) { p.add("MeasType", std::int64_t(0)); })
                       .value<std::uint64_t>("UID");
        ASSERT_EQ(setMembers(measurementSubject, measured, Uids{ setGroup }), 1u);

        auto subscribe =
            makeRequest(subscription, simulation, notifications, static_cast<std::uint32_t>(CommandId::Add));
        const auto subscribed = client.roundTrip(*subscribe);
        ASSERT_TRUE(subscribed);
        ASSERT_EQ(static_cast<std::uint32_t>(subscribed->getHeader()->getResultCode()), 1u);
        initialTemperature = session.call(environmentSubject, temperature, CommandId::Get).value<double>("Temperature");
    }

    void TearDown() override
    {
        session.call(environmentSubject, temperature, CommandId::Set,
                     [this](Params& p) { p.add("Temperature", initialTemperature); });
        auto unsubscribe =
            makeRequest(subscription, simulation, notifications, static_cast<std::uint32_t>(CommandId::Remove));
        client.send(*unsubscribe);
        ModelCommands::TearDown();
    }

    std::uint32_t setMembers(std::uint32_t subject, std::uint64_t uid, const Uids& uids)
    {
        return session.call(subject, members, CommandId::Add, [&](Params& p) {
                   p.add("UID", uid);
                   p.add("UIDs", uids);
               })
            .result;
    }

    std::shared_ptr<ApiClientMessage> request(std::uint32_t subject, std::uint32_t property, CommandId verb,
                                              const std::function<void(Params&)>& fill)
    {
        auto message = makeRequest(session.nextId++, subject, property, static_cast<std::uint32_t>(verb));
        fill(*message->getParams());
        return message;
    }

    std::function<void(Params&)> calculateTable(bool start) const
    {
        return [this, start](Params& p) {
            data::PropertyTable table;
            table.addHeader({ "UID", "Calculate" });
            table.addRow({ measured, start });
            p.add("Calculate", table);
        };
    }
    std::function<void(Params&)> busyQuery() const
    {
        return [this](Params& p) { p.add("UIDs", Uids{ measured }); };
    }

    // Sends the requests in one write and reads until every one is answered.
    Batch sendTogether(const std::vector<std::shared_ptr<ApiClientMessage>>& requests)
    {
        Batch batch;
        Bytes bytes;
        for (const auto& message : requests)
        {
            const Bytes framed = TestClient::frame(*message);
            bytes.insert(bytes.end(), framed.begin(), framed.end());
        }
        if (!client.sendRaw(bytes))
            return batch;
        readInto(batch, [&] { return batch.replies.size() == requests.size(); });
        return batch;
    }

    // Reads until done() holds, or nothing comes for 20 s with the server idle.
    void readInto(Batch& batch, const std::function<bool()>& done)
    {
        while (!done())
        {
            const auto message = client.readMessage(20s);
            if (!message)
                return;
            const auto header = message->getHeader();
            if (header->getMessageId() == subscription && header->getCommandProperty() == notifications)
                batch.events.push_back({ calculationEvent(*message), batch.replies.size() });
            else
                batch.replies[header->getMessageId()] = message;
        }
    }

    bool calcRunning(const ApiClientMessage& reply)
    {
        data::PropertyTable table;
        bool running = false;
        EXPECT_TRUE(reply.getParams()->getValue("Calculate", table));
        EXPECT_TRUE(table.getCell(0, "CalcRunning", running));
        return running;
    }

    std::uint64_t measured = 0;
    double initialTemperature = 20.0;
};

TEST_F(TemperatureChange, CancelsARunningMeasurement)
{
    const std::string started = "1";
    const std::string endedCancelled = "2 canceled";
    const std::string ended = "2";
    const std::string completed = "3 " + std::to_string(measured);
    const std::string completedCancelled = completed + " canceled";

    bool caught = false;
    for (int attempt = 0; attempt < attempts && !caught; ++attempt)
    {
        const double changed = initialTemperature + (attempt % 2 == 0 ? 1.5 : -1.5);
        const auto start = request(simulation, calculate, CommandId::Set, calculateTable(true));
        const auto busy = request(simulation, calculate, CommandId::Get, busyQuery());
        const auto change = request(environmentSubject, temperature, CommandId::Set,
                                    [changed](Params& p) { p.add("Temperature", changed); });
        Batch batch = sendTogether({ start, busy, change });
        const auto startId = start->getHeader()->getMessageId();
        const auto busyId = busy->getHeader()->getMessageId();
        const auto changeId = change->getHeader()->getMessageId();
        ASSERT_EQ(batch.replies.size(), 3u) << batch.all();
        EXPECT_EQ(static_cast<std::uint32_t>(batch.replies[startId]->getHeader()->getResultCode()), 1u);
        ASSERT_EQ(static_cast<std::uint32_t>(batch.replies[busyId]->getHeader()->getResultCode()), 1u);
        EXPECT_EQ(static_cast<std::uint32_t>(batch.replies[changeId]->getHeader()->getResultCode()), 1u);

        // Whatever the timing: the run starts within its request, and the change reports the
        // measurement completed and cancelled before its own reply.
        ASSERT_FALSE(batch.events.empty());
        EXPECT_EQ(batch.events.front().text, started);
        EXPECT_EQ(batch.events.front().repliesBefore, 0u) << "the start comes before the Calculate reply";
        const std::ptrdiff_t cancelled = batch.indexOf(completedCancelled);
        ASSERT_GE(cancelled, 0) << batch.all();
        EXPECT_EQ(batch.events[cancelled].repliesBefore, 2u) << "before the reply to the change; " << batch.all();

        // The change found the measurement running when it ended the run as cancelled before
        // reporting the measurement, and the measurement had not completed by then.
        const std::ptrdiff_t endedByChange = batch.indexOf(endedCancelled);
        const std::ptrdiff_t completedBefore = batch.indexOf(completed);
        caught = endedByChange >= 0 && endedByChange < cancelled
                 && (completedBefore < 0 || completedBefore > cancelled);

        // Read until the run's own end, which follows the cancelled end when the change caught
        // the run, and precedes the change otherwise.
        const std::ptrdiff_t from = caught ? endedByChange + 1 : 0;
        readInto(batch, [&] { return batch.indexOf(ended, from) >= 0; });
        ASSERT_GE(batch.indexOf(ended, from), 0) << "the run never ended: " << batch.all();

        if (!caught)
            continue;
        EXPECT_TRUE(calcRunning(*batch.replies[busyId])) << "busy just before the change";
        EXPECT_EQ(batch.indexOf(completed), -1) << "a cancelled measurement never completes; " << batch.all();
        EXPECT_EQ(batch.indexOf(completedCancelled, cancelled + 1), -1) << batch.all();
        EXPECT_EQ(batch.indexOf(started, 1), -1) << batch.all();
        const Reply after = session.call(simulation, calculate, CommandId::Get, busyQuery());
        ASSERT_EQ(after.result, 1u);
        EXPECT_FALSE(calcRunning(*after.message)) << "the measurement is idle once the run has ended";
    }
    ASSERT_TRUE(caught) << "in " << attempts << " attempts the calculation always ended before the change arrived";

    // The cancelled measurement calculates again, to its end, when nothing interferes.
    Batch again = sendTogether({ request(simulation, calculate, CommandId::Set, calculateTable(true)) });
    readInto(again, [&] { return again.indexOf(ended) >= 0; });
    EXPECT_EQ(again.indexOf(started), 0) << again.all();
    EXPECT_GT(again.indexOf(completed), 0) << again.all();
    EXPECT_GT(again.indexOf(ended), again.indexOf(completed)) << again.all();
    EXPECT_EQ(again.indexOf(completedCancelled), -1) << again.all();
}

} // namespace
} // namespace velmora::test
