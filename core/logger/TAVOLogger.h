#pragma once

#include "core/Lock.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

// The process-wide log file writer. Until init has succeeded every log call does nothing at all,
// not even the echo to standard error. After it, callers only queue their text; one writer
// thread appends the entries to the file, each behind the local date and time, and keeps the
// file within its size limit by trimming it to its newest part or by continuing in a further
// numbered file.
//
// Lock order: `initMutex`, then `mutex`, then `lock` (init only); the writer never holds two.
// `log` queues the echo for standard error under `mutex` (the standard error writer's own lock
// comes after it).
class TAVOLogger
{
public:
    enum LogFileOverflowBehavior : std::int32_t
    {
        Overflow = 0, // continue in the next numbered file; the full one stays as it is
        Trim = 1      // cut the file down to its newest part
    };

    static constexpr std::uint64_t defaultSizeLimit = 104857600;

    static TAVOLogger& instance();

    // Runs once per process: resolves the file name (constructLogFilePath), creates the file,
    // starts the writer and queues the machine-information block. sizeLimit 0 means no limit.
    // Throws std::runtime_error when the file cannot be created; a failed init can be retried.
    void init(const std::string& path, std::size_t sizeLimit = defaultSizeLimit,
              LogFileOverflowBehavior behavior = Trim);

    // Queues text as one entry of the file; unless fileOnly, also hands it and a newline to the
    // standard error writer (StandardErrorWriter), which never blocks. Does nothing before init. A text longer than the entry limit goes to both
    // as its head and then "… N bytes more", so that one message cannot push the history out of
    // the file (or flood standard error).
    static void log(const std::string& text, bool fileOnly);

    // The most bytes of one entry: a tenth of the size limit, but at least minEntryBytes and at
    // most maxEntryBytes (also the limit of a log without size limit).
    static constexpr std::size_t minEntryBytes = 4096;
    static constexpr std::size_t maxEntryBytes = 65536;
    static std::size_t entryLimitFor(std::uint64_t sizeLimit);
    // text itself when it has at most limit bytes; otherwise its first limit bytes (fewer when
    // the cut would split a UTF-8 character) and "… N bytes more", N the bytes left out.
    static std::string boundedEntry(const std::string& text, std::size_t limit);

    // The file to write for path: path's stem + "_" + process id (a directory gets
    // "TAVOLog_<pid>.log" inside it); a continuation keeps the stem up to its last process id.
    // While the name is taken, "_1", "_2", ... is added to the stem.
    static std::string constructLogFilePath(const std::string& path, bool continuation);

    // The "STAT INFO" block written at init: machine, operating system, user and process.
    static std::string machineInfoBlock();

    ~TAVOLogger();

    TAVOLogger(const TAVOLogger&) = delete;
    TAVOLogger& operator=(const TAVOLogger&) = delete;

private:
    TAVOLogger() = default;

    void logToFile();
    // Under `lock`.
    void writeBatch(const std::deque<std::string>& batch);
    void keepWithinLimit();
    void trimFile();

    std::atomic<bool> enabled { false };
    std::atomic<bool> running { false };
    std::string logFilePath;
    LogFileOverflowBehavior overflowBehavior = Trim;
    std::uint64_t sizeLimit = defaultSizeLimit;
    std::size_t entryLimit = maxEntryBytes; // under `mutex`
    std::deque<std::string> queue;
    std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<std::thread> writer;
    Lock lock;
    // init's body runs once: initDone is set, under initMutex, only when it succeeded.
    std::mutex initMutex;
    bool initDone = false;
};

} // namespace velmora
