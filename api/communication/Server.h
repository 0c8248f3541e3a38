#pragma once

#include "api/communication/ServerConnection.h"
#include "core/Lock.h"
#include "core/SaferVector.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace velmora::communication {

namespace data {
class ApiClientMessage;
}

// The process's only door: one listening IPv4 socket whose accept thread gives every client a
// ServerConnection, numbered from 0 in the order of creation, never twice. Engine threads reach
// a client through sendMessage by that number.
//
// At most maxConnections are live at once; a client beyond them is closed at once (with one log
// line) and gets no number. When the process is out of descriptors the accept thread waits a few
// milliseconds, growing to acceptBackOffLimit, before it tries again, instead of spinning.
//
// Lock order: the state lock, then the list lock (the SaferVector's own); never the reverse.
// The list lock is held only for single reads or changes of the list.
class Server
{
public:
    // The process-wide server; the process uses only this one.
    static Server& instance();

    // Process-wide settings a serving process needs, made once at start-up before any thread:
    // a write to a peer that has gone is an error, not SIGPIPE; and the heap keeps freed memory,
    // blocks up to 32 MiB included, instead of returning it to the system after each large
    // message, which costs a TLB shootdown across all threads and page faults on the next one.
    // Results and field-point sets are exempt: they give their memory back when released
    // (HeapRelease).
    static void prepareProcess();

    // A design application needs a handful of connections.
    static constexpr std::size_t maxConnections = 256;
    static constexpr std::chrono::milliseconds acceptBackOffStart{5};
    static constexpr std::chrono::milliseconds acceptBackOffLimit{500};

    Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Stops listening and ends every connection.
    ~Server();

    // Takes host and port for the next start; ignored while running. Ready with a port of 0 or
    // more and a non-empty host (an IPv4 address in dotted form).
    void initialize(const juce::String& host, int port);
    // Listens and starts accepting; on failure the server is stopped again.
    void start();
    // Ends every connection and stops listening.
    void stop();
    bool isRunning() const;
    // The port actually bound while running (-1 after a failed start).
    int getPort() const;
    // How long a frame that has begun may go without a byte before its connection is closed; for
    // the connections accepted from then on.
    void setFrameTimeout(std::chrono::milliseconds timeout);

    // Sends one frame to the connection with that id, after deleting the connections that have
    // ended. Never blocks on the peer.
    void sendMessage(std::uint64_t connectionId, data::ApiClientMessage& message);

private:
    bool beginWaitingForSocket(int portNumber, const juce::String& bindAddress);
    void stopListening();
    void run();
    // Sleeps for backOff, or less when the server stops meanwhile.
    void pauseAccepting(std::chrono::milliseconds backOff) const;
    void createConnectionObject(std::unique_ptr<juce::StreamingSocket> socket);
    // Deletes the connections whose reader has ended; takes the state lock.
    void purgeLostConnections();

    SaferVector<std::shared_ptr<ServerConnection>> connections;
    bool running = false;
    bool initialized = false;
    int port = 0;
    juce::String host;
    Lock stateLock;

    std::uint64_t connectionsCreated = 0; // the next connection's id
    std::chrono::milliseconds frameTimeout = ClientConnection::defaultFrameTimeout;
    std::unique_ptr<juce::StreamingSocket> listener;
    std::atomic<bool> acceptShouldExit{false};
    std::thread acceptThread;
};

} // namespace velmora::communication
