#pragma once

#include "core/logger/StandardErrorWriter.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace velmora::test_support {

// What action writes to standard error. It is read back through a file, not through std::cerr:
// the database's lines come from the standard error writer's thread, and the death tests hold
// gtest's own capturer. While the action runs, *realStandardError (when given) is a descriptor of
// the real standard error, so that a watchdog can still speak; it is -1 again afterwards.
inline std::string standardErrorOf(const std::function<void()>& action, int* realStandardError = nullptr)
{
    std::cerr.flush();
    char path[] = "/tmp/hwdb-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    const int saved = ::dup(STDERR_FILENO);
    if (realStandardError != nullptr)
        *realStandardError = saved;
    ::dup2(file, STDERR_FILENO);
    action();
    std::cerr.flush();
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    ::dup2(saved, STDERR_FILENO);
    if (realStandardError != nullptr)
        *realStandardError = -1;
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}

} // namespace velmora::test_support
