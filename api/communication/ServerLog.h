#pragma once

#include <string>

namespace velmora::communication {

// The server's diagnostics, all through the log writer: dropped while no log file is open,
// echoed to standard error unless fileOnly.
struct ServerLog
{
    static void write(const std::string& line, bool fileOnly);

    // Whether a log file is open; message texts are built only then. Start-up says so once the
    // log writer has been initialised.
    static bool isOpen();
    static void setOpen(bool open);

    // "[" + the calling thread's id + "] - ", the head of every server and connection line.
    static std::string threadPrefix();
};

} // namespace velmora::communication
