#pragma once

#include "api/communication/FrameWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::communication {

namespace data {
class ApiClientMessage;
}

// One framed connection over a TCP socket. A frame is an 8-byte head (the magic 0x7661766F and
// a signed payload length, both little-endian) and the payload. Frames are read on the
// connection's own reader thread, one after the other; writes go through a FrameWriter, so no
// caller ever blocks on a slow peer.
//
// The reader closes the connection on a head that is not ours, breaks off or declares more than
// maxFrameLength bytes, on a payload cut short by the peer, and on a frame that has begun but
// then goes frameTimeout without a byte (a peer that sends half a frame holds nothing for long);
// such a payload is never delivered. Between frames a connection may stay idle for ever. Memory
// for a payload grows with the bytes that actually arrive.
class ClientConnection
{
public:
    static constexpr std::uint32_t frameMagic = 0x7661766F;
    static constexpr std::int32_t maxFrameLength = 256 << 20;
    static constexpr std::chrono::milliseconds defaultFrameTimeout{60000};

    ClientConnection(std::uint64_t id, std::unique_ptr<juce::StreamingSocket> socket,
                     FrameWriter::Limits limits = FrameWriter::defaultLimits,
                     std::chrono::milliseconds frameTimeout = defaultFrameTimeout);
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;
    virtual ~ClientConnection();

    // Reports the connection (connectionMade) and starts its reader thread.
    void start();

    // Stops reading and writing and waits for the reader thread; never call it on that thread.
    // A subclass calls it first in its destructor, so that no callback reaches a half-destroyed
    // object.
    void disconnect();

    // True from construction until the reader thread has ended, so a connection that is being
    // set up is never taken for a lost one.
    bool isConnected() const { return !readerFinished; }
    std::uint64_t getId() const { return id; }

    // Parses one payload and queues the request; false when it cannot be read. An exception of
    // the parser passes through; messageIdRead then holds the MessageId if the header was read.
    bool received(const juce::MemoryBlock& frame, std::uint64_t* messageIdRead = nullptr);

    // Writes one message as a frame; failures are reported only in the log.
    void send(data::ApiClientMessage& message);

protected:
    // Called on the thread that accepted the socket, before the reader starts.
    virtual void connectionMade();
    // Called once, when the connection ends for whatever reason.
    virtual void connectionLost();
    // Called on the reader thread for every complete frame; the next frame is read only after
    // it returns.
    virtual void messageReceived(const juce::MemoryBlock& frame);

    // Parsed requests waiting to be executed, oldest first; touched only by the reader thread.
    std::deque<std::unique_ptr<data::ApiClientMessage>> messages;

private:
    enum class ReadResult
    {
        Frame,
        Skipped,
        Closed
    };

    void readLoop();
    ReadResult readFrame(juce::MemoryBlock& payload);
    ReadResult readPayload(juce::MemoryBlock& payload, std::int32_t length);
    // Whether bytes can be read within the time (or the socket has failed or ended).
    bool dataArrivesWithin(int milliseconds);
    // Reads up to size bytes, fewer only when the stream ends or, once the frame has begun
    // (frameBegun, or a first byte read here), when frameTimeout passes without a byte; stalled
    // tells that case.
    int readFully(void* buffer, int size, bool frameBegun, bool& stalled);
    // Waits up to frameTimeout for the socket to become readable (or to end); false on timeout.
    bool waitForBytes() const;
    void logStall(std::size_t have, std::size_t total, const char* what) const;
    void closeSocket();
    void notifyLost();
    void log(const std::string& what) const;

    const std::uint64_t id;
    const std::chrono::milliseconds frameTimeout;
    std::unique_ptr<juce::StreamingSocket> socket;
    std::mutex socketMutex; // the handle is shut down and closed under it, never reused meanwhile
    FrameWriter writer;
    std::atomic<bool> stopping{false};
    std::atomic<bool> readerFinished{false};
    // Bytes of the largest frame sent since the reader took the current request (notifications
    // from other threads included; only a hint for trimming the heap).
    std::atomic<std::size_t> largestReply{0};
    std::once_flag lostOnce;
    std::thread reader;
};

} // namespace velmora::communication
