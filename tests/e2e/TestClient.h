#pragma once

#include "api/communication/data/ApiClientMessage.h"
#include "api/data/PropertyTable.h"
#include "tests/api/communication/MakeRequest.h"

#include "IdleDeadline.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// One frame as it came off the wire.
struct Frame
{
    std::uint32_t magic = 0;
    std::int32_t length = 0;
    Bytes payload;
};

// A blocking TCP client of the server's framed protocol, on 127.0.0.1 only. It sends whatever
// bytes a test wants (good frames, broken ones) and reads frames, replies or notifications alike.
// A read gives up after its timeout unless the server is at work then, and from then on once the
// server has been idle for the timeout (IdleDeadline): a reply that a loaded machine delays still
// arrives, and "nothing more comes" is only concluded of a server that has nothing left to do.
class TestClient
{
public:
    static constexpr std::uint32_t magic = 0x7661766F;

    TestClient() = default;
    explicit TestClient(int port) { connect(port); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;
    ~TestClient();

    bool connect(int port, std::chrono::milliseconds timeout = 5s);
    bool isConnected() const { return handle >= 0; }

    bool sendRaw(const void* data, std::size_t size);
    bool sendRaw(const Bytes& bytes) { return sendRaw(bytes.data(), bytes.size()); }
    bool send(const communication::data::ApiClientMessage& message) { return sendRaw(frame(message)); }

    // The next frame, or nothing when the timeout passes (the server idle) or the server closes
    // the connection.
    std::optional<Frame> readFrame(std::chrono::milliseconds timeout = 10s);
    // The next frame parsed as a message; null on timeout, close or an unparsable payload.
    std::shared_ptr<communication::data::ApiClientMessage> readMessage(std::chrono::milliseconds timeout = 10s);
    // Sends request and reads one frame back as a message.
    std::shared_ptr<communication::data::ApiClientMessage>
    roundTrip(const communication::data::ApiClientMessage& request, std::chrono::milliseconds timeout = 10s);

    // True when the server ends the stream within the timeout; frames still arriving are skipped.
    bool waitForClose(std::chrono::milliseconds timeout = 10s);

    // Whether the server has ended the stream (seen by a read).
    bool peerClosed() const { return ended; }
    // The process at the other end of the connection (this one for a server in the test's own
    // process), found on first use; -1 when it cannot be found.
    pid_t serverProcess();

    // Ends the client's sending side; the server sees the end of the stream, replies still come.
    void shutdownWrite();
    // Closes with a reset instead of an orderly end, as a crashed peer would.
    void abort();
    void close();
    int getHandle() const { return handle; }

    // Frame of a message: magic, payload length, payload (the serialised message).
    static Bytes frame(const communication::data::ApiClientMessage& message);
    // Frame around arbitrary payload bytes.
    static Bytes frame(const Bytes& payload, std::uint32_t frameMagic = magic);
    static Bytes serialize(const communication::data::ApiClientMessage& message);
    static std::shared_ptr<communication::data::ApiClientMessage> parse(const Bytes& payload);

private:
    std::optional<Frame> readFrame(IdleDeadline& deadline);
    // Reads exactly size bytes before the deadline passes; false on timeout or end of stream.
    bool readExactly(void* buffer, std::size_t size, IdleDeadline& deadline);

    int handle = -1;
    bool ended = false;
    pid_t server = 0; // the serving process; 0: not looked for yet
};

// Little-endian helpers for hand-made frames.
void appendLittleEndian(Bytes& bytes, std::uint64_t value, int size);

inline std::uint32_t resultOf(const communication::data::ApiClientMessage& reply)
{
    return static_cast<std::uint32_t>(reply.getHeader()->getResultCode());
}

// A calculation event as text: "1", "2" or "2 canceled", "3 <uid>" or "3 <uid> canceled".
inline std::string calculationEvent(const communication::data::ApiClientMessage& message)
{
    const auto& params = *message.getParams();
    std::int64_t status = 0;
    params.getValue("CalcNotificationStatus", status);
    std::string text = std::to_string(status);
    std::vector<std::uint64_t> measurements;
    if (params.getValue("Measurements", measurements))
        for (const auto uid : measurements)
            text += " " + std::to_string(uid);
    bool canceled = false;
    if (params.getValue("Canceled", canceled) && canceled)
        text += " canceled";
    return text;
}

// A cell of a reply's table; the test fails when the row has no such column of that type.
template <typename T>
T cell(const data::PropertyTable& table, std::size_t row, const char* column)
{
    T out{};
    EXPECT_TRUE(table.getCell(row, column, out)) << column << " of row " << row;
    return out;
}

} // namespace velmora::test
