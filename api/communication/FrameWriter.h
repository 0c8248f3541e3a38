#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::communication {

// The outgoing side of one connection: whole frames, written in the order they were queued, from
// any thread, without ever blocking the caller on the peer.
//
// A frame is sent at once when nothing is waiting before it and the socket takes it; the rest is
// queued and written by the writer's own thread. A peer that stops reading is bounded twice: once
// more than maxPendingBytes wait, or the socket takes nothing for stallTimeout, the writer fails,
// shuts the socket down (so the connection's reader ends too) and refuses further frames.
//
// The writer uses the socket handle but never closes it: its owner closes the socket only after
// stop() has returned, and the writer touches the handle no more once its thread has ended.
class FrameWriter
{
public:
    struct Limits
    {
        std::size_t maxPendingBytes;
        std::chrono::milliseconds stallTimeout;
    };
    static constexpr Limits defaultLimits{std::size_t(64) << 20, std::chrono::seconds(30)};

    // onFailure is called once, with the reason, on the thread that saw the failure, without the
    // writer's lock held.
    FrameWriter(int socketHandle, Limits limits, std::function<void(const std::string&)> onFailure);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter();

    // Queues one frame; false when the writer has failed or stopped (the frame is dropped) or
    // when this frame overflows the limit (the writer then fails).
    bool write(juce::MemoryBlock frame);

    // Ends the writer thread. With flush, frames still queued are written first, each step
    // bounded by the stall timeout. Without, the socket is shut down and the queue dropped.
    void stop(bool flush);

    bool hasFailed() const;
    std::size_t getPendingBytes() const;

private:
    void run();
    void runLoop(std::unique_lock<std::mutex>& guard);
    // Under mutex: marks the failure, shuts the socket down; returns the callback to run unlocked.
    std::function<void()> failLocked(const std::string& reason);
    // Non-blocking send of as much as the socket takes; -1 on a socket error.
    long sendSome(const void* data, std::size_t size) const;

    const int handle;
    const Limits limits;
    const std::function<void(const std::string&)> onFailure;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<juce::MemoryBlock> queue; // only the writer thread removes the front
    std::size_t frontOffset = 0;         // bytes of the front frame already sent
    std::size_t pendingBytes = 0;
    bool failed = false;
    bool stopping = false;
    bool flushOnStop = false;
    bool threadDone = false; // the writer thread has left its loop and uses the handle no more
    std::mutex joinMutex;
    std::thread thread;
};

} // namespace velmora::communication
