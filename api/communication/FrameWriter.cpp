#include "api/communication/FrameWriter.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace velmora::communication {

FrameWriter::FrameWriter(int socketHandle, Limits limits, std::function<void(const std::string&)> onFailure)
    : handle(socketHandle), limits(limits), onFailure(std::move(onFailure))
{
    thread = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter()
{
    stop(false);
}

long FrameWriter::sendSome(const void* data, std::size_t size) const
{
    // MSG_NOSIGNAL: a peer that has gone is an error here, never a SIGPIPE for the process.
    for (;;)
    {
        const auto sent = ::send(handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<long>(sent);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

std::function<void()> FrameWriter::failLocked(const std::string& reason)
{
    if (failed)
        return {};
    // The queue is left to the writer thread, which may be sending its front frame right now.
    failed = true;
    ::shutdown(handle, SHUT_RDWR);
    wake.notify_all();
    if (!onFailure)
        return {};
    return [callback = onFailure, reason] { callback(reason); };
}

bool FrameWriter::write(juce::MemoryBlock frame)
{
    std::function<void()> failure;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (failed || stopping)
            return false;

        std::size_t offset = 0;
        if (queue.empty())
        {
            const long sent = sendSome(frame.getData(), frame.getSize());
            if (sent < 0)
                failure = failLocked("the peer has gone");
            else
                offset = static_cast<std::size_t>(sent);
        }

        if (!failure && offset < frame.getSize())
        {
            const std::size_t rest = frame.getSize() - offset;
            if (pendingBytes > 0 && pendingBytes + rest > limits.maxPendingBytes)
            {
                failure = failLocked("the peer does not read (" + std::to_string(pendingBytes + rest)
                                     + " bytes pending)");
            }
            else
            {
                if (queue.empty())
                    frontOffset = offset;
                pendingBytes += rest;
                queue.push_back(std::move(frame));
                wake.notify_all();
            }
        }
    }
    if (failure)
    {
        failure();
        return false;
    }
    return true;
}

void FrameWriter::run()
{
    std::unique_lock<std::mutex> guard(mutex);
    runLoop(guard);
    threadDone = true;
    queue.clear();
    frontOffset = 0;
    pendingBytes = 0;
}

void FrameWriter::runLoop(std::unique_lock<std::mutex>& guard)
{
    for (;;)
    {
        wake.wait(guard, [this] { return failed || stopping || !queue.empty(); });
        if (failed || queue.empty() || (stopping && !flushOnStop))
            return;

        // The front frame stays queued, so writers append behind it, until it is sent whole;
        // deque references stay valid across push_back.
        const juce::MemoryBlock& front = queue.front();
        const char* data = static_cast<const char*>(front.getData()) + frontOffset;
        const std::size_t remaining = front.getSize() - frontOffset;
        guard.unlock();

        pollfd pfd{handle, POLLOUT, 0};
        int ready;
        do
            ready = ::poll(&pfd, 1, static_cast<int>(limits.stallTimeout.count()));
        while (ready < 0 && errno == EINTR);

        long sent = -1;
        std::string reason = "the peer has gone";
        if (ready == 0)
            reason = "the peer took nothing for " + std::to_string(limits.stallTimeout.count()) + " ms";
        else if (ready > 0)
            sent = sendSome(data, remaining);

        guard.lock();
        if (failed || (stopping && !flushOnStop))
            return;
        if (sent < 0)
        {
            if (auto failure = failLocked(reason))
            {
                guard.unlock();
                failure();
                guard.lock();
            }
            return;
        }
        frontOffset += static_cast<std::size_t>(sent);
        pendingBytes -= static_cast<std::size_t>(sent);
        if (frontOffset == front.getSize())
        {
            queue.pop_front();
            frontOffset = 0;
        }
    }
}

void FrameWriter::stop(bool flush)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A stop without flush also cuts short a flush already under way.
        if (!stopping || (flushOnStop && !flush))
        {
            stopping = true;
            flushOnStop = flush;
            // Wakes a writer waiting in poll. Once the writer thread has ended, the owner may have
            // closed the handle and the number may belong to another socket: never touched then.
            if (!flush && !threadDone)
                ::shutdown(handle, SHUT_RDWR);
            wake.notify_all();
        }
    }
    // Several threads may stop the writer at once (a disconnect and the reader's own end); one
    // joins, the others wait for it.
    std::lock_guard<std::mutex> joining(joinMutex);
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

bool FrameWriter::hasFailed() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return failed;
}

std::size_t FrameWriter::getPendingBytes() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return pendingBytes;
}

} // namespace velmora::communication
