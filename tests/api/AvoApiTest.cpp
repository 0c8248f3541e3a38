/*
 * Tests how an AvoApi subclass routes requests. TestApi registers command objects under
 * subject/property keys, and executeCommand picks the command by the header's subject and
 * property, then the operation by commandId 1 to 7. It copies the request's ids and the API's own
 * version into the reply. The test commands write which verb ran, or which requester was current,
 * into the reply's parameters, so each test reads back what the dispatcher did. Further tests
 * cover rejected keys and verbs, a null request, parallel calls into one command, registration and
 * key hashing, the base Command's defaults, and AvoApiFactory's one-time creation of an API per
 * version.
 */
#include "api/CommandId.h"
#include "api/communication/AvoApi.h"
#include "api/communication/AvoApiFactory.h"
#include "api/communication/Echo.h"
#include "api/communication/data/ApiClientMessage.h"
#include "api/communication/data/PropertiesEx.h"
#include "tests/api/communication/MakeRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace velmora::communication {
namespace {

using data::ApiClientMessage;
using test::makeRequest;

// Answers every verb with a code of its own and names the verb in the response.
class VerbRecorder : public Command
{
public:
    // Each verb answers with a different code, so a test can tell from the reply's result code
    // alone which operation ran.
    ResultCodes executeGet(const velmora::data::Properties&, velmora::data::Properties& out) const override
    {
        return answer(out, "Get", ResultCodes::Ok);
    }
    ResultCodes executeGetList(const velmora::data::Properties&, velmora::data::Properties& out) const override
    {
        return answer(out, "GetList", ResultCodes::OkWithWarning);
    }
    ResultCodes executeGetMin(const velmora::data::Properties&, velmora::data::Properties& out) const override
    {
        return answer(out, "GetMin", ResultCodes::Failed);
    }
    ResultCodes executeGetMax(const velmora::data::Properties&, velmora::data::Properties& out) const override
    {
        return answer(out, "GetMax", ResultCodes::NotFound);
    }
    ResultCodes executeSet(const velmora::data::Properties&, velmora::data::Properties& out) override
    {
        return answer(out, "Set", ResultCodes::NotReady);
    }
    ResultCodes executeAdd(const velmora::data::Properties&, velmora::data::Properties& out) override
    {
        return answer(out, "Add", ResultCodes::InvalidArgument);
    }
    ResultCodes executeRemove(const velmora::data::Properties&, velmora::data::Properties& out) override
    {
        return answer(out, "Remove", ResultCodes::ValueRejected);
    }

private:
    // The "Verb" entry is written only when an operation ran, which is why the reject cases can
    // check for its absence.
    ResultCodes answer(velmora::data::Properties& out, const char* verb, ResultCodes code) const
    {
        out.add("Verb", std::string(verb));
        return code;
    }
};

// Reports the requester the API object recorded, after a pause that lets other requests in.
class Requester : public Command
{
public:
    // Copies the recorded ids under the command's lock, sleeps 50 µs, then compares them again:
    // Stable is false if connectionId or messageId changed while this request was still running.
    ResultCodes executeGet(const velmora::data::Properties&, velmora::data::Properties& out) const override
    {
        std::lock_guard<const Lock> guard(lock);
        const std::uint64_t connection = connectionId;
        const std::uint64_t message = messageId;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        out.add("ConnectionId", connection);
        out.add("MessageId", message);
        out.add("Stable", connection == connectionId && message == messageId);
        return ResultCodes::Ok;
    }
};

// Version 3 differs from the header default of 1, so a reply's version shows it came from the API.
// Subject 9 hosts both a Requester at property 51 and a bare Command at 40, so only the property
// separates them.
class TestApi : public AvoApi
{
public:
    void initialize() override
    {
        setApiVersion(3);
        registerCommand<VerbRecorder>({5, 20});
        registerCommand<Echo>({1, 1});
        registerCommand<Requester>({9, 51});
        registerCommand<Command>({9, 40});
    }
};

// Casts the enum to its number, so that expectations can be written as raw codes.
std::uint32_t resultOf(const ApiClientMessage& reply)
{
    return static_cast<std::uint32_t>(reply.getHeader()->getResultCode());
}

class AvoApiDispatch : public testing::Test
{
protected:
    // Commands exist only after initialize, and each test gets a fresh TestApi.
    void SetUp() override { api.initialize(); }
    TestApi api;
};

TEST_F(AvoApiDispatch, EachVerbReachesItsOperation)
{
    // Maps each commandId to the VerbRecorder operation it must reach; message ids run from 11 to
    // 17.
    const std::pair<std::uint32_t, const char*> verbs[] = {{1, "Get"}, {2, "Set"},    {3, "GetMin"}, {4, "GetMax"},
                                                           {5, "Add"}, {6, "Remove"}, {7, "GetList"}};
    for (const auto& [commandId, verb] : verbs)
    {
        const auto reply = api.executeCommand(makeRequest(10 + commandId, 5, 20, commandId), 0);
        std::string called;
        ASSERT_TRUE(reply->getParams()->getValue("Verb", called)) << commandId;
        EXPECT_EQ(called, verb) << commandId;
    }
    // commandId 2 reaches executeSet, which answers NotReady, and commandId 6 reaches
    // executeRemove, which answers ValueRejected. The expected numbers are those codes' values, so
    // the dispatcher passes the command's result into the header untranslated.
    EXPECT_EQ(resultOf(*api.executeCommand(makeRequest(1, 5, 20, 2), 0)), 424u);
    EXPECT_EQ(resultOf(*api.executeCommand(makeRequest(1, 5, 20, 6), 0)), 4162u) << "results pass unchanged";
}

TEST_F(AvoApiDispatch, ReplyCarriesTheRequestsIdsAndTheApisVersion)
{
    auto message = makeRequest(77, 5, 20, 1);
    // The request claims version 9 and arrives on connection 4, yet the reply shows version 3 from
    // setApiVersion, so the request's version is not echoed.
    message->getHeader()->setApiVersion(9);
    const auto header = api.executeCommand(message, 4)->getHeader();
    EXPECT_EQ(header->getMessageId(), 77u);
    EXPECT_EQ(header->getCommandSubject(), 5u);
    EXPECT_EQ(header->getCommandProperty(), 20u);
    EXPECT_EQ(header->getCommandId(), 1u);
    EXPECT_EQ(header->getApiVersion(), 3u);
}

// name becomes the test-name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct RejectCase
{
    const char* name;
    std::uint32_t subject, property, commandId, result;
};

class AvoApiRejects : public AvoApiDispatch, public testing::WithParamInterface<RejectCase>
{
};

TEST_P(AvoApiRejects, AnswersWithoutParametersButWithTheIds)
{
    const auto& c = GetParam();
    const auto reply = api.executeCommand(makeRequest(5, c.subject, c.property, c.commandId), 0);
    EXPECT_EQ(resultOf(*reply), c.result);
    // A missing "Verb" shows that no VerbRecorder operation ran, even when the key itself was
    // registered.
    EXPECT_FALSE(reply->getParams()->contains({"Verb"}));
    EXPECT_EQ(reply->getHeader()->getMessageId(), 5u);
    EXPECT_EQ(reply->getHeader()->getCommandSubject(), c.subject);
    EXPECT_EQ(reply->getHeader()->getCommandProperty(), c.property);
    EXPECT_EQ(reply->getHeader()->getCommandId(), c.commandId);
}

// commandIds 0, 8 and 0xFFFFFFFF fall outside the seven verbs, and 5/21 and the swapped 20/5 are
// keys with no command; all of these expect 402. The bare Command at 9/40 and Echo asked to Set
// both expect 501, the same code as the base Command's defaults.
INSTANTIATE_TEST_SUITE_P(Cases, AvoApiRejects,
                         testing::Values(RejectCase{"VerbZero", 5, 20, 0, 402}, RejectCase{"VerbEight", 5, 20, 8, 402},
                                         RejectCase{"VerbHuge", 5, 20, 0xFFFFFFFF, 402},
                                         RejectCase{"UnknownProperty", 5, 21, 1, 402},
                                         RejectCase{"SwappedKey", 20, 5, 1, 402},
                                         RejectCase{"DefaultGet", 9, 40, 1, 501},
                                         RejectCase{"DefaultRemove", 9, 40, 6, 501},
                                         RejectCase{"EchoSet", 1, 1, 2, 501}),
                         [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST_F(AvoApiDispatch, NullRequest_Answers400WithZeroIds)
{
    // Even a null request gets a reply object: its ids are 0, but it still carries the API's
    // version 3.
    const auto reply = api.executeCommand(nullptr, 0);
    EXPECT_EQ(resultOf(*reply), 400u);
    EXPECT_EQ(reply->getHeader()->getMessageId(), 0u);
    EXPECT_EQ(reply->getHeader()->getApiVersion(), 3u);
}

TEST_F(AvoApiDispatch, Echo_CopiesTheRequestAndLeavesItAlone)
{
    // Subject 1, property 1 with commandId 1 runs Echo's Get.
    auto message = makeRequest(1, 1, 1, 1);
    message->getParams()->add("UID", std::uint32_t(5));
    message->getParams()->add("Name", std::string("x"));
    const auto reply = api.executeCommand(message, 0);
    EXPECT_EQ(resultOf(*reply), 1u);
    std::uint32_t uid = 0;
    std::uint64_t wide = 0;
    std::string name;
    // The lower-case key still finds "UID", so the lookup ignores the case of keys.
    EXPECT_TRUE(reply->getParams()->getValue("uid", uid));
    // A value stored as uint32 cannot be read as uint64: reading requires the exact stored type.
    EXPECT_FALSE(reply->getParams()->getValue("UID", wide)) << "types are kept exactly";
    EXPECT_TRUE(reply->getParams()->getValue("Name", name));
    EXPECT_EQ(uid, 5u);
    EXPECT_EQ(name, "x");
    // The reply has its own parameter object, and the request keeps its entries, so Echo copies
    // them rather than moving them.
    EXPECT_NE(reply->getParams(), message->getParams());
    EXPECT_TRUE(message->getParams()->contains({"UID"}));
}

TEST_F(AvoApiDispatch, ConcurrentRequestsToOneCommand_EachSeesItsOwnRequester)
{
    // Thread t sends on connection 100+t with message ids t*1000+r. For example, thread 2, round 7
    // sends message 2007 on connection 102. Since r stays below 200, no two threads share an id.
    constexpr int threads = 4;
    constexpr int rounds = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
            {
                const std::uint64_t messageId = std::uint64_t(t) * 1000 + r;
                const auto reply = api.executeCommand(makeRequest(messageId, 9, 51, 1), 100 + t);
                std::uint64_t connection = 0, message = 0;
                bool stable = false;
                reply->getParams()->getValue("ConnectionId", connection);
                reply->getParams()->getValue("MessageId", message);
                reply->getParams()->getValue("Stable", stable);
                // Mismatches are counted in an atomic and checked after the join, rather than
                // asserted inside the workers.
                if (connection != 100u + t || message != messageId || !stable)
                    ++wrong;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(AvoApi, RegisterCommand_ReplacesAndCreatesOneInstancePerKey)
{
    TestApi api;
    api.initialize();
    // initialize registered four distinct keys.
    EXPECT_EQ(api.getCommandCount(), 4u);
    const auto before = api.findCommand({1, 1});
    // Registering again at {1,1} replaces that entry and keeps the count at 4. Adding {2,1} then
    // raises it to 5, and every key gets its own new instance.
    api.registerCommand<Echo>({1, 1});
    api.registerCommand<Echo>({2, 1});
    EXPECT_EQ(api.getCommandCount(), 5u);
    EXPECT_NE(api.findCommand({1, 1}), before);
    EXPECT_NE(api.findCommand({1, 1}), api.findCommand({2, 1}));
    // A key never registered yields null.
    EXPECT_EQ(api.findCommand({3, 3}), nullptr);
}

TEST(CommandKey, HashIsThePackedKey)
{
    // The subject fills the high 32 bits and the property the low ones: (5 << 32) | 16 =
    // 21474836496.
    EXPECT_EQ(CommandKey::Hash{}(CommandKey(5, 16)), (std::size_t(5) << 32) | 16u);
    EXPECT_EQ(CommandKey(CommandSubject::Surface, CommandProperty::Orientation), CommandKey(8, 16));
    // Order matters: swapping subject and property gives a different key.
    EXPECT_NE(CommandKey(5, 16), CommandKey(16, 5));
}

TEST(Command, DefaultsAnswerNotImplementedAndWriteNothing)
{
    Command command;
    data::PropertiesEx in, out;
    in.add("UID", std::uint64_t(1));
    const ResultCodes results[] = {command.executeGet(in, out),    command.executeGetList(in, out),
                                   command.executeGetMin(in, out), command.executeGetMax(in, out),
                                   command.executeSet(in, out),    command.executeAdd(in, out),
                                   command.executeRemove(in, out)};
    for (const ResultCodes result : results)
        EXPECT_EQ(result, ResultCodes::NotImplemented);
    // The defaults write nothing to out and never copy entries from in.
    EXPECT_FALSE(out.contains({"UID"}));
}

TEST(AvoApiFactory, UnregisteredVersion_IsNull)
{
    AvoApiFactory factory;
    // With nothing registered, every version yields null.
    EXPECT_EQ(factory.getApi(1), nullptr);
    EXPECT_EQ(factory.getApi(2), nullptr);
}

TEST(AvoApiFactory, FirstRequestsCreateAndInitialiseOnce)
{
    AvoApiFactory factory;
    std::atomic<int> created{0};
    // The creator counts its calls, so the test can prove that only one instance is made.
    factory.registerApi(1, [&created] {
        ++created;
        return std::make_shared<TestApi>();
    });

    std::vector<std::shared_ptr<AvoApi>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = factory.getApi(1); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(created.load(), 1);
    ASSERT_NE(seen[0], nullptr);
    // Version 3 is set only in TestApi::initialize, so this shows the factory initialises the
    // instance before any caller receives it.
    EXPECT_EQ(seen[0]->getApiVersion(), 3u) << "handed out initialised";
    for (const auto& api : seen)
        EXPECT_EQ(api, seen[0]);
    EXPECT_EQ(factory.getApi(2), nullptr);
}

} // namespace
} // namespace velmora::communication
