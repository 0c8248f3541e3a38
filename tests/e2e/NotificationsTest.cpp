/*
 * Checks how calculation notifications reach clients over the wire: a client subscribes under a
 * MessageId of its own, starts or cancels a calculation, and the test compares the notifications
 * that arrive, the id they carry and their order against the reply. The fixture's send reads one
 * connection up to the reply that carries the request's own id, and keeps every message that came
 * before it, so notifications raised while the request is handled can be checked in sequence. A
 * calculation needs a linked model, so buildMeasurement must run before calculateSet in each test.
 * Request ids come from a counter, while subscription ids are small constants chosen by each test.
 */
#include "CommandKeys.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/ResultCodes.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using communication::data::ApiClientMessage;
using MessagePtr = std::shared_ptr<ApiClientMessage>;

// Keys of the requests used here: (subject, property).
constexpr std::uint32_t measurementProperty = 42, groupProperty = 43;
// Verb codes sent as the header's command id; subscribing uses add and unsubscribing uses remove
// on the simulation's notifications property.
constexpr std::uint32_t get = 1, set = 2, add = 5, remove = 6;

// The header triple, not the MessageId, marks a notification, because a notification carries the
// subscriber's id rather than the id of the request that raised it.
bool isNotification(const ApiClientMessage& message)
{
    const auto header = message.getHeader();
    return header->getCommandSubject() == simulation && header->getCommandProperty() == notifications
           && header->getCommandId() == get;
}

// A message without CalcNotificationStatus yields 0, and no loop here treats 0 as the end of a
// run.
std::int64_t statusOf(const ApiClientMessage& message)
{
    std::int64_t status = 0;
    message.getParams()->getValue("CalcNotificationStatus", status);
    return status;
}

// One AVORunner for the suite. Every test starts from an empty model (Reset, which also drops
// every subscription from the engine) and subscribes with MessageIds of its own.
class Notifications : public RunnerSuite<Notifications>
{
protected:
    // The base set-up runs first; after a fatal failure there, no request is sent. The Reset must
    // then get exactly one reply.
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(send(reset, remove, simulation).reply.size(), 1u);
    }

    // reply holds zero or one message. It stays empty when sending failed or the connection
    // stopped yielding messages before the reply came.
    struct Exchange
    {
        std::vector<MessagePtr> reply;  // the reply, when it came
        std::vector<MessagePtr> before; // notifications that came before it, in order
    };

    // Sends a request and reads up to its reply; notifications of subscription are kept.
    Exchange send(std::uint32_t property, std::uint32_t verb, std::uint32_t subject,
                  const std::function<void(communication::data::PropertiesEx&)>& fill = {}, TestClient* on = nullptr)
    {
        // on lets a test send over a second connection; null means the suite's own client.
        TestClient& connection = on ? *on : client;
        // Each request takes a fresh id from the counter so that its reply can be told apart from
        // everything else on the line.
        const std::uint64_t id = nextMessageId++;
        auto request = makeRequest(id, subject, property, verb);
        if (fill)
            fill(*request->getParams());
        Exchange exchange;
        if (!connection.send(*request))
            return exchange;
        // The loop ends at the first non-notification with this request's id. Every other message,
        // from any subscription, goes into before. When readMessage yields nothing, the loop ends
        // with reply still empty.
        while (auto message = connection.readMessage())
        {
            if (message->getHeader()->getMessageId() == id && !isNotification(*message))
            {
                exchange.reply.push_back(message);
                break;
            }
            exchange.before.push_back(message);
        }
        return exchange;
    }

    // Subscribes under messageId and returns the reply's result.
    std::uint32_t subscribe(std::uint64_t messageId, TestClient& on)
    {
        // The subscription is keyed by the request's own MessageId, and later notifications for it
        // carry that id.
        return verbWithId(messageId, add, on);
    }
    std::uint32_t unsubscribe(std::uint64_t messageId, TestClient& on) { return verbWithId(messageId, remove, on); }

    // Sends the verb to the simulation's notifications under messageId and returns the reply's
    // result, or 0 when no reply came.
    std::uint32_t verbWithId(std::uint64_t messageId, std::uint32_t verb, TestClient& on)
    {
        const auto reply = on.roundTrip(*makeRequest(messageId, simulation, notifications, verb));
        return reply ? resultOf(*reply) : 0;
    }

    // Reply value of key as uint64, 0 when missing.
    static std::uint64_t uidOf(const Exchange& exchange, const char* key)
    {
        // Looks only at the first reply. For example, a reply without key, or a failed send, gives
        // 0.
        std::uint64_t uid = 0;
        if (!exchange.reply.empty())
            exchange.reply.front()->getParams()->getValue(key, uid);
        return uid;
    }

    // An amp rack (a model with no cluster and no amp rack calculates nothing) and a measurement
    // of three points; 0 when a step failed.
    std::uint64_t buildMeasurement()
    {
        // The rack comes first; without it the build stops and returns 0, which every caller
        // asserts against.
        const Exchange rack = send(ampRack, add, modelSubject);
        if (uidOf(rack, "AmpRackUID") == 0)
        {
            ADD_FAILURE() << "Model/AmpRack Add made no amp rack";
            return 0;
        }
        // A field of three points, a group and a measurement of MeasType 0 are made here. The two
        // members Adds below then put the field into the group and the group into the measurement.
        const std::uint64_t field = uidOf(send(fieldpoints, add, simulation, [](auto& params) {
            params.add("Vertices", std::vector<data::Triplet>{ { 1.0, 0.0, 1.2 }, { 2.0, 0.0, 1.2 }, { 3.0, 0.0, 1.2 } });
        }), "UID");
        const std::uint64_t group = uidOf(send(groupProperty, add, simulation), "UID");
        const std::uint64_t measurement = uidOf(send(measurementProperty, add, simulation, [](auto& params) {
            params.add("MeasType", std::int64_t(0));
        }), "UID");
        EXPECT_NE(field, 0u);
        EXPECT_NE(group, 0u);
        EXPECT_NE(measurement, 0u);
        // The inner lambda captures uid and uids by value, so it stays valid after fill returns
        // and while send runs it.
        const auto fill = [](std::uint64_t uid, std::vector<std::uint64_t> uids) {
            return [uid, uids](communication::data::PropertiesEx& params) {
                params.add("UID", uid);
                params.add("UIDs", uids);
            };
        };
        // at(0) throws when no reply came, so a missing reply fails the test instead of reading an
        // empty vector.
        EXPECT_EQ(resultOf(*send(members, add, groupSubject, fill(group, { field })).reply.at(0)), 1u);
        EXPECT_EQ(resultOf(*send(members, add, measurementSubject, fill(measurement, { group })).reply.at(0)), 1u);
        return measurement;
    }

    // Sends a one-row table of UID and Calculate. start true starts the measurement's run; the
    // tests show that false yields a canceled event followed by a begin and an end.
    Exchange calculateSet(std::uint64_t measurement, bool start, TestClient* on = nullptr)
    {
        return send(calculate, set, simulation, [measurement, start](auto& params) {
            data::PropertyTable table;
            table.addHeader({ "UID", "Calculate" });
            table.addRow({ measurement, start });
            params.add("Calculate", table);
        }, on);
    }

    // Reads notifications of subscription until one of status 2 (or the timeout); returns all.
    static std::vector<std::string> readUntilEnd(TestClient& connection, std::uint64_t subscription)
    {
        std::vector<std::string> seen;
        // Each read waits up to 10 s. Messages that are not notifications of this subscription are
        // skipped. The loop ends at status 2, or when nothing arrives in time.
        while (auto message = connection.readMessage(10s))
        {
            if (!isNotification(*message) || message->getHeader()->getMessageId() != subscription)
                continue;
            seen.push_back(calculationEvent(*message));
            if (statusOf(*message) == 2)
                break;
        }
        return seen;
    }

    // Every message passed in must be a notification of the given subscription. A mismatch records
    // a failure but still adds the message's text, so the comparison that follows stays readable.
    static std::vector<std::string> describeAll(const std::vector<MessagePtr>& messages, std::uint64_t subscription)
    {
        std::vector<std::string> texts;
        for (const auto& message : messages)
        {
            EXPECT_TRUE(isNotification(*message));
            EXPECT_EQ(message->getHeader()->getMessageId(), subscription);
            texts.push_back(calculationEvent(*message));
        }
        return texts;
    }

    // Starts far above the subscription ids used here (5, 15, 25, 26, 35), so no request's reply
    // shares an id with a subscription.
    std::uint64_t nextMessageId = 100000;
};


TEST_F(Notifications, CalculationEventsArriveWithTheSubscribingMessageId)
{
    const std::uint64_t measurement = buildMeasurement();
    ASSERT_NE(measurement, 0u);
    // Subscribing under 5 comes after the build, so the events of building the model are not under
    // test.
    ASSERT_EQ(subscribe(5, client), 1u);

    const Exchange started = calculateSet(measurement, true);
    ASSERT_EQ(started.reply.size(), 1u);
    EXPECT_EQ(resultOf(*started.reply[0]), 1u);
    // The first event is raised while the start request is handled, so at least one notification
    // comes before the reply.
    ASSERT_FALSE(started.before.empty()) << "the start is raised by the request itself";
    const auto& first = *started.before.front();
    const auto header = first.getHeader();
    EXPECT_EQ(header->getMessageId(), 5u);
    EXPECT_EQ(header->getCommandId(), get);
    EXPECT_EQ(header->getCommandSubject(), simulation);
    EXPECT_EQ(header->getCommandProperty(), notifications);
    EXPECT_EQ(resultOf(first), 1u);
    EXPECT_EQ(header->getApiVersion(), 1u);

    std::vector<std::string> events = describeAll(started.before, 5);
    // The run may end after the reply. When the last event read so far is not "2", the rest is
    // read from the connection. The whole sequence must be "1", then "3 <measurement uid>", then
    // "2".
    if (events.back() != "2")
        for (const auto& more : readUntilEnd(client, 5))
            events.push_back(more);
    EXPECT_EQ(events, (std::vector<std::string>{ "1", "3 " + std::to_string(measurement), "2" }));

    EXPECT_EQ(unsubscribe(5, client), 1u);
}

TEST_F(Notifications, CancelRequestIsAnsweredAfterItsCancelledCompletion)
{
    const std::uint64_t measurement = buildMeasurement();
    ASSERT_NE(measurement, 0u);
    ASSERT_EQ(subscribe(15, client), 1u);

    // With Calculate false, the tests expect all three events before the reply, in the order
    // canceled, begin, end.
    const Exchange cancelled = calculateSet(measurement, false);
    ASSERT_EQ(cancelled.reply.size(), 1u);
    EXPECT_EQ(resultOf(*cancelled.reply[0]), 1u);
    // The run that starts nothing begins and ends inside the request, too.
    EXPECT_EQ(describeAll(cancelled.before, 15),
              (std::vector<std::string>{ "3 " + std::to_string(measurement) + " canceled", "1", "2" }));

    EXPECT_EQ(unsubscribe(15, client), 1u);
}

TEST_F(Notifications, RemoveEndsTheSubscriptionFromAnyConnection)
{
    const std::uint64_t measurement = buildMeasurement();
    ASSERT_NE(measurement, 0u);
    ASSERT_EQ(subscribe(25, client), 1u);
    ASSERT_EQ(subscribe(26, client), 1u);

    // A second connection to the same runner removes subscription 25, which was made on the first
    // connection.
    TestClient other(runner->getPort());
    ASSERT_TRUE(other.isConnected());
    EXPECT_EQ(unsubscribe(25, other), 1u);
    // The second Remove under the same id is expected to answer 404.
    EXPECT_EQ(unsubscribe(25, other), 404u) << "nothing is left under 25";

    // Only subscription 26 hears the next run.
    const Exchange started = calculateSet(measurement, false);
    ASSERT_EQ(started.reply.size(), 1u);
    EXPECT_EQ(describeAll(started.before, 26),
              (std::vector<std::string>{ "3 " + std::to_string(measurement) + " canceled", "1", "2" }));

    EXPECT_EQ(unsubscribe(26, client), 1u);
    // After the last unsubscribe there is no notification before the reply, and no frame arrives
    // within the next 300 ms.
    const Exchange silent = calculateSet(measurement, false);
    ASSERT_EQ(silent.reply.size(), 1u);
    EXPECT_TRUE(silent.before.empty()) << "no subscription is left";
    EXPECT_FALSE(client.readFrame(300ms).has_value());
}

TEST_F(Notifications, OnlyAddAndRemoveAreServed)
{
    // Each verb other than add and remove must answer 501. Id 35 was never subscribed, so its
    // Remove answers 404.
    for (const std::uint32_t verb : { get, set, 3u, 4u, 7u })
        EXPECT_EQ(verbWithId(35, verb, client), 501u) << "verb " << verb;
    EXPECT_EQ(unsubscribe(35, client), 404u);
}

} // namespace
} // namespace velmora::test
