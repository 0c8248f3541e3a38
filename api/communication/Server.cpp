#include "api/communication/Server.h"

#include "api/communication/AvoApiFactory.h"
#include "api/communication/ServerLog.h"
#include "api/communication/data/ApiClientMessage.h"
#include "core/HeapRelease.h"
#include "core/concurrency/ThreadRegistry.h"
#include "core/logger/TAVOLogger.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmora::communication {

Server& Server::instance()
{
    // Constructed first so that they are destroyed after the server, whose connection threads
    // use them until the server's destructor has ended them.
    AvoApiFactory::instance();
    TAVOLogger::instance();
    concurrency::keepThreadRegistryAlive();
    static Server server;
    return server;
}

void Server::prepareProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The heap keeps freed memory for the next frame and parameter block (the speed of large
    // echoes and of the codec rests on it); results and field-point sets, which a session frees
    // in bulk, hand theirs back instead. HeapRelease says how.
    HeapRelease::tuneForServer();
}

namespace {

// Failures of accept that only more free descriptors or memory can end.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

Server::Server() = default;

Server::~Server()
{
    stop();
}

void Server::initialize(const juce::String& newHost, int newPort)
{
    std::lock_guard<const Lock> guard(stateLock);
    if (running)
        return;

    std::string line = ServerLog::threadPrefix() + "Server is being initialized...: HOST='" + host.toStdString()
                       + "' -> '" + newHost.toStdString() + "', PORT='" + std::to_string(port) + "' -> '"
                       + std::to_string(newPort) + "'";
    connections.clear();
    port = newPort;
    host = newHost;
    initialized = port >= 0 && host.isNotEmpty();
    line += initialized ? " ... READY" : " ... NOT READY";
    ServerLog::write(line, true);
}

void Server::start()
{
    std::lock_guard<const Lock> guard(stateLock);
    const std::string prefix = ServerLog::threadPrefix();
    if (running)
    {
        ServerLog::write(prefix + "Server already running..." + host.toStdString() + ", PORT=" + std::to_string(port)
                             + ". # of connections: " + std::to_string(connections.size()),
                         true);
        return;
    }
    if (!initialized)
    {
        ServerLog::write(prefix + "Server was not initialized: HOST=" + host.toStdString()
                             + ", PORT=" + std::to_string(port) + ".",
                         false);
        return;
    }

    running = beginWaitingForSocket(port, host);
    port = listener ? listener->getBoundPort() : -1;
    if (running)
    {
        ServerLog::write(prefix + "Server started: HOST=" + host.toStdString() + ", PORT=" + std::to_string(port)
                             + ". # of connections: " + std::to_string(connections.size()),
                         true);
        return;
    }
    stop();
    ServerLog::write(prefix + "Failed to start server: HOST=" + host.toStdString() + ", PORT=" + std::to_string(port)
                         + ".",
                     false);
}

void Server::stop()
{
    std::vector<std::shared_ptr<ServerConnection>> ending;
    {
        std::lock_guard<const Lock> guard(stateLock);
        std::string line = ServerLog::threadPrefix() + "Stopping server...: ";
        ending = connections.snapshot();
        for (const auto& connection : ending)
            line += "ID=" + std::to_string(connection->getId()) + ", ";
        connections.clear();
        stopListening();
        running = false;
        line += "... Closed.";
        ServerLog::write(line, true);
    }
    // Ended outside the state lock: a reader still executing a request may be sending a
    // notification, which takes that lock.
    ending.clear();
}

bool Server::isRunning() const
{
    std::lock_guard<const Lock> guard(stateLock);
    return running;
}

int Server::getPort() const
{
    std::lock_guard<const Lock> guard(stateLock);
    return port;
}

void Server::setFrameTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<const Lock> guard(stateLock);
    frameTimeout = timeout;
}

bool Server::beginWaitingForSocket(int portNumber, const juce::String& bindAddress)
{
    stopListening();
    if (portNumber < 0 || portNumber > 65535)
        return false;
    // The address is converted like inet_addr does. A text that is no IPv4 address (a host name)
    // converts to 255.255.255.255, which Linux would bind; it is refused here instead.
    in_addr address{};
    if (bindAddress.isNotEmpty() && ::inet_aton(bindAddress.toRawUTF8(), &address) == 0)
        return false;

    auto socket = std::make_unique<juce::StreamingSocket>();
    if (!socket->createListener(portNumber, bindAddress))
        return false;

    listener = std::move(socket);
    acceptShouldExit = false;
    acceptThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "JUCE IPC server");
        run();
    });
    return true;
}

void Server::stopListening()
{
    acceptShouldExit = true;
    if (listener)
        ::shutdown(listener->getRawSocketHandle(), SHUT_RDWR); // wakes poll and accept
    if (acceptThread.joinable())
        acceptThread.join();
    // Closed only now that the accept thread has ended, so its handle is never reused under it.
    listener.reset();
}

void Server::run()
{
    const int handle = listener->getRawSocketHandle();
    std::chrono::milliseconds backOff{0};
    while (!acceptShouldExit)
    {
        pollfd pfd{handle, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, 200);
        if (acceptShouldExit)
            break;
        if (ready <= 0)
            continue;

        errno = 0;
        std::unique_ptr<juce::StreamingSocket> client(listener->waitForNextConnection());
        const int error = errno;
        if (acceptShouldExit)
            break;
        if (!client)
        {
            // The waiting client stays in the backlog, so the poll above would report it again at
            // once: without a pause this thread would spin until a descriptor frees up.
            if (outOfResources(error))
            {
                if (backOff.count() == 0)
                    ServerLog::write(ServerLog::threadPrefix() + "Cannot accept connections (" + std::strerror(error)
                                         + "); trying again until descriptors free up.",
                                     false);
                backOff = backOff.count() == 0 ? acceptBackOffStart : std::min(backOff * 2, acceptBackOffLimit);
                pauseAccepting(backOff);
            }
            continue;
        }
        backOff = std::chrono::milliseconds(0);
        try
        {
            createConnectionObject(std::move(client));
        }
        catch (const std::exception& e)
        {
            ServerLog::write(ServerLog::threadPrefix() + "Connection could not be set up: " + e.what(), false);
        }
    }
}

void Server::pauseAccepting(std::chrono::milliseconds backOff) const
{
    constexpr std::chrono::milliseconds slice{25};
    for (auto left = backOff; left.count() > 0 && !acceptShouldExit; left -= slice)
        std::this_thread::sleep_for(std::min(left, slice));
}

void Server::createConnectionObject(std::unique_ptr<juce::StreamingSocket> socket)
{
    std::lock_guard<const Lock> guard(stateLock);
    purgeLostConnections();
    if (connections.size() >= maxConnections)
    {
        // Closed by the socket's destruction; the client sees the end of the stream at once.
        ServerLog::write(ServerLog::threadPrefix() + "Connection refused: " + std::to_string(connections.size())
                             + " connections open, at most " + std::to_string(maxConnections) + ".",
                         false);
        return;
    }

    const std::uint64_t id = connectionsCreated++;
    ServerLog::write(ServerLog::threadPrefix() + "New connection: ID=" + std::to_string(id)
                         + ". # of connections: " + std::to_string(connections.size()),
                     true);

    // The socket is attached before the connection is listed, and a connection counts as lost
    // only once its reader has ended, so no purge can take a connection that is being set up.
    auto connection = std::make_shared<ServerConnection>(id, std::move(socket), FrameWriter::defaultLimits, frameTimeout);
    connections.push_back(connection);
    connection->start();
}

void Server::purgeLostConnections()
{
    std::lock_guard<const Lock> guard(stateLock);
    for (std::size_t i = connections.size(); i-- > 0;)
    {
        std::shared_ptr<ServerConnection> connection = connections.at(i);
        if (connection && !connection->isConnected())
        {
            connections.erase(i);
            connection.reset(); // its reader has ended, so this only joins a finished thread
        }
    }
}

void Server::sendMessage(std::uint64_t connectionId, data::ApiClientMessage& message)
{
    std::lock_guard<const Lock> guard(stateLock);
    purgeLostConnections();
    for (const auto& connection : connections.snapshot())
    {
        if (connection && connection->getId() == connectionId)
        {
            connection->send(message);
            return;
        }
    }
    ServerLog::write("Connection '" + std::to_string(connectionId) + "' not found.", false);
}

} // namespace velmora::communication
