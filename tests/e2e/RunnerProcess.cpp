#include "RunnerProcess.h"

#include "IdleDeadline.h"
#include "SocketOwners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace velmora::test {

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* listenState = "0A";

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Spawns the executable with args, standard error into stderrPath or, when stderrFd is not -1,
// onto that descriptor, with environment added to the test's; -1 on failure.
pid_t spawn(const std::vector<std::string>& args, const std::string& stderrPath, int stderrFd = -1,
            const std::vector<std::string>& environment = {})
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
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A variable the test gives replaces the inherited one: with both in the list, the child's
    // getenv would find the inherited one first.
    std::vector<std::string> variables = environment;
    auto given = [&variables](const char* entry) {
        const std::string_view name(entry, std::strcspn(entry, "="));
        return std::any_of(variables.begin(), variables.end(), [name](const std::string& v) {
            return v.size() > name.size() && v[name.size()] == '=' && v.compare(0, name.size(), name) == 0;
        });
    };
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!given(*e))
            envp.push_back(*e);
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Whether pid listens on port and nobody else does: a server that merely answers on the port may
// be another test's, which took the port between the probe for a free one and pid's bind. A
// socket this process holds too came to pid with the descriptors it inherited, so it is not the
// one pid opened.
bool listensAlone(pid_t pid, int port)
{
    bool listening = false;
    for (const TcpSocket& socket : tcpSockets(pid))
    {
        if (socket.state != listenState || portOf(socket.local) != port)
            continue;
        if (!holdsSocket(pid, socket.inode) || holdsSocket(::getpid(), socket.inode))
            return false;
        listening = true;
    }
    return listening;
}

// Waits for pid to end until the deadline passes; the exit status, or nothing.
template <typename Deadline>
bool waitUntil(pid_t pid, Deadline&& passed, int& status)
{
    for (;;)
    {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 || passed())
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

std::vector<std::string> RunnerProcess::noDeviceEnvironment()
{
    // /dev/null as the only manifest: the loader finds no driver in it and creates no instance.
    return onlyDriverEnvironment("/dev/null", false);
}

std::vector<std::string> RunnerProcess::onlyDriverEnvironment(const std::string& manifest, bool cpuSwitch)
{
    return { "VK_DRIVER_FILES=" + manifest, "VK_ICD_FILENAMES=" + manifest, "VK_ADD_DRIVER_FILES=",
             std::string("VELMORA_ALLOW_CPU_VULKAN=") + (cpuSwitch ? "1" : "0") };
}

RunnerProcess::Outcome RunnerProcess::run(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                                          const std::vector<std::string>& environment)
{
    Outcome outcome;
    const std::string folder = temporaryFolder();
    const std::string errPath = folder + "/stderr.txt";
    const pid_t pid = spawn(args, errPath, -1, environment);
    if (pid < 0)
        return outcome;
    int status = 0;
    IdleDeadline deadline([pid] { return pid; }, timeout);
    if (waitUntil(pid, [&deadline] { return deadline.passed(); }, status))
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

RunnerProcess::RunnerProcess(bool withLog, std::vector<std::string> extraArgs)
    : RunnerProcess(Options{withLog, std::move(extraArgs)})
{
}

RunnerProcess::RunnerProcess(const Options& options) : folder(temporaryFolder())
{
    stderrPath = folder + "/stderr.txt";
    // The port may be taken between the probe and the bind: try a few.
    for (int attempt = 0; attempt < 5 && !serving; ++attempt)
    {
        port = freePort();
        std::vector<std::string> args{"-p", std::to_string(port)};
        if (options.withLog)
            args.insert(args.end(), {"-l", folder + "/runner.log"});
        args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
        serving = launch(args, options);
    }
}

bool RunnerProcess::launch(const std::vector<std::string>& args, const Options& options)
{
    int pipeEnds[2] = {-1, -1};
    if (options.standardErrorPipe)
    {
        if (stderrPipe >= 0)
            ::close(stderrPipe);
        stderrPipe = -1;
        drained.clear();
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        stderrPipe = pipeEnds[0];
    }
    // The child inherits the limit; the test's own is restored at once.
    rlimit own{};
    const bool lowered = options.descriptorSoftLimit > 0 && ::getrlimit(RLIMIT_NOFILE, &own) == 0;
    if (lowered)
    {
        rlimit child = own;
        child.rlim_cur = std::min(options.descriptorSoftLimit, own.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &child);
    }
    pid = spawn(args, stderrPath, pipeEnds[1], options.environment);
    if (lowered)
        ::setrlimit(RLIMIT_NOFILE, &own);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    reaped = false;
    if (pid < 0)
        return false;
    // Serving means this process listens on the port: when another test's server took the port
    // first, this one fails to bind and ends, and the next attempt takes another port. No probe
    // connects: the listening socket takes clients from then on, and the test's own are the
    // only connections the server ever sees.
    IdleDeadline deadline([this] { return pid; }, 20s);
    while (!deadline.passed())
    {
        if (!isAlive())
            return false;
        if (listensAlone(pid, port))
            return true;
        std::this_thread::sleep_for(10ms);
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
    const auto deadline = Clock::now() + 10s;
    if (!waitUntil(pid, [deadline] { return Clock::now() >= deadline; }, status))
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    reaped = true;
}

RunnerProcess::~RunnerProcess()
{
    terminate();
    if (stderrPipe >= 0)
        ::close(stderrPipe);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string RunnerProcess::standardError() const
{
    return stderrPipe >= 0 ? drained : readFile(stderrPath);
}

bool RunnerProcess::waitForStandardError(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do
    {
        if (standardError().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

std::string RunnerProcess::drainStandardError(const std::string& until, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (stderrPipe >= 0 && drained.find(until) == std::string::npos && Clock::now() < deadline)
    {
        pollfd pfd{stderrPipe, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::read(stderrPipe, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        drained.append(buffer, static_cast<std::size_t>(got));
    }
    return drained;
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
