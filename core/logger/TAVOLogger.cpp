/*
 * Writes log text to a file through a background thread. log queues a bounded entry under `mutex`;
 * logToFile swaps the whole queue out, writes each entry with a timestamp, and then keeps the file
 * within its size limit, all under the file `lock`. init must run first: it resolves a per-process
 * file name, creates the file, starts the thread and queues the machine information block as the
 * first entry. Until then, log drops text because `running` is false. Past the limit, logging
 * either moves on to a new numbered file or cuts the oldest tenth away through a trimmed copy that
 * is renamed over the file.
 */
#include "core/logger/TAVOLogger.h"

#include "core/logger/EnvironmentInfo.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/platform/MachineInfo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Size of the stack buffer through which trimFile copies the part of the file it keeps.
constexpr std::size_t copyBlockBytes = 8192;
// The rename of the trimmed copy is tried up to 5 times, with a 100 ms sleep between attempts, so
// at most 400 ms of waiting.
constexpr int replaceAttempts = 5;
constexpr auto replaceRetryDelay = std::chrono::milliseconds(100);

// A file, directory, dangling link or anything else of that name.
bool isTaken(const fs::path& path)
{
    // symlink_status does not follow links, so a dangling link counts as taken; a status that
    // cannot be read counts as free.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

fs::path inFolder(const fs::path& folder, const std::string& name)
{
    return folder.empty() ? fs::path(name) : folder / name;
}

std::string orUnknown(const std::string& value)
{
    return value.empty() ? "unknown" : value;
}

// The host name without its last ".local" and what follows (compared ignoring case).
std::string computerName(std::string host)
{
    // Only the lowercase copy is searched; tolower keeps the length, so the position found also
    // holds in host. Example: "Studio.LOCAL" becomes "Studio", and "a.local.lan" becomes "a".
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.rfind(".local");
    if (at != std::string::npos)
        host.erase(at);
    return host;
}

std::string joinNonEmpty(std::initializer_list<std::string> parts)
{
    // Empty parts add no extra space: {"Linux", "", "x86_64"} gives "Linux x86_64".
    std::string text;
    for (const auto& part : parts)
        if (!part.empty())
            text += (text.empty() ? "" : " ") + part;
    return text;
}

// A name for the trimmed copy beside the log file: <stem>_temp<random hex><extension>.
fs::path temporaryPathBeside(const fs::path& logFile)
{
    // The loop draws 64-bit random suffixes until a name is free, so "app_42.log" gets a name like
    // "app_42_temp<hex>.log" in the same folder.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string stem = logFile.stem().string();
    const std::string extension = logFile.extension().string();
    for (;;)
    {
        std::ostringstream name;
        name << stem << "_temp" << std::hex << random() << extension;
        const fs::path candidate = inFolder(logFile.parent_path(), name.str());
        if (!isTaken(candidate))
            return candidate;
    }
}

} // namespace

TAVOLogger& TAVOLogger::instance()
{
    // Built on the first call; any thread that logs reaches the same object.
    static TAVOLogger logger;
    return logger;
}

TAVOLogger::~TAVOLogger()
{
    {
        // `running` is cleared under `mutex` so the writer's wait sees it; the writer then writes
        // what is still queued before it returns, and join waits for that.
        std::lock_guard<std::mutex> guard(mutex);
        running = false;
    }
    condition.notify_all();
    if (writer != nullptr && writer->joinable())
        writer->join();
}

void TAVOLogger::init(const std::string& path, std::size_t limit, LogFileOverflowBehavior behavior)
{
    // Not std::call_once: after a body that threw, a later call must try again, and call_once
    // does not reliably allow that (it can block for good).
    std::lock_guard<std::mutex> once(initMutex);
    if (initDone)
        return;

    // Built before the other locks are taken, so the platform queries run without holding `mutex`
    // or `lock`.
    std::string block = machineInfoBlock();

    std::lock_guard<std::mutex> guard(mutex);
    std::lock_guard<const Lock> fileGuard(lock);
    // Whatever is queued before this point is dropped, so the block is the file's first entry.
    queue.clear();

    // Not a continuation: the process id is appended, and a counter too when that name is taken.
    const std::string resolved = constructLogFilePath(path, false);
    // Mode "ab" creates a missing file without truncating an existing one; the second check tells
    // whether one exists now.
    if (!isTaken(resolved))
        if (std::FILE* file = std::fopen(resolved.c_str(), "ab"))
            std::fclose(file);
    if (!isTaken(resolved))
    {
        StandardErrorWriter::write("Unable to create log file '" + resolved + "'.");
        throw std::runtime_error("Unable to create log file '" + resolved + "'.");
    }

    overflowBehavior = behavior;
    logFilePath = resolved;
    sizeLimit = limit;
    // Example: a limit of 1048576 gives 104857 bytes per entry, clamped between minEntryBytes and
    // maxEntryBytes.
    entryLimit = entryLimitFor(limit);
    enabled = true;
    // The writer's first step takes `mutex`, so it sees `running` set.
    writer = std::make_unique<std::thread>(&TAVOLogger::logToFile, this);
    running = true;

    // The block is the first entry of the file.
    queue.push_back(std::move(block));
    condition.notify_all();
    // Set only here, after the thread runs and the block is queued.
    initDone = true;
}

void TAVOLogger::log(const std::string& text, bool fileOnly)
{
    TAVOLogger& self = instance();
    // This first check only skips the lock; the second one, under `mutex`, is what counts, since
    // the destructor clears `running` under that lock.
    if (!self.running)
        return;

    std::lock_guard<std::mutex> guard(self.mutex);
    if (!self.running)
        return;
    self.queue.push_back(boundedEntry(text, self.entryLimit));
    self.condition.notify_all();
    // Queued, not written: standard error may be a pipe that nobody reads.
    if (!fileOnly)
        StandardErrorWriter::writeLine(self.queue.back());
}

std::size_t TAVOLogger::entryLimitFor(std::uint64_t limit)
{
    // A limit of 0 means the file has no size limit, so entries get the largest bound.
    if (limit == 0)
        return maxEntryBytes;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(limit / 10, minEntryBytes, maxEntryBytes));
}

std::string TAVOLogger::boundedEntry(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // Example: with a limit of 10 and a 3-byte character at bytes 9 to 11, text[10] is a
    // continuation byte, so head becomes 9. The result keeps 9 bytes and reports the rest as
    // "bytes more".
    std::size_t head = limit;
    // Back to the first byte of a character: UTF-8 continuation bytes are 10xxxxxx.
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80)
        --head;
    return text.substr(0, head) + "\u2026 " + std::to_string(text.size() - head) + " bytes more";
}

std::string TAVOLogger::constructLogFilePath(const std::string& path, bool continuation)
{
    const fs::path given(path);
    fs::path folder;
    std::string stem;
    std::string extension;

    std::error_code error;
    // A directory gets the name TAVOLog_<pid>.log. If the directory check fails, the path is
    // treated as a file path.
    if (!path.empty() && fs::is_directory(given, error))
    {
        folder = given;
        stem = "TAVOLog";
        extension = ".log";
        // A directory never continues an earlier name, so the process id is always appended.
        continuation = false;
    }
    else
    {
        folder = given.parent_path();
        stem = given.stem().string();
        extension = given.extension().string();
    }

    const std::string pid = std::to_string(getpid());
    if (!continuation)
    {
        // Example: "logs/app.txt" with pid 4242 becomes "logs/app_4242.txt", or "app_4242_1.txt"
        // when that name is taken.
        stem += "_" + pid;
    }
    else if (const auto at = stem.rfind(pid); at != std::string::npos)
    {
        // Drops the counter an earlier continuation added after the process id.
        stem.erase(at + pid.size());
    }

    fs::path candidate = inFolder(folder, stem + extension);
    // Continuation example: full "app_4242_1.txt" gives the stem "app_4242"; that name and _1 are
    // taken, so the result is "app_4242_2.txt".
    for (std::uint64_t counter = 1; isTaken(candidate); ++counter)
        candidate = inFolder(folder, stem + "_" + std::to_string(counter) + extension);
    return candidate.string();
}

std::string TAVOLogger::machineInfoBlock()
{
    using platform::MachineInfo;

    const std::vector<std::string> gpus = MachineInfo::gpuNames();
    std::string block = "\n";
    block += "------ STAT INFO: \n";
    block += "- Start time:     " + EnvironmentInfo::getISO8601Time() + "\n";
    block += "- Computer name:  " + computerName(MachineInfo::hostName()) + "\n";
    block += "- Device man.:    " + orUnknown(MachineInfo::deviceManufacturer()) + "\n";
    block += "- CPU:            " + orUnknown(MachineInfo::processorVendor()) + " "
             + orUnknown(MachineInfo::processorBrand()) + ", "
             + std::to_string(MachineInfo::physicalProcessorCount()) + " cores\n";
    // Integer division: 17179869184 bytes are reported as 16384 MB.
    block += "- Memory:         " + std::to_string(MachineInfo::memorySizeBytes() / 1048576) + " MB\n";
    block += "- GPU Devices:    " + std::to_string(gpus.size()) + "\n";
    for (std::size_t i = 0; i < gpus.size(); ++i)
        block += "-       GPU " + std::to_string(i) + ":    " + gpus[i] + "\n";
    block += "- OS:             "
             + joinNonEmpty({ MachineInfo::osName(), MachineInfo::osVersion(), MachineInfo::architecture() })
             + "\n";
    block += "- User:           ******* / " + orUnknown(MachineInfo::userLanguage()) + " / "
             + orUnknown(MachineInfo::userRegion()) + "\n";
    block += "- PID:            " + std::to_string(MachineInfo::processId()) + "\n";
    block += "------------------\n";
    return block;
}

void TAVOLogger::logToFile()
{
    // `enabled` is set in init before this thread starts.
    if (!enabled)
        return;

    for (;;)
    {
        std::deque<std::string> batch;
        {
            std::unique_lock<std::mutex> guard(mutex);
            condition.wait(guard, [this] { return !queue.empty() || !running; });
            batch.swap(queue);
            condition.notify_all();
        }
        // An empty batch only comes once `running` is cleared and everything queued is written.
        if (batch.empty())
            return;

        // The file lock covers both the write and the size check, the same lock init holds while
        // it sets the path.
        std::lock_guard<const Lock> fileGuard(lock);
        writeBatch(batch);
        keepWithinLimit();
    }
}

void TAVOLogger::writeBatch(const std::deque<std::string>& batch)
{
    // The file is opened again for each batch in append mode, so a file removed between batches is
    // created anew.
    std::FILE* file = std::fopen(logFilePath.c_str(), "ab");
    if (file == nullptr)
        return;
    for (const std::string& entry : batch)
    {
        // The time of writing, not of the log call.
        const std::string line = EnvironmentInfo::getISO8601Time() + ":\t" + entry + "\n";
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
}

void TAVOLogger::keepWithinLimit()
{
    if (sizeLimit == 0)
        return;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(logFilePath, error);
    // A file that vanished since the write is not measured; the next batch recreates it.
    if (error || size < sizeLimit)
        return;

    // With Overflow, the full file stays as it is and later batches go to the next free numbered
    // name.
    if (overflowBehavior == Overflow)
        logFilePath = constructLogFilePath(logFilePath, true);
    else
        trimFile();
}

void TAVOLogger::trimFile()
{
    // Example: a limit of 1000000 keeps 900000 bytes, so a file of 1050000 bytes skips its first
    // 150000.
    const auto cut = static_cast<std::uint64_t>(static_cast<float>(sizeLimit) * 0.1f);
    const std::uint64_t keep = sizeLimit - cut;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(logFilePath, error);
    if (error || keep == 0 || size <= keep)
        return;
    const std::uint64_t skip = size - keep;

    const fs::path logFile(logFilePath);
    const fs::path temporary = temporaryPathBeside(logFile);
    // "x" makes the open fail if the name was taken after temporaryPathBeside checked it.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    std::FILE* in = std::fopen(logFile.c_str(), "rb");
    bool copied = false;

    if (out != nullptr && in != nullptr && fseeko(in, static_cast<off_t>(skip), SEEK_SET) == 0)
    {
        // The kept part starts with the line break that ends the first line cut through.
        int c = std::fgetc(in);
        // A NUL byte or the end of the file stops the scan without a line break, and then nothing
        // is copied and the log stays as it was.
        while (c != EOF && c != 0 && c != '\n' && c != '\r')
            c = std::fgetc(in);
        if (c == '\n' || c == '\r')
        {
            copied = std::fputc(c, out) != EOF;
            char block[copyBlockBytes];
            std::size_t count = 0;
            while (copied && (count = std::fread(block, 1, sizeof(block), in)) > 0)
                copied = std::fwrite(block, 1, count, out) == count;
            copied = copied && !std::ferror(in);
        }
    }
    if (in != nullptr)
        std::fclose(in);
    if (out != nullptr)
        copied = (std::fclose(out) == 0) && copied;

    if (copied)
    {
        for (int attempt = 1; attempt <= replaceAttempts; ++attempt)
        {
            // rename replaces the log file with the trimmed copy in a single step.
            if (std::rename(temporary.c_str(), logFile.c_str()) == 0)
                break;
            if (attempt < replaceAttempts)
                std::this_thread::sleep_for(replaceRetryDelay);
        }
    }
    // The copy is removed when it was never renamed: the copy failed or every rename attempt
    // failed.
    if (out != nullptr && isTaken(temporary))
        fs::remove(temporary, error);
}

} // namespace velmora
