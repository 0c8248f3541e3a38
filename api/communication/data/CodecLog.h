#pragma once

#include <functional>
#include <string>

namespace velmora::communication::data {

// Where the parameter codec's diagnostic lines go: the log writer, which writes them to the log
// file and echoes them to standard error once it has been initialised, and does nothing before.
// A test may install an observer that also receives every line.
class CodecLog
{
public:
    using Observer = std::function<void(const std::string& line)>;

    static void write(const std::string& line);
    // An empty observer removes the current one.
    static void setObserver(Observer observer);
};

} // namespace velmora::communication::data
