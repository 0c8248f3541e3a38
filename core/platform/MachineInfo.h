#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::platform {

// Facts about this machine and process, read from Linux sources: the CPUID instruction,
// /proc/cpuinfo, sysconf, /etc/os-release, DMI, the locale environment, /proc/self/exe.
// A fact that cannot be read comes back empty (strings) or as a fallback noted below.
class MachineInfo
{
public:
    static std::string hostName();
    // The system vendor recorded by the firmware (DMI); empty when not exposed.
    static std::string deviceManufacturer();
    // The 12-character vendor text of CPUID leaf 0, e.g. "GenuineIntel".
    static std::string processorVendor();
    // "model name" of /proc/cpuinfo.
    static std::string processorBrand();
    // Distinct (physical id, core id) pairs of /proc/cpuinfo; the logical count when the file
    // does not tell.
    static int physicalProcessorCount();
    // Online logical processors (sysconf), at least 1.
    static int logicalProcessorCount();
    static std::uint64_t memorySizeBytes();
    // NAME and VERSION_ID of /etc/os-release.
    static std::string osName();
    static std::string osVersion();
    // "x64" on x86_64.
    static std::string architecture();
    // The user's first preferred language (LANGUAGE, else the messages locale), e.g. "en".
    static std::string userLanguage();
    // The territory of the current locale, e.g. "US".
    static std::string userRegion();
    static int processId();
    static std::string executablePath();

    // The machine's compute GPUs, by name. Core cannot probe them: the GPU subsystem installs
    // a provider (before the log file is opened); without one the machine has none.
    using GPUNamesProvider = std::function<std::vector<std::string>()>;
    static void setGPUNamesProvider(GPUNamesProvider provider);
    static std::vector<std::string> gpuNames();

    // The parsers behind the facts above, on the text of the files.
    struct CpuInfo
    {
        std::string brand;
        int physicalCores = 0; // 0 when the text does not tell
        int logicalProcessors = 0;
    };
    static CpuInfo parseCpuInfo(const std::string& text);
    // KEY=value lines; surrounding quotes are removed from values.
    static std::map<std::string, std::string> parseOsRelease(const std::string& text);
    struct LocaleParts
    {
        std::string language;
        std::string region;
    };
    // "en_US.UTF-8@euro" gives en and US; "C" and "POSIX" (with any codeset) give en and no region.
    static LocaleParts parseLocaleName(const std::string& name);
};

} // namespace velmora::platform
