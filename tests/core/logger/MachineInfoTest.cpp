/*
 * Checks MachineInfo in two ways: its static text parsers against fixed inputs, and its live
 * queries against the machine running the test. The parsers take cpuinfo-style text, os-release
 * key=value text and locale names, and return plain values, so no system state is needed. The last
 * test reads the real machine and only checks bounds that any host should meet.
 */
#include "core/platform/MachineInfo.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using velmora::platform::MachineInfo;

TEST(MachineInfo, ParseCpuInfo_CountsDistinctCoresOfEveryPackage)
{
    // Two packages of two cores with two hardware threads each.
    std::string text;
    // processor climbs from 0 to 7 across all three loops, while each (physical id, core id) pair
    // appears twice, once per thread: 8 processor records give 8 logical processors, and 4
    // distinct pairs give 4 cores.
    int processor = 0;
    for (int package = 0; package < 2; ++package)
        for (int thread = 0; thread < 2; ++thread)
            for (int core = 0; core < 2; ++core)
                text += "processor\t: " + std::to_string(processor++) + "\nvendor_id\t: GenuineIntel\n"
                        "model name\t: Example CPU @ 2.00GHz\nphysical id\t: " + std::to_string(package)
                        + "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(core) + "\ncpu cores\t: 2\n\n";

    const auto info = MachineInfo::parseCpuInfo(text);
    EXPECT_EQ(info.brand, "Example CPU @ 2.00GHz");
    EXPECT_EQ(info.logicalProcessors, 8);
    EXPECT_EQ(info.physicalCores, 4);
}

TEST(MachineInfo, ParseCpuInfo_WithoutCoreIds_FallsBackToCoresPerPackage)
{
    // With no core id lines, the count falls back to distinct physical ids times cpu cores: ids 0
    // and 1, three cores each, give 6.
    const std::string text = "processor : 0\nphysical id : 0\ncpu cores : 3\n\nprocessor : 1\nphysical id : 0\n"
                             "cpu cores : 3\n\nprocessor : 2\nphysical id : 1\ncpu cores : 3\n\n";
    EXPECT_EQ(MachineInfo::parseCpuInfo(text).physicalCores, 6);
    // Records with neither physical id nor cpu cores give no core count, so 0 is expected rather
    // than a guess.
    EXPECT_EQ(MachineInfo::parseCpuInfo("processor : 0\n\nprocessor : 1\n").physicalCores, 0);
    EXPECT_EQ(MachineInfo::parseCpuInfo("").brand, "");
}

TEST(MachineInfo, ParseOsRelease_TakesKeysAndUnquotedValues)
{
    // The comment line and the line without '=' must be skipped, leaving exactly three fields;
    // both double and single quotes are stripped from values.
    const auto fields = MachineInfo::parseOsRelease(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian GNU/Linux'\nVERSION_ID=12\nbroken line\n");
    EXPECT_EQ(fields.at("NAME"), "Debian GNU/Linux");
    EXPECT_EQ(fields.at("VERSION_ID"), "12");
    EXPECT_EQ(fields.at("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(fields.size(), 3u);
}

TEST(MachineInfo, ParseLocaleName_SplitsLanguageAndTerritory)
{
    struct Case
    {
        const char* name;
        const char* language;
        const char* region;
    };
    // The codeset after '.' and the modifier after '@' are dropped; "C" and "POSIX" map to
    // language "en" with no region, and an empty name gives empty parts.
    for (const Case& c : { Case { "en_US.UTF-8", "en", "US" }, Case { "de_CH@euro", "de", "CH" },
                           Case { "fr", "fr", "" }, Case { "C.UTF-8", "en", "" }, Case { "POSIX", "en", "" },
                           Case { "", "", "" } })
    {
        const auto parts = MachineInfo::parseLocaleName(c.name);
        EXPECT_EQ(parts.language, c.language) << c.name;
        EXPECT_EQ(parts.region, c.region) << c.name;
    }
}

TEST(MachineInfo, ThisMachine_HasPlausibleFacts)
{
    EXPECT_GE(MachineInfo::logicalProcessorCount(), 1);
    EXPECT_GE(MachineInfo::physicalProcessorCount(), 1);
    EXPECT_LE(MachineInfo::physicalProcessorCount(), MachineInfo::logicalProcessorCount());
    EXPECT_GT(MachineInfo::memorySizeBytes(), 0u);
    EXPECT_EQ(MachineInfo::processId(), static_cast<int>(getpid()));
    // This holds only when the test binary's path contains core_tests.
    EXPECT_NE(MachineInfo::executablePath().find("core_tests"), std::string::npos);
#if defined(__x86_64__)
    // On x86-64 the CPUID vendor string is always 12 characters.
    EXPECT_EQ(MachineInfo::processorVendor().size(), 12u);
    EXPECT_EQ(MachineInfo::architecture(), "x64");
#endif
    EXPECT_FALSE(MachineInfo::hostName().empty());
    // No GPU names provider is installed here; the logger test resets its own provider to nullptr
    // once it is done.
    EXPECT_TRUE(MachineInfo::gpuNames().empty());
}
