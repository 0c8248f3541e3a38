#pragma once

#include "core/logger/StandardErrorWriter.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace velmora::test {

// Captures what the process writes to standard error for its scope: descriptor 2 goes to a file
// of its own meanwhile, and text() first waits for the standard error writer, whose thread does
// the writing.
class CaptureStdErr
{
public:
    CaptureStdErr()
    {
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        std::cerr.flush();
        file = ::mkstemp(path);
        saved = ::dup(STDERR_FILENO);
        if (file >= 0)
            ::dup2(file, STDERR_FILENO);
    }
    ~CaptureStdErr()
    {
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        if (saved >= 0)
        {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
        if (file >= 0)
        {
            ::close(file);
            ::unlink(path);
        }
    }
    CaptureStdErr(const CaptureStdErr&) = delete;
    CaptureStdErr& operator=(const CaptureStdErr&) = delete;

    std::string text() const
    {
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        std::cerr.flush();
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    char path[32] = "/tmp/velmora-stderr-XXXXXX";
    int file = -1;
    int saved = -1;
};

} // namespace velmora::test
