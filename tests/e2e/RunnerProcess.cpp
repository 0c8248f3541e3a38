#include "RunnerProcess.h"

#include "TestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmora::test {

using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Spawns the executable with args, standard error into stderrPath; -1 on failure.
pid_t spawn(const std::vector<std::string>& args, const std::string& stderrPath)
{
    std::vector<std::string> all{RunnerProcess::executable()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Waits for pid to end until the deadline; the exit status, or nothing.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status)
{
    for (;;)
    {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

} // namespace

std::string RunnerProcess::temporaryFolder()
{
    std::string pattern = "/tmp/velmora_e2e_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return "/tmp";
    return pattern;
}

std::string RunnerProcess::executable()
{
    return AVORUNNER_PATH;
}

int RunnerProcess::freePort()
{
    int port = -1;
    const int h = bindLoopback(false, port);
    if (h >= 0)
        ::close(h);
    return port;
}

int RunnerProcess::bindLoopback(bool listening, int& port)
{
    port = -1;
    const int h = ::socket(AF_INET, SOCK_STREAM, 0);
    if (h < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(h, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || (listening && ::listen(h, 1) != 0)
        || ::getsockname(h, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(h);
        return -1;
    }
    port = ntohs(address.sin_port);
    return h;
}

RunnerProcess::Outcome RunnerProcess::run(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    Outcome outcome;
    const std::string folder = temporaryFolder();
    const std::string errPath = folder + "/stderr.txt";
    const pid_t pid = spawn(args, errPath);
    if (pid < 0)
        return outcome;
    int status = 0;
    if (waitUntil(pid, Clock::now() + timeout, status))
    {
        outcome.exited = WIFEXITED(status);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    else
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    outcome.standardError = readFile(errPath);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return outcome;
}

RunnerProcess::RunnerProcess(bool withLog, std::vector<std::string> extraArgs) : folder(temporaryFolder())
{
    stderrPath = folder + "/stderr.txt";
    // The port may be taken between the probe and the bind: try a few.
    for (int attempt = 0; attempt < 5 && !serving; ++attempt)
    {
        port = freePort();
        std::vector<std::string> args{"-p", std::to_string(port)};
        if (withLog)
            args.insert(args.end(), {"-l", folder + "/runner.log"});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        serving = launch(args);
    }
}

bool RunnerProcess::launch(const std::vector<std::string>& args)
{
    pid = spawn(args, stderrPath);
    reaped = false;
    if (pid < 0)
        return false;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline)
    {
        if (!isAlive())
            return false;
        TestClient probe;
        if (probe.connect(port, 50ms))
            return true;
    }
    terminate();
    return false;
}

bool RunnerProcess::isAlive()
{
    if (pid < 0 || reaped)
        return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        reaped = true;
    return !reaped;
}

void RunnerProcess::terminate()
{
    if (pid < 0 || reaped)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!waitUntil(pid, Clock::now() + 10s, status))
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    reaped = true;
}

RunnerProcess::~RunnerProcess()
{
    terminate();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string RunnerProcess::standardError() const
{
    return readFile(stderrPath);
}

std::string RunnerProcess::logFilePath() const
{
    return folder + "/runner_" + std::to_string(pid) + ".log";
}

std::string RunnerProcess::logText() const
{
    return readFile(logFilePath());
}

bool RunnerProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do
    {
        if (logText().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

} // namespace velmora::test
