#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace velmora::test_support {

// Runs work in a child process; its exit status (128 + signal when a signal ended it) and its
// peak resident memory in KiB, so that a test can bound what a hostile input makes a reader use.
inline std::pair<int, long> inChild(const std::function<int()>& work)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = -1;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return { -1, 0 };
    return { WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss };
}

// Runs body in a death-test child that must exit 0 (the hardware database loads once per process,
// so every case that scans a folder of its own runs alone); failures inside count. The child is a
// fresh run of the test binary, not a fork: the test process may already run threads (a
// sanitizer's, or what an earlier case left), whose locks a forked child could inherit held.
inline void runAlone(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace velmora::test_support
