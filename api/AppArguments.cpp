/*
 * Reads the process's command line into AppArguments and formats the usage text. parse walks argv
 * once, taking the next argument as the value of a value option and converting numbers through
 * stringToInt and stringToUInt. These catch every exception from the standard conversions, log a
 * message and return -1 or 0 instead.
 */
#include "api/AppArguments.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

// Written whether or not a log file is configured: the log is not open yet at this point.
void reportConversionError(const char* message)
{
    juce::Logger::outputDebugString(message);
}

// Exact, case-sensitive comparison: "-P" or "-p=80" never match "-p".
bool is(const char* argument, const char* option)
{
    return std::strcmp(argument, option) == 0;
}

} // namespace

int stringToInt(const std::string& text)
{
    try
    {
        // std::stoi skips leading whitespace and stops at the first character that is not a digit,
        // so "8080x" gives 8080, while "x" throws invalid_argument and yields -1.
        return std::stoi(text, nullptr, 10);
    }
    catch (const std::invalid_argument&)
    {
        reportConversionError("stringToInt: Invalid argument exception.");
    }
    catch (const std::out_of_range&)
    {
        reportConversionError("stringToInt: Out of range exception.");
    }
    catch (...)
    {
        reportConversionError("stringToInt: Unknown exception.");
    }
    // -1 leaves the port at a value canServe rejects.
    return -1;
}

std::uint32_t stringToUInt(const std::string& text)
{
    try
    {
        // Where unsigned long is 64 bits, "5000000000" parses without error and the cast keeps the
        // low 32 bits, 705032704.
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 10));
    }
    catch (const std::invalid_argument&)
    {
        reportConversionError("stringToUInt: Invalid argument exception.");
    }
    catch (const std::out_of_range&)
    {
        reportConversionError("stringToUInt: Out of range exception.");
    }
    catch (...)
    {
        reportConversionError("stringToUInt: Unknown exception.");
    }
    // 0 here is the log size that means unlimited, so a bad -ls value lifts the limit.
    return 0;
}

AppArguments AppArguments::parse(int argc, const char* const* argv)
{
    AppArguments args;
    // Starts at 1 because argv[0] is the program's path.
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;

        // The two flags are tested before the value check, so they count even as the last
        // argument. A value option consumes the next argument whatever it is: "-p -h x" sets port
        // to stringToInt("-h"), -1, and then skips "x" as unknown.
        if (is(argument, "-of"))
            args.overflow = true;
        else if (is(argument, "--probe-gpu"))
            args.probeGpu = true;
        else if (!hasValue)
            continue; // a value option as the last argument, or anything unknown
        else if (is(argument, "-p"))
            args.port = stringToInt(argv[++i]);
        else if (is(argument, "-h"))
            args.host = argv[++i];
        else if (is(argument, "-l"))
            args.logFile = argv[++i];
        else if (is(argument, "-ls"))
            args.logSize = stringToUInt(argv[++i]);
    }
    return args;
}

std::string usageText()
{
    std::ostringstream text;
    // The default log size is streamed from the constant, so the text follows any change to it.
    text << "AVORunner usage:\n"
         << "<-p PORT>\tOn which port the server will be expecting connections.\n"
         << "[-h HOST]\t(Optional) IPv4 address on which the server will listen to connections. "
            "Localhost is used if not specified.\n"
         << "[-l LOG_FILE]\t(Optional) A full path to a log file that will capture all communication "
            "messages (in/out). If no log path provided no log file will be created.\n"
         << "[-ls LOG_SIZE]\t(Optional) The maximum size of the log file, in bytes. If 0, the log "
            "file size won't be limited. If not provided, max log size will be "
         << AppArguments::DefaultLogSize << " bytes.\n"
         << "[-of]\t(Optional) Instead of trimming (default) the log file, allow overflow. This will "
            "create additional .log files when the current log file reached its max log size.\n"
         << "[--probe-gpu]\tCreate the Vulkan compute device as a simulation would, print the result "
            "and exit without starting the server. Exit code 0 = GPU, 3 = CPU fallback, 2 = error.\n"
         << "\n";
    return text.str();
}
