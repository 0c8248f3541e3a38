/*
 * Implements the test client over a blocking loopback socket. Frames are an 8-byte little-endian
 * head (magic, payload length) followed by the payload: frame and serialize build them, and
 * readFrame and parse take them apart. Reads go through readExactly, which polls until an
 * IdleDeadline passes. The deadline asks serverProcess which process serves the connection.
 * serverProcess finds that process by matching the connection's two addresses in the kernel's TCP
 * table and then looking for the owner of that socket; the result is cached in server until close.
 * ended records an end of stream seen by readExactly or waitForClose, and connect clears it.
 */
#include "TestClient.h"

#include "SocketOwners.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace velmora::test {

using communication::data::ApiClientMessage;
using Clock = std::chrono::steady_clock;

namespace {

// Clamped at 0, because a negative timeout would make poll wait without limit.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// Lowest byte first; bytes beyond size are dropped, e.g. 0x0102 with size 4 gives 02 01 00 00.
void appendLittleEndian(Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TestClient::~TestClient()
{
    close();
}

// Closes first, so a reconnect drops the old socket and the cached server. The do-while makes at
// least one attempt even with a zero timeout, and a new socket is made for each attempt.
bool TestClient::connect(int port, std::chrono::milliseconds timeout)
{
    close();
    const auto deadline = Clock::now() + timeout;
    do
    {
        const int h = ::socket(AF_INET, SOCK_STREAM, 0);
        if (h < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(h, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        {
            // TCP_NODELAY sends small frames at once instead of holding them back.
            const int one = 1;
            ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            handle = h;
            ended = false;
            return true;
        }
        ::close(h);
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE; a send of 0 bytes counts as failure.
bool TestClient::sendRaw(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto sent = ::send(handle, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Each poll waits only until the deadline's next check. A quiet poll ends the read only once
// passed() says so, and recv returning 0 marks the end of the stream.
bool TestClient::readExactly(void* buffer, std::size_t size, IdleDeadline& deadline)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0)
    {
        pollfd pfd{handle, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, deadline.untilNextCheckMs());
        if (ready == 0)
        {
            if (deadline.passed())
                return false;
            continue;
        }
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        const auto got = ::recv(handle, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ended = true;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Frame> TestClient::readFrame(std::chrono::milliseconds timeout)
{
    // The deadline asks serverProcess about the process behind this connection.
    IdleDeadline deadline([this] { return serverProcess(); }, timeout);
    return readFrame(deadline);
}

// The magic is not checked here, so tests can read wrong frames as they are. A length of zero or
// less leaves the payload empty.
std::optional<Frame> TestClient::readFrame(IdleDeadline& deadline)
{
    if (handle < 0)
        return std::nullopt;
    std::uint8_t head[8];
    if (!readExactly(head, sizeof(head), deadline))
        return std::nullopt;
    Frame frame;
    frame.magic = juce::ByteOrder::littleEndianInt(head);
    frame.length = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(head + 4));
    if (frame.length > 0)
    {
        frame.payload.resize(static_cast<std::size_t>(frame.length));
        if (!readExactly(frame.payload.data(), frame.payload.size(), deadline))
            return std::nullopt;
    }
    return frame;
}

std::shared_ptr<ApiClientMessage> TestClient::readMessage(std::chrono::milliseconds timeout)
{
    const auto frame = readFrame(timeout);
    // Any other magic yields null, just like a timeout.
    if (!frame || frame->magic != magic)
        return nullptr;
    return parse(frame->payload);
}

// server is 0 until the first lookup and is set to -1 before searching, so a failed search is
// remembered and not repeated. Without a connection the answer is -1.
pid_t TestClient::serverProcess()
{
    if (server != 0 || handle < 0)
        return handle < 0 ? -1 : server;
    server = -1;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localSize = sizeof(local);
    socklen_t peerSize = sizeof(peer);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
        || ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return server;
    // The server's end of this connection is the socket whose own address is this client's peer
    // and whose peer is this client.
    const auto written = [](const sockaddr_in& address) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
        return std::string(text);
    };
    const std::string serverSide = written(peer);
    const std::string clientSide = written(local);
    // An earlier connection between the same two ports may linger in the table without a socket
    // (inode 0): only a live one has an owner.
    for (const TcpSocket& socket : tcpSockets(::getpid()))
        if (socket.local == serverSide && socket.remote == clientSide && socket.inode != 0)
            return server = ownerOfSocket(socket.inode);
    return server;
}

// Null when the request cannot be sent, without waiting for a reply.
std::shared_ptr<ApiClientMessage> TestClient::roundTrip(const ApiClientMessage& request,
                                                        std::chrono::milliseconds timeout)
{
    if (!send(request))
        return nullptr;
    return readMessage(timeout);
}

// Discards any frames still arriving until recv reports the end; a poll that times out returns
// false.
bool TestClient::waitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    char buffer[65536];
    while (!ended)
    {
        pollfd pfd{handle, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready == 0)
            return false;
        if (ready < 0 && errno == EINTR)
            continue;
        const auto got = ::recv(handle, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ended = true;
    }
    return true;
}

void TestClient::shutdownWrite()
{
    if (handle >= 0)
        ::shutdown(handle, SHUT_WR);
}

// Linger on with a zero time makes close send a reset instead of an orderly end.
void TestClient::abort()
{
    if (handle < 0)
        return;
    const linger reset{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close();
}

// Resets server to 0, so the next connection looks up its own server.
void TestClient::close()
{
    if (handle >= 0)
        ::close(handle);
    handle = -1;
    server = 0;
}

Bytes TestClient::serialize(const ApiClientMessage& message)
{
    juce::MemoryOutputStream stream;
    message.serialize(stream);
    const auto* data = static_cast<const std::uint8_t*>(stream.getData());
    return Bytes(data, data + stream.getDataSize());
}

// The length is written as 4 bytes of the payload size, after the 4-byte magic; 8 bytes are
// reserved for this head.
Bytes TestClient::frame(const Bytes& payload, std::uint32_t frameMagic)
{
    Bytes bytes;
    bytes.reserve(payload.size() + 8);
    appendLittleEndian(bytes, frameMagic, 4);
    appendLittleEndian(bytes, payload.size(), 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes TestClient::frame(const ApiClientMessage& message)
{
    return frame(serialize(message));
}

// A payload that unserialize reads as 0 bytes gives null instead of a half-filled message.
std::shared_ptr<ApiClientMessage> TestClient::parse(const Bytes& payload)
{
    auto message = std::make_shared<ApiClientMessage>();
    juce::MemoryInputStream stream(payload.data(), payload.size(), false);
    if (message->unserialize(stream, static_cast<unsigned long>(payload.size())) == 0)
        return nullptr;
    return message;
}

} // namespace velmora::test
