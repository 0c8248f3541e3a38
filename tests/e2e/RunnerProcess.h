#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::test {

using namespace std::chrono_literals;

// The real AVORunner as a child process, its standard error kept in a file of its own.
class RunnerProcess
{
public:
    struct Outcome
    {
        bool exited = false; // false: still running at the timeout, then killed
        int exitCode = -1;
        std::string standardError;
    };

    // Runs AVORunner with args until it exits (killed after timeout), with environment as in
    // Options::environment.
    static Outcome run(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 20s,
                       const std::vector<std::string>& environment = {});

    struct Options
    {
        bool withLog = false; // "-l" into a fresh folder
        std::vector<std::string> extraArgs;
        // Standard error into a pipe that nobody reads until the test drains it.
        bool standardErrorPipe = false;
        // Added to the process's environment, each "NAME=value", in place of the test's own
        // variable of that name.
        std::vector<std::string> environment;
        // The soft limit on open descriptors the process starts with; 0 inherits the test's.
        rlim_t descriptorSoftLimit = 0;
    };

    // Starts AVORunner serving on a free loopback port, with "-l" into a fresh folder when
    // withLog, and waits until that process (no other) listens on the port and accepts
    // connections.
    explicit RunnerProcess(bool withLog = false, std::vector<std::string> extraArgs = {});
    explicit RunnerProcess(const Options& options);
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;
    // Terminates the process.
    ~RunnerProcess();

    bool isServing() const { return serving; }
    int getPort() const { return port; }
    pid_t getPid() const { return pid; }
    // False once the process has ended, for whatever reason.
    bool isAlive();

    // Standard error so far: the file's text, or with standardErrorPipe what has been drained.
    std::string standardError() const;
    // Waits until standard error (a file) holds text: the server writes it on a thread of its own,
    // so a line may follow the reply that caused it.
    bool waitForStandardError(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
    // Reads the standard error pipe until its text holds until or the timeout passes; the text.
    std::string drainStandardError(const std::string& until, std::chrono::milliseconds timeout = 10s);
    // The log file the logger made of the "-l" path (stem + "_" + process id).
    std::string logFilePath() const;
    std::string logText() const;
    // Waits until the log file holds text (the logger writes on a thread of its own).
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = 10s) const;

    // The Vulkan devices a server sees are set by its environment: the loader reads its driver
    // manifests from VK_DRIVER_FILES or else VK_ICD_FILENAMES (VK_ADD_DRIVER_FILES adds more), and
    // VELMORA_ALLOW_CPU_VULKAN admits CPU implementations. Both helpers name all four, so that
    // neither the machine's drivers nor the test's own environment reach the server.
    //
    // No driver at all and the switch off: the server admits no device and sums on the CPU.
    static std::vector<std::string> noDeviceEnvironment();
    // Only the driver of this manifest, CPU implementations admitted when cpuSwitch is set.
    static std::vector<std::string> onlyDriverEnvironment(const std::string& manifest, bool cpuSwitch);

    static std::string executable();
    // A new, empty folder under /tmp.
    static std::string temporaryFolder();
    // A loopback port that was free a moment ago.
    static int freePort();
    // A loopback socket bound to a free port (listening when listening is set), its port in port;
    // -1 and port -1 when that fails. The caller closes it.
    static int bindLoopback(bool listening, int& port);

private:
    bool launch(const std::vector<std::string>& args, const Options& options);
    void terminate();

    std::string folder;
    std::string stderrPath;
    int stderrPipe = -1; // the read end, with standardErrorPipe
    std::string drained;
    pid_t pid = -1;
    int port = -1;
    bool serving = false;
    bool reaped = false;
};

} // namespace velmora::test
