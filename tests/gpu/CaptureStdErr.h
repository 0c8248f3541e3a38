#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace velmora::test {

// Captures what is written to std::cerr for its scope.
class CaptureStdErr
{
public:
    CaptureStdErr() : old(std::cerr.rdbuf(buffer.rdbuf())) {}
    ~CaptureStdErr() { std::cerr.rdbuf(old); }
    CaptureStdErr(const CaptureStdErr&) = delete;
    CaptureStdErr& operator=(const CaptureStdErr&) = delete;
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* old;
};

} // namespace velmora::test
