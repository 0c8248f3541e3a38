#include "core/logger/StandardErrorWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace velmora {

struct StandardErrorWriter::State : std::enable_shared_from_this<State>
{
    // A text, or the count of lines dropped at this place in the order.
    struct Entry
    {
        std::string text;
        std::uint64_t dropped = 0;
    };

    State(int fd, std::size_t capacity) : fd(fd), capacity(capacity) {}

    void run();
    void writeAll(const std::string& bytes) const;
    void startThreadLocked();

    const int fd;
    const std::size_t capacity;

    std::mutex mutex;
    std::condition_variable wake;    // the writer waits here for entries
    std::condition_variable written; // flush and the destructor wait here
    std::deque<Entry> queue;
    std::size_t queuedBytes = 0;     // of the texts in queue; markers do not count
    std::uint64_t entriesQueued = 0; // entries ever queued, markers included
    std::uint64_t entriesWritten = 0;
    std::uint64_t droppedTotal = 0;
    bool threadRunning = false;
    bool stopping = false;
};

namespace {

std::uint64_t linesIn(const std::string& text)
{
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
}

// The state of the process-wide writer, for the fork handlers.
StandardErrorWriter::State* processState = nullptr;

void lockProcessWriterForFork()
{
    if (processState != nullptr)
        processState->mutex.lock();
}

void unlockProcessWriterInParent()
{
    if (processState != nullptr)
        processState->mutex.unlock();
}

// The child has only the thread that forked: the parent's writer thread is not there, and what
// the parent had queued is the parent's to write. The waits of that thread are the parent's too,
// so the condition variables start afresh (the old ones are not destroyed: they may record it).
void resetProcessWriterInChild()
{
    if (processState == nullptr)
        return;
    StandardErrorWriter::State& state = *processState;
    state.queue.clear();
    state.queuedBytes = 0;
    state.entriesWritten = state.entriesQueued;
    state.threadRunning = false;
    new (&state.wake) std::condition_variable();
    new (&state.written) std::condition_variable();
    state.mutex.unlock();
}

void flushProcessWriterAtExit()
{
    StandardErrorWriter::instance().flush(StandardErrorWriter::exitFlushTimeout);
}

} // namespace

void StandardErrorWriter::State::writeAll(const std::string& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno == EINTR)
            continue;
        else
            return; // nobody can read it any more (a closed pipe, a bad descriptor): it is lost
    }
}

void StandardErrorWriter::State::run()
{
    std::unique_lock<std::mutex> guard(mutex);
    for (;;)
    {
        if (!wake.wait_for(guard, idleExit, [this] { return !queue.empty() || stopping; }) || queue.empty())
            break; // idle for idleExit, or stopping with nothing left: the next text starts a thread
        std::deque<Entry> batch;
        batch.swap(queue);
        queuedBytes = 0;
        guard.unlock();

        std::string bytes;
        for (const Entry& entry : batch)
            bytes += entry.dropped == 0 ? entry.text : std::to_string(entry.dropped) + " lines dropped\n";
        writeAll(bytes);

        guard.lock();
        entriesWritten += batch.size();
        written.notify_all();
    }
    threadRunning = false;
    written.notify_all();
}

void StandardErrorWriter::State::startThreadLocked()
{
    if (threadRunning)
        return;
    try
    {
        // The thread holds the state, so a thread still blocked on the reader when its writer
        // object goes (at process exit) touches nothing that was freed.
        std::thread([self = shared_from_this()] { self->run(); }).detach();
        threadRunning = true;
    }
    catch (const std::system_error&)
    {
        // The entries stay queued; the next one tries again.
    }
}

StandardErrorWriter& StandardErrorWriter::instance()
{
    // Never destroyed: threads may write until the process has ended.
    static StandardErrorWriter* const writer = [] {
        auto* created = new StandardErrorWriter(STDERR_FILENO);
        processState = created->state.get();
        ::pthread_atfork(lockProcessWriterForFork, unlockProcessWriterInParent, resetProcessWriterInChild);
        std::atexit(flushProcessWriterAtExit);
        return created;
    }();
    return *writer;
}

void StandardErrorWriter::write(std::string text)
{
    instance().enqueue(std::move(text));
}

void StandardErrorWriter::writeLine(const std::string& text)
{
    instance().enqueue(text + "\n");
}

StandardErrorWriter::StandardErrorWriter(int fd, std::size_t capacityBytes)
    : state(std::make_shared<State>(fd, capacityBytes))
{
}

StandardErrorWriter::~StandardErrorWriter()
{
    std::unique_lock<std::mutex> guard(state->mutex);
    state->stopping = true;
    state->wake.notify_all();
    state->written.wait(guard, [this] { return !state->threadRunning; });
}

void StandardErrorWriter::enqueue(std::string text)
{
    if (text.empty())
        return;
    State& s = *state;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.queue.empty() || s.queuedBytes + text.size() <= s.capacity)
    {
        s.queuedBytes += text.size();
        s.queue.push_back({ std::move(text), 0 });
        ++s.entriesQueued;
    }
    else
    {
        const std::uint64_t lines = linesIn(text);
        s.droppedTotal += lines;
        if (s.queue.back().dropped > 0)
        {
            s.queue.back().dropped += lines;
        }
        else
        {
            s.queue.push_back({ {}, lines });
            ++s.entriesQueued;
        }
    }
    s.startThreadLocked();
    s.wake.notify_one();
}

bool StandardErrorWriter::flush(std::chrono::milliseconds timeout)
{
    State& s = *state;
    std::unique_lock<std::mutex> guard(s.mutex);
    const std::uint64_t target = s.entriesQueued;
    return s.written.wait_for(guard, timeout, [&s, target] { return s.entriesWritten >= target || !s.threadRunning; })
        && s.entriesWritten >= target;
}

std::uint64_t StandardErrorWriter::droppedLines() const
{
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->droppedTotal;
}

bool StandardErrorWriter::hasThread() const
{
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->threadRunning;
}

} // namespace velmora
