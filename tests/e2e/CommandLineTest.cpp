/*
 * Runs the AVORunner binary through RunnerProcess with various command lines and checks its exit
 * code, its standard error and its log file. Bad arguments must print the usage text and exit with
 * 255 before any start-up. A failed start must print exactly one failure line and exit with 255.
 * The GPU probe must exit with 3 without serving. A normal start prints only the compute-backend
 * line, and a log file holds the start line, connection lines and message lines, with an oversized
 * message cut down to a bounded entry.
 */
#include "RunnerProcess.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace velmora::test {
namespace {

// The name also becomes the suffix of the gtest instance name, so it must be a valid identifier
// with no spaces.
struct UsageCase
{
    const char* name;
    std::vector<std::string> args;
    const char* message; // printed before the usage text, or empty
};

class CommandLineUsage : public testing::TestWithParam<UsageCase>
{
};

// Each case must be refused before start-up: exit code 255 and the usage block, which is
// recognised by three fixed fragments of it.
TEST_P(CommandLineUsage, PrintsUsageAndExits255)
{
    const auto& c = GetParam();
    const auto outcome = RunnerProcess::run(c.args);
    ASSERT_TRUE(outcome.exited) << outcome.standardError;
    EXPECT_EQ(outcome.exitCode, 255);
    // The position of the usage text is kept so that the case's error message can be checked to
    // come before it.
    const auto usage = outcome.standardError.find("AVORunner usage:\n<-p PORT>\t");
    EXPECT_NE(usage, std::string::npos) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("max log size will be 104857600 bytes.\n"), std::string::npos);
    EXPECT_NE(outcome.standardError.find("2 = error.\n\n"), std::string::npos);
    // A case with an empty message skips the ordering check.
    if (*c.message != '\0')
    {
        const auto message = outcome.standardError.find(std::string(c.message) + "\n");
        // If the message is missing, find returns npos, which is larger than any usage position,
        // so this check fails too.
        EXPECT_LT(message, usage) << outcome.standardError;
    }
    // A normal start prints "Compute backend" first, so its absence shows the runner exited before
    // start-up.
    EXPECT_EQ(outcome.standardError.find("Compute backend"), std::string::npos)
        << "usage must come before any start-up";
}

// The last lambda names each instance after UsageCase::name, for example ".../PortZero". In
// PortOutOfRange, 99999999999 does not fit the integer conversion, whereas 70000 in a later test
// parses and fails only when the server binds.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsage,
    testing::Values(UsageCase{"NoArguments", {}, ""}, UsageCase{"PortZero", {"-p", "0"}, ""},
                    UsageCase{"PortNegative", {"-p", "-5"}, ""},
                    UsageCase{"EmptyHost", {"-p", "5000", "-h", ""}, ""},
                    UsageCase{"PortNotANumber", {"-p", "abc"}, "stringToInt: Invalid argument exception."},
                    UsageCase{"PortOutOfRange", {"-p", "99999999999"}, "stringToInt: Out of range exception."},
                    UsageCase{"PortValueMissing", {"-h", "127.0.0.1", "-p"}, ""},
                    UsageCase{"PortIsHostValue", {"-h", "-p", "5000"}, ""}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(CommandLine, ProbeGpu_WithoutGpu_ReportsCpuFallbackAndExits3WithoutServing)
{
    const int port = RunnerProcess::freePort();
    // noDeviceEnvironment leaves no device to find, so the probe must report the CPU fallback. The
    // run is allowed 20 s.
    const auto outcome =
        RunnerProcess::run({"-p", std::to_string(port), "--probe-gpu"}, 20s, RunnerProcess::noDeviceEnvironment());
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 3);
    // rfind starting at position 0 can only match at offset 0, so this asserts that standard error
    // begins with the line.
    EXPECT_EQ(outcome.standardError.rfind("Compute backend: CPU fallback: ", 0), 0u) << outcome.standardError;
    TestClient client;
    // A 100 ms connect attempt that fails shows that nothing is listening on the port.
    EXPECT_FALSE(client.connect(port, 100ms)) << "the probe must not start the server";
}

TEST(CommandLine, PortAbove65535_LogsFailedStartAndExits255)
{
    const std::string folder = RunnerProcess::temporaryFolder();
    const auto outcome = RunnerProcess::run({"-p", "70000", "-l", folder});
    // The folder is removed before the assertions, so a failing ASSERT does not leave it behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_NE(outcome.standardError.find("Server failed to start @ 127.0.0.1:70000"), std::string::npos)
        << outcome.standardError;
}

// Holds a loopback port with a listening socket of its own.
class PortInUse
{
public:
    // port is declared before socket, so it is set to -1 first and bindLoopback then writes the
    // bound port into it. If the declarations were swapped, the -1 would overwrite that port.
    PortInUse() : socket(RunnerProcess::bindLoopback(true, port)) {}
    ~PortInUse()
    {
        // A negative socket means the bind failed, so there is nothing to close.
        if (socket >= 0)
            ::close(socket);
    }
    // A copy would close the same descriptor twice.
    PortInUse(const PortInUse&) = delete;
    PortInUse& operator=(const PortInUse&) = delete;

    int port = -1;

private:
    int socket = -1;
};

// Every failed start ends with 255 and one failure line on standard error, with or without a
// log file, naming host and port as given.
TEST(CommandLine, FailedStart_WritesTheFailureLineToStandardErrorAndExits255)
{
    // taken stays bound for the whole test, so every run that is given inUse finds the port
    // occupied.
    PortInUse taken;
    ASSERT_GT(taken.port, 0);
    const std::string inUse = std::to_string(taken.port);
    const int free = RunnerProcess::freePort();
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases{
        { "port in use", { "-p", inUse }, "127.0.0.1:" + inUse },
        { "port in use, with log", { "-p", inUse, "-l", "" }, "127.0.0.1:" + inUse },
        { "port above 65535", { "-p", "70000" }, "127.0.0.1:70000" },
        { "port above 65535, with log", { "-p", "70000", "-l", "" }, "127.0.0.1:70000" },
        { "host name", { "-p", std::to_string(free), "-h", "localhost" }, "localhost:" + std::to_string(free) },
    };
    // c is taken by value, so rewriting its arguments leaves cases unchanged.
    for (Case c : cases)
    {
        const std::string folder = RunnerProcess::temporaryFolder();
        // Each empty argument becomes a fresh folder, so the two "with log" cases log into a
        // folder of their own.
        for (std::string& arg : c.args)
            if (arg.empty())
                arg = folder;
        const auto outcome = RunnerProcess::run(c.args);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(outcome.exited) << c.name;
        EXPECT_EQ(outcome.exitCode, 255) << c.name;
        // The trailing newline makes the match end a whole line.
        const std::string line = "Server failed to start @ " + c.line + "\n";
        const auto at = outcome.standardError.find(line);
        EXPECT_NE(at, std::string::npos) << c.name << ": " << outcome.standardError;
        // A second copy anywhere after the first occurrence fails the case.
        EXPECT_EQ(outcome.standardError.find(line, at + 1), std::string::npos) << c.name << ": written twice";
    }
}

TEST(CommandLine, LogFileThatCannotBeCreated_Exits255)
{
    // The folder does not exist, so the log file cannot be opened, and the runner must exit rather
    // than run without it.
    const auto outcome =
        RunnerProcess::run({"-p", std::to_string(RunnerProcess::freePort()), "-l", "/nonexistent/folder/x.log"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_NE(outcome.standardError.find("Unable to create log file '"), std::string::npos) << outcome.standardError;
}

TEST(CommandLine, HostNameInsteadOfAddress_FailsToStart)
{
    // The host is a name, not an address, and the start fails with 255.
    const auto outcome = RunnerProcess::run({"-p", std::to_string(RunnerProcess::freePort()), "-h", "localhost"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 255);
}

TEST(CommandLine, UnknownArgumentsAreSkipped_ServerStarts)
{
    // The leading false runs the server without a log. The unknown "-x 1" must not stop the start.
    RunnerProcess runner(false, {"-x", "1"});
    EXPECT_TRUE(runner.isServing());
}

// Without a device, so that no Vulkan driver adds lines of its own.
TEST(CommandLine, NormalStartWithoutLog_PrintsOnlyTheComputeBackendLine)
{
    RunnerProcess::Options options;
    options.environment = RunnerProcess::noDeviceEnvironment();
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());
    {
        TestClient client(runner.getPort());
        ASSERT_TRUE(client.roundTrip(*makeRequest(1, 1, 1, 1)));
    }
    const std::string text = runner.standardError();
    EXPECT_EQ(text.rfind("Compute backend: ", 0), 0u) << text;
    // Exactly one newline, together with the trailing newline checked next, means exactly one
    // line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(CommandLine, LogFile_HoldsMachineBlockStartLineAndMessages)
{
    RunnerProcess::Options options;
    options.withLog = true;
    options.environment = RunnerProcess::noDeviceEnvironment();
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());
    TestClient client(runner.getPort());
    auto request = makeRequest(77, 1, 1, 1);
    // The greeting gives the message a text that can be searched for after its "Message received"
    // line.
    request->getParams()->add("Greeting", std::string("hello"));
    ASSERT_TRUE(client.roundTrip(*request));

    const std::string started = "Server started @ 127.0.0.1:" + std::to_string(runner.getPort());
    // The log is read through waits, because the server may write it after the reply has arrived.
    EXPECT_TRUE(runner.waitForLog(started)) << runner.logText();
    EXPECT_TRUE(runner.waitForLog("Message sent")) << runner.logText();
    const std::string log = runner.logText();
    EXPECT_NE(log.find("STAT INFO"), std::string::npos);
    EXPECT_NE(log.find("Compute backend: CPU fallback: "), std::string::npos);
    EXPECT_NE(log.find("] - New connection: ID="), std::string::npos);
    const auto received = log.find("Message received");
    const auto sent = log.find("Message sent");
    ASSERT_NE(received, std::string::npos);
    EXPECT_LT(received, sent);
    EXPECT_NE(log.find("hello", received), std::string::npos) << "the message text follows its line";
    // Lines with fileOnly false are also echoed to standard error.
    EXPECT_TRUE(runner.waitForStandardError(started));
}

// A message larger than the log's size limit is logged as its head and what was left out, in the
// file and on standard error, and the earlier lines stay.
TEST(CommandLine, LogFile_MessageLargerThanTheLimitIsBoundedAndKeepsTheHistory)
{
    constexpr std::size_t limit = 200000; // entries of at most 20000 bytes
    // "-ls" sets the log's size limit to 200000 bytes.
    RunnerProcess runner(true, { "-ls", std::to_string(limit) });
    ASSERT_TRUE(runner.isServing());
    TestClient client(runner.getPort());
    auto request = makeRequest(78, 1, 1, 1);
    // The text is 400000 bytes, twice the whole limit and twenty times the bound of one entry.
    request->getParams()->add("Text", std::string(2 * limit, 'q'));
    ASSERT_TRUE(client.roundTrip(*request));
    auto last = makeRequest(79, 1, 1, 1);
    last->getParams()->add("Greeting", std::string("after the large one"));
    ASSERT_TRUE(client.roundTrip(*last));

    ASSERT_TRUE(runner.waitForLog("after the large one")) << runner.logText().substr(0, 2000);
    const std::string log = runner.logText();
    // The log stays below the limit even though this one message is twice as large.
    EXPECT_LT(log.size(), limit);
    EXPECT_NE(log.find("STAT INFO"), std::string::npos) << "the history was pushed out";
    EXPECT_NE(log.find("Server started @ "), std::string::npos);
    EXPECT_NE(log.find(" bytes more\n"), std::string::npos) << "no bounded entry";
    EXPECT_TRUE(runner.waitForStandardError(" bytes more\n"));
    // 4 * 200000 / 10 = 80000 bytes, which leaves room for the start-up lines plus a few entries
    // of at most 20000 bytes each.
    EXPECT_LT(runner.standardError().size(), 4 * limit / 10) << "the echo was not bounded";
}

} // namespace
} // namespace velmora::test
