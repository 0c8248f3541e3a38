/*
 * Runs the server's GPU probe and its log in child processes that see exactly one Vulkan driver:
 * lavapipe with the CPU-device switch off or on, or a test driver that reports no devices and
 * keeps one allocation for as long as it is loaded. Each probe run is checked by its exit code and
 * its exact standard-error line. The last test reads the executable's ELF dynamic section and
 * requires that no needed library name contains "vulkan".
 */
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// The shared libraries an ELF executable names as needed (DT_NEEDED), read from its section
// headers, dynamic section and string table only.
std::vector<std::string> neededLibraries(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Seeks, then reads size bytes; false when the read comes up short, as at the end of the file.
    auto readAt = [&file](std::uint64_t offset, void* out, std::size_t size) {
        file.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(file.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
    };
    std::vector<std::string> needed;
    Elf64_Ehdr header;
    // Anything that is not a 64-bit ELF file gives an empty list, which the caller treats as
    // failure.
    if (!readAt(0, &header, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        return needed;
    // An unread header stays zero-filled, so its type of 0 is never SHT_DYNAMIC and the loop skips
    // it.
    auto section = [&](std::size_t i) {
        Elf64_Shdr s {};
        readAt(header.e_shoff + i * header.e_shentsize, &s, sizeof(s));
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        // The dynamic section's sh_link is the index of the string table that its DT_NEEDED
        // offsets point into.
        const Elf64_Shdr strings = section(dynamic.sh_link);
        std::string table(strings.sh_size, '\0');
        readAt(strings.sh_offset, table.data(), table.size());
        // The bound keeps a partial entry at the section's end from being read.
        for (std::size_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.sh_size; off += sizeof(Elf64_Dyn))
        {
            Elf64_Dyn entry;
            readAt(dynamic.sh_offset + off, &entry, sizeof(entry));
            // The offset indexes the string table: with the table "\0libm.so.6\0", an offset of 1
            // gives "libm.so.6". Offsets past the table are skipped, and a name without its
            // terminator stops at the string's own end.
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < table.size())
                needed.emplace_back(table.c_str() + entry.d_un.d_val);
        }
    }
    return needed;
}

// The server's environment: lavapipe as its only driver, the CPU-device switch on or off.
std::vector<std::string> lavapipe(bool cpuSwitch)
{
    return RunnerProcess::onlyDriverEnvironment(VELMORA_LAVAPIPE_ICD, cpuSwitch);
}

// Without the switch, lavapipe gives no compute device, so the probe falls back to the CPU with
// exit code 3.
TEST(ProbeGpu, LavapipeWithoutTheSwitch_CpuFallbackExit3)
{
    const auto outcome = RunnerProcess::run({ "--probe-gpu" }, 20s, lavapipe(false));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.standardError, "Compute backend: CPU fallback: GPUCaps reports no Vulkan compute support\n");
}

TEST(ProbeGpu, LavapipeWithTheSwitch_GpuExit0)
{
    const auto outcome = RunnerProcess::run({ "--probe-gpu" }, 20s, lavapipe(true));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    // The device and version are matched by pattern: any llvmpipe description and any 1.3 patch
    // level.
    EXPECT_TRUE(std::regex_match(outcome.standardError,
                                 std::regex(R"(Compute backend: GPU \(llvmpipe \(.*\), Vulkan 1\.3\.[0-9]+\)\n)")))
        << outcome.standardError;
}

// A driver that keeps an allocation of its own for life is loaded and unloaded by the loader
// during the probe; its allocation is the driver's, and the probe still exits with its own code.
TEST(ProbeGpu, ADriverKeepingAnAllocationForLife_ProbeExitsWithItsOwnCode)
{
    // The driver has no physical devices, so both switch settings must end in the same CPU
    // fallback.
    for (const bool cpuSwitch : { false, true })
    {
        const auto outcome = RunnerProcess::run(
            { "--probe-gpu" }, 20s, RunnerProcess::onlyDriverEnvironment(VELMORA_LEAKY_DRIVER_ICD, cpuSwitch));
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitCode, 3) << "switch " << cpuSwitch << ": " << outcome.standardError;
        EXPECT_EQ(outcome.standardError,
                  "Compute backend: CPU fallback: GPUCaps reports no Vulkan compute support\n");
    }
}

TEST(ProbeGpu, LogNamesTheComputeGPU)
{
    RunnerProcess::Options options;
    options.withLog = true;
    options.environment = lavapipe(true);
    RunnerProcess server(options);
    ASSERT_TRUE(server.isServing()) << server.standardError();
    // The log must count exactly one GPU and name llvmpipe as GPU 0 before it reports the chosen
    // backend.
    EXPECT_TRUE(server.waitForLog("- GPU Devices:    1\n-       GPU 0:    llvmpipe")) << server.logText();
    EXPECT_TRUE(server.waitForLog("Compute backend: GPU (llvmpipe")) << server.logText();
}

TEST(ProbeGpu, ExecutableNeedsNoVulkanLibrary)
{
    const auto needed = neededLibraries(RunnerProcess::executable());
    // Guards against a vacuous pass, since an unreadable file also yields an empty list.
    ASSERT_FALSE(needed.empty()) << "no dynamic section read from " << RunnerProcess::executable();
    for (const std::string& library : needed)
        EXPECT_EQ(library.find("vulkan"), std::string::npos) << library;
}

} // namespace
} // namespace velmora::test
