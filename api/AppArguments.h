#pragma once

#include <cstdint>
#include <string>

// The command line of the process, read once by main and kept on its stack for the whole run.
struct AppArguments
{
    static constexpr const char* Localhost = "127.0.0.1";
    static constexpr std::uint32_t DefaultLogSize = 104857600; // bytes (100 MiB); 0 = unlimited

    std::int32_t port = -1;
    std::string host = Localhost;
    std::string logFile;
    std::uint32_t logSize = DefaultLogSize;
    bool overflow = false;
    bool probeGpu = false;

    // Options are matched exactly; a value is the next argument whatever it looks like; an option
    // whose value is missing is ignored; anything else is skipped; a later occurrence wins.
    static AppArguments parse(int argc, const char* const* argv);

    // What the server needs to start: a port above 0 and a host.
    bool canServe() const { return port > 0 && !host.empty(); }
};

// std::stoi in base 10; on failure writes its message to standard error and returns -1.
int stringToInt(const std::string& text);

// std::stoul in base 10, low 32 bits kept; on failure writes its message to standard error and
// returns 0.
std::uint32_t stringToUInt(const std::string& text);

// The text printed, in one piece, when the command line cannot start a server.
std::string usageText();
