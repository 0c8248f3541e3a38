/*
 * Drives a running server over the wire through TestClient and checks each reply's header and
 * parameters against what the request asked for. The Echo command (subject 1, property 1, verb 1)
 * is the probe: it answers result 1 and returns its parameters, so the other tests use it as a
 * known-good request. Dispatch, version checks and unparsable payloads cover the error results
 * 402, 501, 401 and 400. The last tests send raw bytes to check framing: several frames in one
 * write, an empty frame, and a frame cut short. The final two open extra connections to show that
 * one client's stalled or busy reader does not hold up another's.
 */
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/ResultCodes.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora::test {
namespace {

using communication::data::ApiClientMessage;

// One AVORunner for the whole suite: these tests only send requests.
class Requests : public RunnerSuite<Requests>
{
protected:

};


TEST_F(Requests, Echo_ReturnsItsParametersWithTheirTypes)
{
    // makeRequest takes the message id, subject, property and command id in that order; the checks
    // at 41–44 read each of them back from the reply.
    auto request = makeRequest(4242, 1, 1, 1);
    auto params = request->getParams();
    params->add("Flag", true);
    params->add("Int", std::int32_t(-7));
    // -2^40 needs more than 32 bits, so it only survives the round trip if the 64-bit integer type
    // is kept.
    params->add("Int64", -(std::int64_t(1) << 40));
    params->add("UID", std::uint64_t(17));
    params->add("Gain", 2.5);
    params->add("Name", std::string("line array"));
    // The empty middle string checks that an empty element is neither dropped nor merged with its
    // neighbours.
    params->add("Names", std::vector<std::string>{"a", "", "c"});
    params->add("Values", std::vector<double>{1.0, -0.5});

    const auto reply = client.roundTrip(*request);
    ASSERT_TRUE(reply);
    const auto header = reply->getHeader();
    EXPECT_EQ(resultOf(*reply), 1u);
    EXPECT_EQ(header->getMessageId(), 4242u);
    EXPECT_EQ(header->getCommandSubject(), 1u);
    EXPECT_EQ(header->getCommandProperty(), 1u);
    EXPECT_EQ(header->getCommandId(), 1u);
    EXPECT_EQ(header->getApiVersion(), 1u);

    const auto& out = *reply->getParams();
    bool flag = false;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t uid = 0;
    double gain = 0;
    std::string name;
    std::vector<std::string> names;
    std::vector<double> values;
    ASSERT_TRUE(out.getValue("Flag", flag));
    ASSERT_TRUE(out.getValue("Int", i32));
    ASSERT_TRUE(out.getValue("Int64", i64));
    ASSERT_TRUE(out.getValue("uid", uid));
    ASSERT_TRUE(out.getValue("Gain", gain));
    ASSERT_TRUE(out.getValue("Name", name));
    ASSERT_TRUE(out.getValue("Names", names));
    ASSERT_TRUE(out.getValue("Values", values));
    EXPECT_TRUE(flag);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, -(std::int64_t(1) << 40));
    EXPECT_EQ(uid, 17u);
    EXPECT_EQ(gain, 2.5);
    EXPECT_EQ(name, "line array");
    EXPECT_EQ(names, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(values, (std::vector<double>{1.0, -0.5}));
}

TEST_F(Requests, Echo_EmptyRequest_AnswersOkWithoutParameters)
{
    // With no parameters the reply is just the header and an empty parameter block, which the size
    // check below pins.
    const auto frame = client.roundTrip(*makeRequest(1, 1, 1, 1));
    ASSERT_TRUE(frame);
    EXPECT_EQ(resultOf(*frame), 1u);
    EXPECT_FALSE(frame->getParams()->contains({"anything"}));
    EXPECT_EQ(TestClient::serialize(*frame).size(), 36u + 8u) << "an empty parameter block is 8 bytes";
}

struct DispatchCase
{
    const char* name;
    std::uint32_t subject, property, commandId;
    std::uint32_t result;
};

class Dispatch : public Requests, public testing::WithParamInterface<DispatchCase>
{
};

TEST_P(Dispatch, AnswersWithTheRequestsIdsAndTheResult)
{
    const auto& c = GetParam();
    // Message id 900 plus the verb, e.g. 907 for verb 7, makes every case's reply id distinct and
    // checkable.
    auto request = makeRequest(900 + c.commandId, c.subject, c.property, c.commandId);
    request->getParams()->add("UID", std::uint64_t(5));
    const auto reply = client.roundTrip(*request);
    ASSERT_TRUE(reply);
    const auto header = reply->getHeader();
    EXPECT_EQ(resultOf(*reply), c.result);
    EXPECT_EQ(header->getMessageId(), 900u + c.commandId);
    EXPECT_EQ(header->getCommandSubject(), c.subject);
    EXPECT_EQ(header->getCommandProperty(), c.property);
    EXPECT_EQ(header->getCommandId(), c.commandId);
    // Only failing cases are checked for missing parameters; a successful Echo returns UID like
    // any other parameter.
    if (c.result != 1)
        EXPECT_FALSE(reply->getParams()->contains({"UID"})) << "an error writes no parameters";
}

// Each case names its own test, so a failure reports the case by name rather than by index.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    testing::Values(DispatchCase{"EchoGet", 1, 1, 1, 1}, DispatchCase{"EchoSetNotImplemented", 1, 1, 2, 501},
                    DispatchCase{"EchoGetListNotImplemented", 1, 1, 7, 501},
                    DispatchCase{"VerbZeroUnknown", 1, 1, 0, 402}, DispatchCase{"VerbEightUnknown", 1, 1, 8, 402},
                    DispatchCase{"UnregisteredPair", 1, 2, 1, 402},
                    DispatchCase{"UnassignedProperty", 5, 13, 1, 402},
                    DispatchCase{"UnknownSubject", 15, 1, 1, 402},
                    // Verbs these classes do not have, whatever else they implement.
                    DispatchCase{"StimulusGetMin", 9, 40, 3, 501},
                    DispatchCase{"SecondKeyOfClassAdd", 13, 9, 5, 501},
                    DispatchCase{"AmpRackAmpGet", 14, 76, 1, 501}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST_F(Requests, UnsupportedVersions_Answer401WithTheMessageId)
{
    struct Case
    {
        std::uint32_t messageVersion, apiVersion;
    };
    // Only message version 1 with API version 1 is accepted; raising or zeroing either one gives
    // 401.
    for (const Case c : {Case{2, 1}, Case{0, 1}, Case{1, 2}, Case{1, 7}})
    {
        auto request = makeRequest(31337, 1, 1, 1);
        request->getHeader()->setMessageVersion(c.messageVersion);
        request->getHeader()->setApiVersion(c.apiVersion);
        request->getParams()->add("Kept", true);
        const auto reply = client.roundTrip(*request);
        ASSERT_TRUE(reply) << c.messageVersion << "/" << c.apiVersion;
        EXPECT_EQ(resultOf(*reply), 401u) << c.messageVersion << "/" << c.apiVersion;
        EXPECT_EQ(reply->getHeader()->getMessageId(), 31337u);
        // The error reply carries the request's message id but leaves the command fields at zero,
        // unlike the 402 and 501 replies, which echo them.
        EXPECT_EQ(reply->getHeader()->getCommandSubject(), 0u) << "an error reply keeps default fields";
        EXPECT_FALSE(reply->getParams()->contains({"Kept"}));
    }
}

TEST_F(Requests, UnparsablePayloads_Answer400WithMessageIdZeroAndServeOn)
{
    // The frame's length field and the serialized message disagree by one byte either way, and 32
    // bytes cannot even hold the header, so none of the three can be parsed.
    auto valid = TestClient::serialize(*makeRequest(55, 1, 1, 1));
    Bytes oneLonger = valid;
    oneLonger.push_back(0);
    Bytes oneShorter(valid.begin(), valid.end() - 1);
    const Bytes thirtyTwo(valid.begin(), valid.begin() + 32);
    for (const Bytes& payload : {oneLonger, oneShorter, thirtyTwo})
    {
        ASSERT_TRUE(client.sendRaw(TestClient::frame(payload)));
        const auto reply = client.readMessage();
        ASSERT_TRUE(reply) << payload.size();
        EXPECT_EQ(resultOf(*reply), 400u) << payload.size();
        // Message id 0 because a payload that cannot be parsed gives no id to echo.
        EXPECT_EQ(reply->getHeader()->getMessageId(), 0u);
    }
    // A fresh request on the same connection still gets 1, so a bad frame is answered and skipped
    // rather than closing the connection.
    const auto after = client.roundTrip(*makeRequest(56, 1, 1, 1));
    ASSERT_TRUE(after);
    EXPECT_EQ(resultOf(*after), 1u);
}

TEST_F(Requests, ThreeFramesInOneWrite_ThreeRepliesInOrder)
{
    Bytes all;
    for (std::uint64_t id : {101, 102, 103})
    {
        // Message 102 uses verb 2, which the dispatch cases show answers 501; replies must keep
        // request order even when their results differ.
        const auto frame = TestClient::frame(*makeRequest(id, 1, 1, id == 102 ? 2 : 1));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(client.sendRaw(all));
    for (std::uint64_t id : {101, 102, 103})
    {
        const auto reply = client.readMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->getHeader()->getMessageId(), id);
        EXPECT_EQ(resultOf(*reply), id == 102 ? 501u : 1u);
    }
}

TEST_F(Requests, EmptyFrame_IsSkippedAndTheNextFrameIsRead)
{
    // A frame with a zero-length payload goes first; the server must read past it and answer only
    // the echo behind it.
    Bytes bytes = TestClient::frame(Bytes{});
    const auto echo = TestClient::frame(*makeRequest(7, 1, 1, 1));
    bytes.insert(bytes.end(), echo.begin(), echo.end());
    ASSERT_TRUE(client.sendRaw(bytes));
    const auto reply = client.readMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getHeader()->getMessageId(), 7u);
}

TEST_F(Requests, TwoConnections_AreServedConcurrently)
{
    // The first connection's reader is held inside a frame whose payload has not all arrived;
    // the second is served meanwhile.
    const auto held = TestClient::frame(*makeRequest(1, 1, 1, 1));
    // All but the last 10 bytes are sent, so the server has the length but still waits for the
    // rest of the payload.
    ASSERT_TRUE(client.sendRaw(held.data(), held.size() - 10));

    TestClient other(runner->getPort());
    // The timeout makes the test fail instead of hanging if the held reader blocks other
    // connections.
    const auto reply = other.roundTrip(*makeRequest(2, 1, 1, 1), 5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getHeader()->getMessageId(), 2u);

    // Sending the withheld 10 bytes completes the first frame, and its reply must still arrive.
    ASSERT_TRUE(client.sendRaw(held.data() + held.size() - 10, 10));
    const auto first = client.readMessage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getHeader()->getMessageId(), 1u);
}

TEST_F(Requests, ManyConnectionsAtOnce_EachGetsItsOwnReplies)
{
    constexpr int clients = 8;
    constexpr int rounds = 50;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counters need no lock; join() completes before
    // they are read.
    std::vector<int> matched(clients, 0);
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            TestClient mine(runner->getPort());
            for (int r = 0; r < rounds; ++r)
            {
                // The client number fills the high 32 bits and the round the low ones, e.g. client
                // 3 in round 7 gives 3·2^32 + 7, so no two requests share an id.
                const std::uint64_t id = std::uint64_t(c) << 32 | std::uint64_t(r);
                auto request = makeRequest(id, 1, 1, 1);
                request->getParams()->add("Id", id);
                const auto reply = mine.roundTrip(*request);
                std::uint64_t echoed = 0;
                // A round counts only if both the header id and the echoed parameter match, which
                // catches a reply sent to the wrong connection.
                if (reply && reply->getHeader()->getMessageId() == id && reply->getParams()->getValue("Id", echoed)
                    && echoed == id)
                    ++matched[c];
            }
        });
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < clients; ++c)
        EXPECT_EQ(matched[c], rounds) << "client " << c;
}

} // namespace
} // namespace velmora::test
