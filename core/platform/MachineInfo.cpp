/*
 * Reads facts about the running Linux machine and process afresh on each call, with no caching.
 * Text sources are loaded through readSmallFile and handed to the static parsers parseCpuInfo,
 * parseOsRelease and parseLocaleName, which take plain text and so work on any string given to
 * them. The locale getters share one environment lookup, firstNonEmptyEnv. The only shared state
 * is the GPU names provider, kept in a function-local static slot whose mutex guards both
 * installing it and copying it.
 */
#include "core/platform/MachineInfo.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include <limits.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace velmora::platform {

namespace {

// /proc files report no size, so they are read as streams; the bound keeps a strange file from
// filling memory.
std::string readSmallFile(const char* path)
{
    // 16 << 20 is 16 MiB. The bound is checked between 64 KiB reads, so the text can end up as
    // much as one block longer than it.
    constexpr std::size_t maxBytes = 16u << 20;
    std::ifstream in(path, std::ios::binary);
    // A missing or unopenable file gives an empty string, which the callers read as a fact that is
    // not known.
    if (!in)
        return {};
    std::string text;
    char block[65536];
    while (in && text.size() < maxBytes)
    {
        in.read(block, sizeof(block));
        // gcount is the byte count of the last read. At the end of the file that read is short:
        // only its bytes are appended, and its failure ends the loop.
        text.append(block, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

std::string trim(const std::string& text)
{
    // Example: "  abc\n" gives first 2 and last 4, so substr(2, 3) is "abc". Empty or
    // all-whitespace text returns empty.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string firstNonEmptyEnv(std::initializer_list<const char*> names)
{
    // Names are tried in order. A variable that is set but empty counts as unset, so LC_ALL=""
    // falls through to LC_MESSAGES.
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return value;
    return {};
}

std::string messagesLocaleName()
{
    return firstNonEmptyEnv({ "LC_ALL", "LC_MESSAGES", "LANG" });
}

struct GPUProviderSlot
{
    std::mutex mutex;
    MachineInfo::GPUNamesProvider provider;
};

GPUProviderSlot& gpuProviderSlot()
{
    // A function-local static, so the slot is built on first use with thread-safe initialisation.
    static GPUProviderSlot slot;
    return slot;
}

} // namespace

std::string MachineInfo::hostName()
{
    // The buffer is zeroed and its last byte is held back, so the name stays terminated even when
    // gethostname truncates without writing a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

std::string MachineInfo::deviceManufacturer()
{
    return trim(readSmallFile("/sys/class/dmi/id/sys_vendor"));
}

std::string MachineInfo::processorVendor()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when leaf 0 is not supported, and the vendor is then empty.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0)
        return {};
    char vendor[12];
    // The vendor text lies in EBX, EDX and ECX, in that order, each giving four characters with
    // the low byte first.
    for (int i = 0; i < 4; ++i)
    {
        vendor[i] = static_cast<char>((ebx >> (8 * i)) & 0xff);
        vendor[4 + i] = static_cast<char>((edx >> (8 * i)) & 0xff);
        vendor[8 + i] = static_cast<char>((ecx >> (8 * i)) & 0xff);
    }
    // The array has no terminator, so the string is built with its length.
    return std::string(vendor, sizeof(vendor));
#else
    return {};
#endif
}

std::string MachineInfo::processorBrand()
{
    return parseCpuInfo(readSmallFile("/proc/cpuinfo")).brand;
}

int MachineInfo::physicalProcessorCount()
{
    const int cores = parseCpuInfo(readSmallFile("/proc/cpuinfo")).physicalCores;
    // When the text gives neither core ids nor "cpu cores", physicalCores is 0 and the logical
    // count stands in for it.
    return cores > 0 ? cores : logicalProcessorCount();
}

int MachineInfo::logicalProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, so the result is never below 1.
    return count > 0 ? static_cast<int>(count) : 1;
}

std::uint64_t MachineInfo::memorySizeBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Either value at -1 means unknown, and the size is then 0. Example: 4,000,000 pages of 4096
    // bytes is 16,384,000,000 bytes, multiplied in 64 bits.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string MachineInfo::osName()
{
    const auto fields = parseOsRelease(readSmallFile("/etc/os-release"));
    const auto found = fields.find("NAME");
    // Without the file or its NAME key the name is "Linux".
    return found == fields.end() ? "Linux" : found->second;
}

std::string MachineInfo::osVersion()
{
    const auto fields = parseOsRelease(readSmallFile("/etc/os-release"));
    const auto found = fields.find("VERSION_ID");
    return found == fields.end() ? std::string() : found->second;
}

std::string MachineInfo::architecture()
{
#if defined(__x86_64__)
    return "x64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

std::string MachineInfo::userLanguage()
{
    // LANGUAGE is a colon-separated list of preferred languages, used before the locale.
    const std::string preferred = firstNonEmptyEnv({ "LANGUAGE" });
    // Example: LANGUAGE="de_AT:de:en" gives "de_AT", which parses to "de". With no colon, find
    // returns npos and the whole value is kept. An empty value falls through to the locale.
    const std::string first = preferred.substr(0, preferred.find(':'));
    if (!first.empty())
        return parseLocaleName(first).language;
    return parseLocaleName(messagesLocaleName()).language;
}

std::string MachineInfo::userRegion()
{
    return parseLocaleName(messagesLocaleName()).region;
}

int MachineInfo::processId()
{
    return static_cast<int>(getpid());
}

std::string MachineInfo::executablePath()
{
    char path[PATH_MAX + 1] = {};
    // readlink writes no terminator. Only the returned length is used.
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

void MachineInfo::setGPUNamesProvider(GPUNamesProvider provider)
{
    auto& slot = gpuProviderSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    slot.provider = std::move(provider);
}

std::vector<std::string> MachineInfo::gpuNames()
{
    GPUNamesProvider provider;
    {
        auto& slot = gpuProviderSlot();
        std::lock_guard<std::mutex> guard(slot.mutex);
        // The provider is copied under the lock and called outside it, so a slow provider, or one
        // that installs another, does not hold the mutex. A replacement installed meanwhile takes
        // effect on the next call.
        provider = slot.provider;
    }
    return provider ? provider() : std::vector<std::string>();
}

MachineInfo::CpuInfo MachineInfo::parseCpuInfo(const std::string& text)
{
    CpuInfo info;
    // Hyperthreads of one core share a (physical id, core id) pair. For example, 8 processor
    // blocks that name the pairs (0,0) to (0,3) twice each count 4 cores.
    std::set<std::pair<std::string, std::string>> cores;
    std::set<std::string> packages;
    int coresPerPackage = 0;
    std::string physicalId;
    std::string coreId;
    bool inBlock = false;

    // Closes the current processor block. Its core pair is recorded only when a core id was seen,
    // while its package is always recorded, even under an empty id.
    const auto endBlock = [&] {
        if (inBlock && !coreId.empty())
            cores.emplace(physicalId, coreId);
        if (inBlock)
            packages.insert(physicalId);
        physicalId.clear();
        coreId.clear();
        inBlock = false;
    };

    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
        {
            // A blank line separates the processor blocks.
            if (trim(line).empty())
                endBlock();
            continue;
        }
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "processor")
        {
            // A new "processor" line also closes the previous block, which covers text that has no
            // blank lines.
            endBlock();
            inBlock = true;
            ++info.logicalProcessors;
        }
        else if (key == "model name" && info.brand.empty())
            info.brand = value;
        else if (key == "physical id")
            physicalId = value;
        else if (key == "core id")
            coreId = value;
        else if (key == "cpu cores" && coresPerPackage == 0)
            coresPerPackage = std::atoi(value.c_str());
    }
    // Closes the last block when the text does not end with a blank line.
    endBlock();

    // The fallback multiplies the first "cpu cores" by the number of distinct physical ids: 6
    // cores and ids 0 and 1 give 12. Blocks without ids all record the empty id and so count as
    // one package.
    if (!cores.empty())
        info.physicalCores = static_cast<int>(cores.size());
    else if (coresPerPackage > 0)
        info.physicalCores = coresPerPackage * static_cast<int>(packages.empty() ? 1 : packages.size());
    return info;
}

std::map<std::string, std::string> MachineInfo::parseOsRelease(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        line = trim(line);
        const auto equals = line.find('=');
        // Lines are trimmed first. Blanks, comments and lines without '=' are skipped, and a later
        // duplicate key overwrites an earlier one.
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        // NAME="Ubuntu" gives Ubuntu. Quotes are removed only when the same mark opens and closes
        // the value, so a lone '"' is kept as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

MachineInfo::LocaleParts MachineInfo::parseLocaleName(const std::string& name)
{
    // language[_territory][.codeset][@modifier]
    const std::string base = name.substr(0, name.find_first_of(".@"));
    // An empty name gives an empty language, while "C.UTF-8" has base "C" and gives "en". Example:
    // "de_DE@euro" has base "de_DE" and gives de and DE.
    if (base.empty() || base == "C" || base == "POSIX")
        return { name.empty() ? std::string() : "en", {} };
    const auto underscore = base.find('_');
    if (underscore == std::string::npos)
        return { base, {} };
    return { base.substr(0, underscore), base.substr(underscore + 1) };
}

} // namespace velmora::platform
