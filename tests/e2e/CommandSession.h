#pragma once

// Request and reply over a live connection for the command end-to-end tests: one call per verb
// with the request's parameters filled by the test, replies matched by MessageId and the
// notifications that arrive in between kept for the test to read.

#include "TestClient.h"

#include "api/CommandId.h"
#include "api/ResultCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace velmora::test {

using communication::data::ApiClientMessage;
using Params = communication::data::PropertiesEx;

struct Reply
{
    std::uint32_t result = 0; // 0: no reply came
    std::shared_ptr<ApiClientMessage> message;

    const Params& params() const { return *message->getParams(); }

    template <typename T>
    T value(const char* key) const
    {
        T out{};
        EXPECT_TRUE(message && params().getValue(key, out)) << "reply key " << key;
        return out;
    }
    bool has(const char* key) const { return message && params().contains({ key }); }
};

class CommandSession
{
public:
    explicit CommandSession(TestClient& connection) : client(connection) {}

    // A call left unanswered for timeout, the server idle, gives an empty reply (result 0); a
    // server at work is waited for, however loaded the machine.
    Reply call(std::uint32_t subject, std::uint32_t property, CommandId verb,
               const std::function<void(Params&)>& fill = {}, std::chrono::seconds timeout = std::chrono::seconds(20))
    {
        const std::uint64_t id = nextId++;
        auto request = makeRequest(id, subject, property, static_cast<std::uint32_t>(verb));
        if (fill)
            fill(*request->getParams());
        Reply reply;
        if (!client.send(*request))
            return reply;
        for (;;)
        {
            auto message = client.readMessage(timeout);
            if (!message)
                break;
            if (message->getHeader()->getMessageId() == id)
            {
                reply.result = static_cast<std::uint32_t>(message->getHeader()->getResultCode());
                reply.message = std::move(message);
                break;
            }
            other.push_back(std::move(message));
        }
        return reply;
    }

    // The next message that is no reply to a call (a notification), waiting up to timeout.
    std::shared_ptr<ApiClientMessage> nextOther(std::chrono::milliseconds timeout)
    {
        if (other.empty())
            return client.readMessage(timeout);
        auto message = std::move(other.front());
        other.pop_front();
        return message;
    }

    // MessageIds of calls start here; notifications subscribed with ids below it stay apart.
    std::uint64_t nextId = 1000;

private:
    TestClient& client;
    std::deque<std::shared_ptr<ApiClientMessage>> other;
};

inline std::uint32_t code(ResultCodes result)
{
    return static_cast<std::uint32_t>(result);
}

} // namespace velmora::test
