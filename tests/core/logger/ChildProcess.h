#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

struct ChildResult
{
    pid_t pid = -1;
    int exitCode = -1; // -1 when the child did not exit normally
};

// Runs body in a forked child whose standard error goes to stderrPath, and waits for it. The
// logger is one per process and initialised once, so each test that initialises it does so in a
// child of its own; the child leaves through exit(), whose static destruction makes the logger
// write everything queued before the file is inspected. body returns the child's exit code
// (0 = everything it checked held); an exception escaping it gives 3.
inline ChildResult runInChild(const std::function<int()>& body, const std::string& stderrPath)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        int code = 3;
        try
        {
            code = body();
        }
        catch (...)
        {
        }
        std::exit(code);
    }

    ChildResult result;
    result.pid = pid;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace velmora::test
