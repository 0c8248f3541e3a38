#include "api/communication/ClientConnection.h"

#include "api/communication/ServerLog.h"
#include "api/communication/data/ApiClientHeader.h"
#include "api/communication/data/ApiClientMessage.h"
#include "core/HeapRelease.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace velmora::communication {

namespace {

constexpr int readChunk = 65536;
constexpr std::size_t initialPayloadCapacity = std::size_t(1) << 20;
// A request or reply from this size on is followed by a trim of the heap once the peer pauses
// for idleBeforeTrimMs; smaller ones, the common case, never trim.
constexpr std::size_t largeFrame = std::size_t(1) << 20;
constexpr int idleBeforeTrimMs = 100;

std::uint32_t readLittleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

ClientConnection::ClientConnection(std::uint64_t id, std::unique_ptr<juce::StreamingSocket> socket,
                                   FrameWriter::Limits limits, std::chrono::milliseconds frameTimeout)
    : id(id), frameTimeout(frameTimeout), socket(std::move(socket)),
      writer(this->socket->getRawSocketHandle(), limits, [this](const std::string& reason) {
          log("Connection closed, " + reason + ". ID=" + std::to_string(this->id));
      })
{
}

ClientConnection::~ClientConnection()
{
    disconnect();
    ServerLog::write(ServerLog::threadPrefix() + "Connection socket terminated. ID=" + std::to_string(id), true);
}

void ClientConnection::log(const std::string& what) const
{
    ServerLog::write(ServerLog::threadPrefix() + what, false);
}

void ClientConnection::start()
{
    // The reader reads the handle with plain blocking reads (readFully); the writer asks for
    // non-blocking sends per call and does not depend on this state.
    const int handle = socket->getRawSocketHandle();
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags != -1 && (flags & O_NONBLOCK) != 0)
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    connectionMade();
    reader = std::thread([this] {
        pthread_setname_np(pthread_self(), "JUCE IPC");
        readLoop();
    });
}

void ClientConnection::disconnect()
{
    stopping = true;
    writer.stop(false);
    {
        std::lock_guard<std::mutex> guard(socketMutex);
        if (socket->getRawSocketHandle() >= 0)
            ::shutdown(socket->getRawSocketHandle(), SHUT_RDWR);
    }
    if (reader.joinable() && reader.get_id() != std::this_thread::get_id())
        reader.join();
    closeSocket();
    notifyLost();
    readerFinished = true;
}

void ClientConnection::closeSocket()
{
    std::lock_guard<std::mutex> guard(socketMutex);
    socket->close();
}

void ClientConnection::notifyLost()
{
    std::call_once(lostOnce, [this] { connectionLost(); });
}

void ClientConnection::readLoop()
{
    juce::MemoryBlock payload;
    bool trimPending = false;
    while (!stopping)
    {
        // What a large request or reply decoded and built was freed at the top of this thread's
        // heap, where the server's allocator settings keep it for the next message. Once the peer
        // pauses, it goes back to the system; a burst of large frames keeps reusing it instead.
        // The frame buffer itself stays for the next frame.
        if (trimPending && !dataArrivesWithin(idleBeforeTrimMs))
        {
            HeapRelease::trimNow();
            trimPending = false;
        }
        const ReadResult result = readFrame(payload);
        if (result == ReadResult::Closed)
            break;
        if (result == ReadResult::Frame)
        {
            largestReply = 0;
            try
            {
                messageReceived(payload);
            }
            catch (...)
            {
                // An exception must never end the reader without closing the connection.
                log("Request handling failed, connection closed. ID=" + std::to_string(id));
                break;
            }
            if (std::max<std::size_t>(payload.getSize(), largestReply.load()) >= largeFrame)
                trimPending = true;
        }
    }

    // Replies already queued still reach a peer that only half-closed, each write step bounded by
    // the writer's stall timeout; a disconnect drops them.
    writer.stop(!stopping);
    closeSocket();
    notifyLost();
    readerFinished = true;
}

bool ClientConnection::dataArrivesWithin(int milliseconds)
{
    pollfd ready{ socket->getRawSocketHandle(), POLLIN, 0 };
    return ::poll(&ready, 1, milliseconds) != 0; // an error too: the read that follows reports it
}

int ClientConnection::readFully(void* buffer, int size, bool frameBegun, bool& stalled)
{
    // One system call per piece: the socket class would ask for the handle's blocking state before
    // every read, a second system call for each head and each payload. Only this thread reads the
    // handle, and it is closed only after this thread has left its loop (closeSocket). Only the
    // first byte of a frame may be waited for without limit; after it a read that finds nothing
    // waits for the socket with the frame timeout, which costs no call while bytes keep coming.
    const int handle = socket->getRawSocketHandle();
    int have = 0;
    stalled = false;
    while (have < size)
    {
        const bool idle = !frameBegun && have == 0;
        const auto got = ::recv(handle, static_cast<char*>(buffer) + have, static_cast<std::size_t>(size - have),
                                idle ? 0 : MSG_DONTWAIT);
        if (got > 0)
            have += static_cast<int>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else if (got < 0 && !idle && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (waitForBytes())
                continue;
            stalled = true;
            break;
        }
        else
            break; // the end of the stream, a shutdown or a socket error
    }
    return have;
}

bool ClientConnection::waitForBytes() const
{
    // Counted from the start rather than towards a deadline, which a very long timeout would
    // put beyond the clock's range.
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited >= frameTimeout)
            return false;
        const auto left = frameTimeout - waited;
        // A shutdown by disconnect or by a failed writer wakes the poll as the end of the stream.
        pollfd pfd{socket->getRawSocketHandle(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the next read reports the error
    }
}

void ClientConnection::logStall(std::size_t have, std::size_t total, const char* what) const
{
    log("Frame stalled, no byte for " + std::to_string(frameTimeout.count()) + " ms (" + std::to_string(have) + " of "
        + std::to_string(total) + what + "), connection closed. ID=" + std::to_string(id));
}

ClientConnection::ReadResult ClientConnection::readFrame(juce::MemoryBlock& payload)
{
    std::uint8_t head[8];
    bool stalled = false;
    const int got = readFully(head, sizeof(head), false, stalled);
    if (got == 0 || stopping || writer.hasFailed())
        return ReadResult::Closed; // an orderly end between frames, or one we caused
    if (stalled)
    {
        logStall(static_cast<std::size_t>(got), sizeof(head), " header bytes");
        return ReadResult::Closed;
    }
    if (got < static_cast<int>(sizeof(head)))
    {
        log("Frame header cut short (" + std::to_string(got) + " of 8 bytes), connection closed. ID="
            + std::to_string(id));
        return ReadResult::Closed;
    }
    if (readLittleEndian32(head) != frameMagic)
    {
        log("Invalid frame header, connection closed. ID=" + std::to_string(id));
        return ReadResult::Closed;
    }

    const auto length = static_cast<std::int32_t>(readLittleEndian32(head + 4));
    if (length <= 0)
        return ReadResult::Skipped; // a frame without payload
    if (length > maxFrameLength)
    {
        log("Frame too large (" + std::to_string(length) + " bytes, at most " + std::to_string(maxFrameLength)
            + "), connection closed. ID=" + std::to_string(id));
        return ReadResult::Closed;
    }
    return readPayload(payload, length);
}

ClientConnection::ReadResult ClientConnection::readPayload(juce::MemoryBlock& payload, std::int32_t length)
{
    // Up to 1 MiB is taken at once; beyond that the block grows with what has arrived (doubling),
    // never straight to the declared length. The payload stays in this one block up to the
    // parser, which reads it in place. Blocks above 32 MiB are mapped memory (the allocator's
    // mapping threshold, Server::prepareProcess), which grows by remapping its pages, not by
    // copying them; smaller ones grow in the heap, whose pages are already there.
    const auto total = static_cast<std::size_t>(length);
    std::size_t have = 0;
    std::size_t capacity = std::min<std::size_t>(total, initialPayloadCapacity);
    payload.setSize(capacity, false);
    while (have < total)
    {
        const int want = static_cast<int>(std::min<std::size_t>(total - have, readChunk));
        if (capacity < have + static_cast<std::size_t>(want))
        {
            capacity = std::min(total, std::max(capacity * 2, have + static_cast<std::size_t>(want)));
            payload.setSize(capacity, false);
        }
        bool stalled = false;
        const int got = readFully(static_cast<char*>(payload.getData()) + have, want, true, stalled);
        have += static_cast<std::size_t>(got);
        if (got < want)
        {
            if (stalled && !stopping && !writer.hasFailed())
                logStall(have, total, " bytes");
            else if (!stopping && !writer.hasFailed())
                log("Frame cut short (" + std::to_string(have) + " of " + std::to_string(total)
                    + " bytes), dropped, connection closed. ID=" + std::to_string(id));
            return ReadResult::Closed;
        }
    }
    return ReadResult::Frame;
}

bool ClientConnection::received(const juce::MemoryBlock& frame, std::uint64_t* messageIdRead)
{
    auto message = std::make_unique<data::ApiClientMessage>();
    juce::MemoryInputStream stream(frame, false);
    std::uint64_t consumed = 0;
    try
    {
        consumed = message->unserialize(stream, static_cast<unsigned long>(frame.getSize()));
    }
    catch (...)
    {
        // The header comes first; if it was read, its MessageId lets the error reply match.
        if (messageIdRead != nullptr)
            *messageIdRead = message->getHeader()->getMessageId();
        throw;
    }

    if (consumed == 0 || message->getHeader()->getSignature() != frameMagic)
    {
        log("Invalid message received. ID=" + std::to_string(id));
        return false;
    }
    if (messageIdRead != nullptr)
        *messageIdRead = message->getHeader()->getMessageId();

    if (ServerLog::isOpen())
    {
        ServerLog::write("Message received", true);
        ServerLog::write(message->toString(), false);
    }
    messages.push_back(std::move(message));
    return true;
}

void ClientConnection::send(data::ApiClientMessage& message)
{
    juce::MemoryBlock frame;
    {
        juce::MemoryOutputStream stream(frame, false);
        stream.preallocate(256);
        stream.writeInt(static_cast<int>(frameMagic));
        stream.writeInt(0); // the payload length, patched below
        message.serialize(stream);
        stream.flush();
    }
    const auto length = static_cast<std::uint32_t>(frame.getSize() - 8);
    if (frame.getSize() > largestReply.load())
        largestReply = frame.getSize();
    auto* bytes = static_cast<std::uint8_t*>(frame.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));

    if (writer.write(std::move(frame)))
    {
        if (ServerLog::isOpen())
        {
            ServerLog::write("Message sent", true);
            ServerLog::write(message.toString(), false);
        }
        return;
    }
    log("Failed to send message (message id = " + std::to_string(message.getHeader()->getMessageId()) + ")");
}

void ClientConnection::connectionMade()
{
    ServerLog::write(ServerLog::threadPrefix() + "Connection established: ID=" + std::to_string(id) + ", HOST="
                         + socket->getHostName().toStdString() + ", PORT=" + std::to_string(socket->getPort()),
                     true);
}

void ClientConnection::connectionLost()
{
    ServerLog::write(ServerLog::threadPrefix() + "Connection lost. ID=" + std::to_string(id), true);
}

void ClientConnection::messageReceived(const juce::MemoryBlock& frame)
{
    received(frame);
}

} // namespace velmora::communication
