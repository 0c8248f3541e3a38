/*
 * Tests TAVOLogger, the per-process log file, along with EnvironmentInfo's time stamp and
 * MachineInfo's GPU provider hook. The logger is initialised once per process, so each test that
 * calls init runs its body through runInChild. The parent then reads the log file and the child's
 * redirected standard error after the child has exited. Log files carry the child's process id in
 * their names, rebuilt with withPid. The fixture gives every test a fresh directory and keeps it
 * only when a check failed. The tests cover file naming, the machine block, echoing to standard
 * error, init retries, trimming and overflow at a size limit, and the bounding of oversized
 * entries.
 */
#include "core/logger/EnvironmentInfo.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/logger/TAVOLogger.h"
#include "core/platform/MachineInfo.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using velmora::EnvironmentInfo;
using velmora::StandardErrorWriter;
using velmora::TAVOLogger;
using velmora::platform::MachineInfo;
using velmora::test::ChildResult;
using velmora::test::runInChild;

namespace fs = std::filesystem;

namespace {

// Date and time to the second; the log puts it before ":\t" and the entry text.
const char* const timeStampPattern = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";

std::string readFile(const fs::path& path)
{
    // Binary mode keeps '\r' and zero bytes as written; a file that cannot be opened yields an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // getline drops each '\n', so text ending in "\n\n" gives a final empty element, which the
    // machine block test relies on.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string withPid(const std::string& stem, pid_t pid, const std::string& extension)
{
    // withPid("server", 123, ".txt") gives "server_123.txt"; an empty extension gives the stem
    // used to build numbered names such as "server_123_1.txt".
    return stem + "_" + std::to_string(pid) + extension;
}

// Waits (inside a child) until the file has reached size bytes.
bool waitForSize(const fs::path& path, std::uintmax_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        std::error_code error;
        // On error file_size returns the largest uintmax_t, which would pass the size test, so the
        // error must be checked as well.
        if (fs::file_size(path, error) >= size && !error)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An entry of whole lines, size bytes long including its last line's break.
std::string linesOf(const std::string& label, std::size_t size)
{
    std::string text;
    // Whole numbered lines are appended until the text reaches at least size bytes.
    for (int i = 0; text.size() < size; ++i)
        text += label + " " + std::to_string(i) + " ......................\n";
    // Cutting to size - 1 leaves room for the line break the logger appends after each entry.
    text.resize(size - 1);
    return text;
}

class TAVOLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parent process id and test name keep directories of concurrent runs and of different
        // tests apart.
        dir = fs::path(VELMORA_BINARY_DIR) / "test-tmp"
              / ("logger-" + std::to_string(getpid()) + "-" + info->name());
        // Clears what a failed earlier run left behind, since TearDown keeps the directory on
        // failure.
        fs::remove_all(dir);
        fs::create_directories(dir);
        stderrPath = (dir / "stderr.txt").string();
    }

    void TearDown() override
    {
        // On failure the files stay for inspection.
        if (!HasFailure())
            fs::remove_all(dir);
    }

    fs::path dir;
    std::string stderrPath;
};

} // namespace

TEST(EnvironmentInfo, GetISO8601Time_IsLocalDateAndTime)
{
    // A full match, so nothing may come before or after the date and time.
    EXPECT_TRUE(std::regex_match(EnvironmentInfo::getISO8601Time(), std::regex(timeStampPattern)))
        << EnvironmentInfo::getISO8601Time();
}

TEST(TAVOLogger, LogBeforeInit_WritesNothingAnywhere)
{
    ::testing::internal::CaptureStderr();
    // Runs in the test process itself because init is never called here.
    TAVOLogger::log("not initialised", false);
    // Flushing the process writer makes any queued echo reach standard error before the capture
    // ends.
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(TAVOLoggerTest, ConstructLogFilePath_NamesTheFileAfterTheProcessAndAvoidsTakenNames)
{
    const pid_t pid = getpid();
    const fs::path plain = dir / "server.txt";
    const fs::path first = dir / withPid("server", pid, ".txt");
    const fs::path second = dir / (withPid("server", pid, "") + "_1.txt");
    const fs::path third = dir / (withPid("server", pid, "") + "_2.txt");
    const fs::path fourth = dir / (withPid("server", pid, "") + "_3.txt");

    // No file exists yet, so the process id alone makes the name.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(plain.string(), false), first.string());
    // A one-byte file is enough to take a name.
    std::ofstream(first).put('x');
    // Once the pid name is taken, counters start at _1: first taken gives second, second taken
    // gives third.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(plain.string(), false), second.string());
    std::ofstream(second).put('x');
    EXPECT_EQ(TAVOLogger::constructLogFilePath(plain.string(), false), third.string());

    // A continuation drops the counter after the process id and takes the next free one.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(second.string(), true), third.string());
    // Starting from the uncounted name gives the same next free name, third, because first and
    // second both exist.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(first.string(), true), third.string());

    // A directory takes a name as well as a file does.
    fs::create_directory(third);
    // With third taken by a directory, continuing from second skips to fourth (_3).
    EXPECT_EQ(TAVOLogger::constructLogFilePath(second.string(), true), fourth.string());

    // A stem without the process id is kept as it is.
    const fs::path other = dir / "other.log";
    // other.log holds no process id, so it is returned unchanged while free, and gets _1 once
    // taken.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(other.string(), true), other.string());
    std::ofstream(other).put('x');
    EXPECT_EQ(TAVOLogger::constructLogFilePath(other.string(), true), (dir / "other_1.log").string());

    // A directory gets the default name inside it, continuation or not.
    const fs::path inside = dir / withPid("TAVOLog", pid, ".log");
    // A directory gets TAVOLog_<pid>.log inside it, whatever the continuation flag.
    EXPECT_EQ(TAVOLogger::constructLogFilePath(dir.string(), false), inside.string());
    EXPECT_EQ(TAVOLogger::constructLogFilePath(dir.string(), true), inside.string());

    // A bare name stays relative to the working directory.
    EXPECT_EQ(TAVOLogger::constructLogFilePath("velmora-no-such-log.txt", false),
              withPid("velmora-no-such-log", pid, ".txt"));
}

TEST_F(TAVOLoggerTest, Init_WritesTheMachineBlockFirstWithEveryLabelInOrder)
{
    const fs::path path = dir / "server.txt";
    const ChildResult child = runInChild(
        [&] {
            // Limit 0 with Trim; only the machine block is written.
            TAVOLogger::instance().init(path.string(), 0, TAVOLogger::Trim);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    // The child named the file, so the child's pid is used, not the parent's.
    const auto lines = splitLines(readFile(dir / withPid("server", child.pid, ".txt")));
    const std::vector<std::string> labels { "------ STAT INFO: ", "- Start time:     ", "- Computer name:  ",
                                            "- Device man.:    ", "- CPU:            ", "- Memory:         ",
                                            "- GPU Devices:    ", "- OS:             ", "- User:           ",
                                            "- PID:            ", "------------------" };
    // One time stamp line, eleven label lines and the closing empty line: 11 + 2 = 13 lines.
    ASSERT_EQ(lines.size(), labels.size() + 2) << readFile(dir / withPid("server", child.pid, ".txt"));
    // The block is one entry: its stamp line carries nothing after ":\t", and the block starts on
    // the next line.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(timeStampPattern) + ":\t"))) << lines[0];
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(lines[i + 1].substr(0, labels[i].size()), labels[i]) << "line " << i + 1 << ": " << lines[i + 1];
    EXPECT_EQ(lines.back(), "") << "an empty line closes the block";

    // Labels are padded to a fixed width, so the value is whatever follows the label.
    auto value = [&](std::size_t labelIndex) { return lines[labelIndex + 1].substr(labels[labelIndex].size()); };
    EXPECT_EQ(value(0), "");
    EXPECT_TRUE(std::regex_match(value(1), std::regex(timeStampPattern))) << value(1);

    // Zeroed buffer and size - 1 keep the name terminated even if gethostname truncates it.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    std::string expectedHost = host;
    // The logged computer name has any ".local" suffix removed.
    if (const auto at = expectedHost.rfind(".local"); at != std::string::npos)
        expectedHost.erase(at);
    EXPECT_EQ(value(2), expectedHost);
    EXPECT_FALSE(value(3).empty());

    // CPU: "<12-character vendor> <model name>, <physical cores> cores".
    const std::string cpuinfo = readFile("/proc/cpuinfo");
    std::smatch model;
    // The model name is taken from the first processor record.
    ASSERT_TRUE(std::regex_search(cpuinfo, model, std::regex(R"(model name\s*:\s*([^\n]*))")));
    std::smatch cpu;
    const std::string cpuLine = value(4);
    // A 12-character vendor, a space, the model, then ", N cores".
    ASSERT_TRUE(std::regex_match(cpuLine, cpu, std::regex(R"((.{12}) (.*), (\d+) cores)"))) << cpuLine;
    EXPECT_EQ(cpu[2].str(), model[1].str());
    const int cores = std::stoi(cpu[3].str());
    EXPECT_GE(cores, 1);
    // Physical cores can be no more than online logical processors.
    EXPECT_LE(cores, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));

    std::smatch memTotal;
    const std::string meminfo = readFile("/proc/meminfo");
    ASSERT_TRUE(std::regex_search(meminfo, memTotal, std::regex(R"(MemTotal:\s*(\d+) kB)")));
    // MemTotal in kB times 1024, floor-divided by 1048576: 16384000 kB gives 16000 MB.
    EXPECT_EQ(value(5), std::to_string(std::stoull(memTotal[1].str()) * 1024 / 1048576) + " MB");

    // No GPU provider is set in the child, so the count is 0 with no GPU lines.
    EXPECT_EQ(value(6), "0");

    const std::string osRelease = readFile("/etc/os-release");
    std::smatch name;
    std::smatch version;
    // The OS value must contain os-release's NAME and VERSION_ID where those are present.
    if (std::regex_search(osRelease, name, std::regex(R"((?:^|\n)NAME="?([^"\n]*))")))
        EXPECT_NE(value(7).find(name[1].str()), std::string::npos) << value(7);
    if (std::regex_search(osRelease, version, std::regex(R"((?:^|\n)VERSION_ID="?([^"\n]*))")))
        EXPECT_NE(value(7).find(version[1].str()), std::string::npos) << value(7);
    // Holds only on an x64 build.
    EXPECT_EQ(value(7).substr(value(7).size() - 4), " x64");

    // Seven asterisks, then two fields without spaces, separated by " / ".
    EXPECT_TRUE(std::regex_match(value(8), std::regex(R"(\*{7} / \S+ / \S+)"))) << value(8);
    EXPECT_EQ(value(9), std::to_string(child.pid));
    // The closing dashes line has nothing after its label.
    EXPECT_EQ(value(10), "");
}

TEST(TAVOLogger, MachineBlock_ListsTheGPUsOfTheInstalledProvider)
{
    // machineInfoBlock is static and needs no init, so this runs in the test process.
    MachineInfo::setGPUNamesProvider([] { return std::vector<std::string> { "Alpha GPU", "Beta GPU" }; });
    const std::string block = TAVOLogger::machineInfoBlock();
    // Resetting at once means later tests, and the check below, see no provider.
    MachineInfo::setGPUNamesProvider(nullptr);

    // The count line comes first, then one line per name in the provider's order, indexed from 0.
    EXPECT_NE(block.find("\n- GPU Devices:    2\n"
                         "-       GPU 0:    Alpha GPU\n"
                         "-       GPU 1:    Beta GPU\n"
                         "- OS:             "),
              std::string::npos)
        << block;
    // After the reset the block lists 0 devices and goes straight to the OS line.
    EXPECT_NE(TAVOLogger::machineInfoBlock().find("\n- GPU Devices:    0\n- OS:"), std::string::npos);
}

TEST_F(TAVOLoggerTest, Log_EchoesToStandardErrorOnlyWhatIsNotFileOnly)
{
    const fs::path path = dir / "echo.log";
    const ChildResult child = runInChild(
        [&] {
            // Logged before init: absent from both the file and standard error.
            TAVOLogger::log("before init", false);
            TAVOLogger::instance().init(path.string(), 0, TAVOLogger::Trim);
            TAVOLogger::log("to both", false);
            TAVOLogger::log("file only", true);
            TAVOLogger::log("first\nsecond", true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    // Only the entry with fileOnly false is echoed, with no time stamp, ending in one line break.
    EXPECT_EQ(readFile(stderrPath), "to both\n");
    const std::string file = readFile(dir / withPid("echo", child.pid, ".log"));
    const std::string stamp = timeStampPattern;
    // The leading "\n" anchors each stamped entry at the start of a line.
    EXPECT_TRUE(std::regex_search(file, std::regex("\n" + stamp + ":\tto both\n"))) << file;
    EXPECT_TRUE(std::regex_search(file, std::regex("\n" + stamp + ":\tfile only\n"))) << file;
    // An entry of several lines keeps its line breaks and has one time stamp.
    EXPECT_TRUE(std::regex_search(file, std::regex("\n" + stamp + ":\tfirst\nsecond\n$"))) << file;
    EXPECT_EQ(file.find("before init"), std::string::npos);
}

TEST_F(TAVOLoggerTest, Init_RunsOnceAndAFailedInitCanBeRetried)
{
    const fs::path missing = dir / "missing" / "x.log";
    const fs::path good = dir / "good.log";
    const fs::path ignored = dir / "ignored.log";
    const ChildResult child = runInChild(
        [&] {
            bool threw = false;
            try
            {
                // The parent directory does not exist, so init must throw.
                TAVOLogger::instance().init(missing.string(), 0, TAVOLogger::Trim);
            }
            catch (const std::exception&)
            {
                threw = true;
            }
            // Logged while no init has succeeded, so it is lost.
            TAVOLogger::log("lost", true);
            // The retry after the failure succeeds; the next init is ignored and creates no file.
            TAVOLogger::instance().init(good.string(), 0, TAVOLogger::Trim);
            TAVOLogger::instance().init(ignored.string(), 0, TAVOLogger::Trim);
            TAVOLogger::log("kept", true);
            // 4 tells the parent that the first init did not throw.
            return threw ? 0 : 4;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0) << "the failed init did not throw";

    const fs::path expectedMissing = dir / "missing" / withPid("x", child.pid, ".log");
    // The message names the pid-based path init computed, and has no trailing line break.
    EXPECT_EQ(readFile(stderrPath), "Unable to create log file '" + expectedMissing.string() + "'.");
    const std::string file = readFile(dir / withPid("good", child.pid, ".log"));
    EXPECT_NE(file.find(":\tkept\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("lost"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / withPid("ignored", child.pid, ".log")));
}

TEST_F(TAVOLoggerTest, Init_OnADirectory_WritesTAVOLogInsideIt)
{
    const ChildResult child = runInChild(
        [&] {
            // A directory given to init gets TAVOLog_<pid>.log inside it.
            TAVOLogger::instance().init(dir.string(), 0, TAVOLogger::Trim);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_NE(readFile(dir / withPid("TAVOLog", child.pid, ".log")).find("STAT INFO"), std::string::npos);
}

TEST_F(TAVOLoggerTest, Trim_CutsTheFileToTheNewestLinesWithinNinetyPercentOfTheLimit)
{
    const fs::path path = dir / "trim.log";
    // 1199 bytes plus the logger's break: larger than the whole 1000-byte limit.
    const std::string last = linesOf("last", 1200);
    const ChildResult child = runInChild(
        [&] {
            TAVOLogger::instance().init(path.string(), 1000, TAVOLogger::Trim);
            for (int i = 0; i < 60; ++i)
                TAVOLogger::log("entry " + std::to_string(i), true);
            TAVOLogger::log(last, true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    const std::string file = readFile(dir / withPid("trim", child.pid, ".log"));
    // A trim keeps at most 90% of the limit: 900 of 1000 bytes.
    EXPECT_LE(file.size(), 900u);
    ASSERT_FALSE(file.empty());
    // The kept part starts at a line break, so no partial line opens the file.
    EXPECT_TRUE(file[0] == '\n' || file[0] == '\r') << "the kept part starts inside a line";
    const std::string tail = last.substr(last.size() - 200) + "\n";
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << "the newest lines were not kept";
    // The machine block is among the older lines cut away.
    EXPECT_EQ(file.find("STAT INFO"), std::string::npos);
}

TEST_F(TAVOLoggerTest, Trim_WithoutALineBreakAfterTheCutPoint_LeavesTheFileAlone)
{
    const fs::path path = dir / "nul.log";
    // From the cut point on, a zero byte comes before any line break.
    const std::string entry = std::string(1500, 'x') + std::string(1, '\0') + std::string(500, 'y');
    const ChildResult child = runInChild(
        [&] {
            TAVOLogger::instance().init(path.string(), 1000, TAVOLogger::Trim);
            TAVOLogger::log(entry, true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    const std::string file = readFile(dir / withPid("nul", child.pid, ".log"));
    // Trimming was abandoned, so the block and the whole entry remain.
    EXPECT_NE(file.find("STAT INFO"), std::string::npos);
    EXPECT_NE(file.find(":\t" + entry + "\n"), std::string::npos);
    std::size_t others = 0;
    // No name containing "_temp" may remain in the directory after the abandoned trim.
    for (const auto& item : fs::directory_iterator(dir))
        others += item.path().filename().string().find("_temp") != std::string::npos;
    EXPECT_EQ(others, 0u) << "a temporary file was left behind";
}

TEST_F(TAVOLoggerTest, Overflow_ContinuesInNumberedFilesAndKeepsTheFullOnes)
{
    const fs::path path = dir / "over.log";
    // Each entry is over the 1000-byte limit by itself.
    const std::string firstEntry = linesOf("first", 1100);
    const std::string secondEntry = linesOf("second", 1100);
    pid_t pid = 0;
    const ChildResult child = runInChild(
        [&] {
            const pid_t self = getpid();
            // Built inside the child, because only the child knows its own pid.
            const std::string stem = (dir / withPid("over", self, "")).string();
            TAVOLogger::instance().init(path.string(), 1000, TAVOLogger::Overflow);
            TAVOLogger::log(firstEntry, true);
            // Waits until the first file has reached the limit, so the next entry meets a full
            // file; 5 and 6 tell the parent which wait timed out.
            if (!waitForSize(stem + ".log", 1000))
                return 5;
            TAVOLogger::log(secondEntry, true);
            if (!waitForSize(stem + "_1.log", 1000))
                return 6;
            TAVOLogger::log("third", true);
            return 0;
        },
        stderrPath);
    pid = child.pid;
    ASSERT_EQ(child.exitCode, 0);

    const std::string full = readFile(dir / withPid("over", pid, ".log"));
    const std::string next = readFile(dir / (withPid("over", pid, "") + "_1.log"));
    const std::string last = readFile(dir / (withPid("over", pid, "") + "_2.log"));
    EXPECT_NE(full.find("STAT INFO"), std::string::npos);
    // The full file must still hold the first entry whole, and nothing of the second.
    EXPECT_NE(full.find(":\t" + firstEntry + "\n"), std::string::npos) << "the full file was changed";
    EXPECT_EQ(full.find("second"), std::string::npos);
    EXPECT_NE(next.find(":\t" + secondEntry + "\n"), std::string::npos);
    // A continuation file holds only its own entries, with no machine block.
    EXPECT_TRUE(std::regex_match(last, std::regex(std::string(timeStampPattern) + ":\tthird\n"))) << last;
}

TEST_F(TAVOLoggerTest, LimitZero_NeverTrimsOrSwitches)
{
    const fs::path path = dir / "big.log";
    const ChildResult child = runInChild(
        [&] {
            // A limit of 0 means no limit.
            TAVOLogger::instance().init(path.string(), 0, TAVOLogger::Trim);
            for (int i = 0; i < 3; ++i)
                TAVOLogger::log(linesOf("big", 1000), true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    const std::string file = readFile(dir / withPid("big", child.pid, ".log"));
    // Three entries of about 1000 bytes plus the block must all remain.
    EXPECT_GT(file.size(), 3000u);
    EXPECT_NE(file.find("STAT INFO"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / (withPid("big", child.pid, "") + "_1.log")));
}

TEST(TAVOLogger, BoundedEntry_KeepsTheHeadAndCountsTheRest)
{
    EXPECT_EQ(TAVOLogger::boundedEntry("short", 5), "short");
    // The first 3 bytes are kept, then "…" and the number of bytes dropped: 8 - 3 = 5.
    EXPECT_EQ(TAVOLogger::boundedEntry("abcdefgh", 3), "abc\u2026 5 bytes more");
    // The cut does not split a character: "é" is two bytes.
    EXPECT_EQ(TAVOLogger::boundedEntry("ab\u00e9cd", 3), "ab\u2026 4 bytes more");

    EXPECT_EQ(TAVOLogger::entryLimitFor(0), TAVOLogger::maxEntryBytes);
    // A tenth of 1000 falls below the minimum, so the minimum applies.
    EXPECT_EQ(TAVOLogger::entryLimitFor(1000), TAVOLogger::minEntryBytes);
    // 200000 / 10 = 20000, within both bounds.
    EXPECT_EQ(TAVOLogger::entryLimitFor(200000), 20000u);
    EXPECT_EQ(TAVOLogger::entryLimitFor(TAVOLogger::defaultSizeLimit), TAVOLogger::maxEntryBytes);
}

TEST_F(TAVOLoggerTest, MessageLargerThanTheLimit_KeepsTheEarlierLinesAndABoundedEntry)
{
    const fs::path path = dir / "large.log";
    // Three times the limit plus "message " is 600008 bytes.
    constexpr std::size_t limit = 200000; // entries of at most 20000 bytes
    const std::string huge = "message " + std::string(3 * limit, 'v');
    const ChildResult child = runInChild(
        [&] {
            TAVOLogger::instance().init(path.string(), limit, TAVOLogger::Trim);
            for (int i = 0; i < 50; ++i)
                TAVOLogger::log("early " + std::to_string(i), true);
            TAVOLogger::log(huge, false);
            TAVOLogger::log("after", true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    // The 20000-byte head is "message " plus 19992 'v'; 600008 - 20000 = 580008 bytes more.
    const std::string bounded = "message " + std::string(20000 - 8, 'v') + "\u2026 "
                                + std::to_string(huge.size() - 20000) + " bytes more";
    const std::string file = readFile(dir / withPid("large", child.pid, ".log"));
    // Bounding keeps the file below the limit, so the early lines and the block survive untrimmed.
    EXPECT_LT(file.size(), limit);
    EXPECT_NE(file.find("STAT INFO"), std::string::npos);
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(file.find(":\tearly " + std::to_string(i) + "\n"), std::string::npos) << "early " << i;
    EXPECT_NE(file.find(":\t" + bounded + "\n"), std::string::npos) << "no bounded entry for the message";
    EXPECT_TRUE(std::regex_search(file, std::regex(":\tafter\n$")));
    // The echo to standard error is bounded in the same way.
    EXPECT_EQ(readFile(stderrPath), bounded + "\n") << "the echo is bounded alike";
}

TEST_F(TAVOLoggerTest, LargeMessagesAtTheLimit_KeepTheFileWithinItAndTheNewestLines)
{
    const fs::path path = dir / "busy.log";
    constexpr std::size_t limit = 100000;
    const ChildResult child = runInChild(
        [&] {
            TAVOLogger::instance().init(path.string(), limit, TAVOLogger::Trim);
            for (int i = 0; i < 40; ++i)
            {
                TAVOLogger::log("line " + std::to_string(i), true);
                // Each message is bounded to a tenth of the limit, so these 40 entries force the
                // file to be trimmed many times.
                TAVOLogger::log(std::string(2 * limit, 'x'), true);
            }
            TAVOLogger::log("newest", true);
            return 0;
        },
        stderrPath);
    ASSERT_EQ(child.exitCode, 0);

    const std::string file = readFile(dir / withPid("busy", child.pid, ".log"));
    EXPECT_LE(file.size(), limit);
    // Each bounded entry is a tenth of the limit: the newest lines before the last few survive.
    for (int i = 35; i < 40; ++i)
        EXPECT_NE(file.find(":\tline " + std::to_string(i) + "\n"), std::string::npos) << "line " << i;
    // The last entry must close the file.
    EXPECT_TRUE(std::regex_search(file, std::regex(":\tnewest\n$")));
}
