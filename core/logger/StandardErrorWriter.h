#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

// The one way the process writes to standard error once it serves. A launcher that starts the
// server and never reads its standard error is ordinary; a direct write would then block the
// writing thread for good once the pipe is full, with whatever locks it holds. Here callers only
// queue their text; one writer thread writes it in order. The thread starts with the first text
// and ends after idleExit without one, so a process that is quiet has none. When more than the
// capacity waits, further texts are dropped and counted, and "N lines dropped" is written in
// their place once the writer gets there.
class StandardErrorWriter
{
public:
    static constexpr std::size_t defaultCapacityBytes = std::size_t(256) << 10;
    static constexpr std::chrono::milliseconds idleExit{200};
    // How long the process waits at exit for what is still queued.
    static constexpr std::chrono::milliseconds exitFlushTimeout{2000};

    // The writer of descriptor 2. It lives until the process ends and writes what is queued when
    // the process exits (for at most exitFlushTimeout); a forked child gets a writer of its own.
    static StandardErrorWriter& instance();

    // Queues text exactly as given (it carries its own line breaks).
    static void write(std::string text);
    // Queues text and a line break.
    static void writeLine(const std::string& text);

    // A writer of descriptor fd, which the caller keeps open for the writer's life.
    explicit StandardErrorWriter(int fd, std::size_t capacityBytes = defaultCapacityBytes);
    StandardErrorWriter(const StandardErrorWriter&) = delete;
    StandardErrorWriter& operator=(const StandardErrorWriter&) = delete;
    // Waits until everything queued is written, then ends the writer thread.
    ~StandardErrorWriter();

    // Never blocks on the reader: queues text, or drops and counts it when the queue is full. A
    // text is never dropped while nothing waits before it.
    void enqueue(std::string text);

    // Waits until everything queued before the call is written; false when timeout passed first.
    bool flush(std::chrono::milliseconds timeout);

    // Lines dropped so far (each line break of a dropped text counts; a text without one counts 1).
    std::uint64_t droppedLines() const;
    // Whether the writer thread is there (it is from the first text until idleExit after the last).
    bool hasThread() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace velmora
