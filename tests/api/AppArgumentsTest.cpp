/*
 * Checks AppArguments::parse on argument lists, the fallbacks and messages of stringToInt and
 * stringToUInt, canServe and usageText. parse reads options in order, and later ones override
 * earlier ones. Numbers that fail to convert give the converters' fallbacks (-1 for the port, 0
 * for the log size), and a message goes to standard error.
 */
#include "api/AppArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The cases list only options, so the program name is put in front as argv[0].
AppArguments parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "AVORunner");
    return AppArguments::parse(static_cast<int>(args.size()), args.data());
}

struct ParseCase
{
    const char* name;
    std::vector<const char*> args;
    int port;
    const char* host;
    const char* logFile;
    std::uint32_t logSize;
    bool overflow;
    bool probeGpu;
};

class AppArgumentsParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(AppArgumentsParse, FillsTheRecord)
{
    const auto& c = GetParam();
    // Standard error is captured and dropped so that conversion messages from bad numbers stay out
    // of the test output; their text is checked by AppArgumentsConversion.
    testing::internal::CaptureStderr();
    const AppArguments args = parse(c.args);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(args.port, c.port);
    EXPECT_EQ(args.host, c.host);
    EXPECT_EQ(args.logFile, c.logFile);
    EXPECT_EQ(args.logSize, c.logSize);
    EXPECT_EQ(args.overflow, c.overflow);
    EXPECT_EQ(args.probeGpu, c.probeGpu);
}

// This is 100 × 1024 × 1024 bytes, the figure usageText also names.
constexpr std::uint32_t defaultSize = 104857600;

// A value option takes the next argument whatever it is, so "-h -p 7" sets the host to "-p" and
// leaves "7" as an unknown argument. A value option with nothing after it is ignored. Numbers stop
// at the first non-digit after leading space. "abc" leaves the port at -1 but sets the log size to
// 0. 4294967297, which is 2^32 + 1, keeps only its low 32 bits, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppArgumentsParse,
    testing::Values(
        ParseCase{"Defaults", {}, -1, "127.0.0.1", "", defaultSize, false, false},
        ParseCase{"All", {"-p", "5000", "-h", "0.0.0.0", "-l", "/tmp/x.log", "-ls", "0", "-of", "--probe-gpu"},
                  5000, "0.0.0.0", "/tmp/x.log", 0, true, true},
        ParseCase{"LaterOccurrenceWins", {"-p", "1", "-p", "2"}, 2, "127.0.0.1", "", defaultSize, false, false},
        ParseCase{"ValueIsTakenWhateverItLooksLike", {"-h", "-p", "7"}, -1, "-p", "", defaultSize, false, false},
        ParseCase{"ValueOptionLastIsIgnored", {"-p", "7", "-l"}, 7, "127.0.0.1", "", defaultSize, false, false},
        ParseCase{"UnknownArgumentsSkipped", {"-x", "1", "-p", "5000"}, 5000, "127.0.0.1", "", defaultSize, false,
                  false},
        ParseCase{"MatchIsExactAndCaseSensitive", {"-P", "1", "--PROBE-GPU", "-p=3", "-of "}, -1, "127.0.0.1", "",
                  defaultSize, false, false},
        ParseCase{"NumberStopsAtFirstNonDigit", {"-p", " 80abc"}, 80, "127.0.0.1", "", defaultSize, false, false},
        ParseCase{"BadPortLeavesMinusOne", {"-p", "abc"}, -1, "127.0.0.1", "", defaultSize, false, false},
        ParseCase{"BadLogSizeGivesUnlimited", {"-ls", "abc"}, -1, "127.0.0.1", "", 0, false, false},
        ParseCase{"LogSizeKeepsLow32Bits", {"-ls", "4294967297"}, -1, "127.0.0.1", "", 1, false, false},
        ParseCase{"EmptyHost", {"-h", ""}, -1, "", "", defaultSize, false, false}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct ConversionCase
{
    const char* text;
    bool unsignedConversion;
    long long result;
    const char* message;
};

class AppArgumentsConversion : public testing::TestWithParam<ConversionCase>
{
};

// Both conversions widen to long long so one field holds either result. An empty message means
// nothing must be written; otherwise the message and one newline are expected.
TEST_P(AppArgumentsConversion, WritesItsMessageAndReturnsTheFallback)
{
    const auto& c = GetParam();
    testing::internal::CaptureStderr();
    const long long result = c.unsignedConversion ? static_cast<long long>(stringToUInt(c.text)) : stringToInt(c.text);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(written, *c.message == '\0' ? std::string() : std::string(c.message) + "\n");
}

// 99999999999 is beyond int and gives -1 with an out-of-range message. 4294967296 comes back from
// the unsigned conversion as 0 without any message, as 2^32 has nothing in its low 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, AppArgumentsConversion,
                         testing::Values(ConversionCase{"42", false, 42, ""},
                                         ConversionCase{"abc", false, -1, "stringToInt: Invalid argument exception."},
                                         ConversionCase{"99999999999", false, -1,
                                                        "stringToInt: Out of range exception."},
                                         ConversionCase{"-5", false, -5, ""},
                                         ConversionCase{"abc", true, 0, "stringToUInt: Invalid argument exception."},
                                         ConversionCase{"99999999999999999999999", true, 0,
                                                        "stringToUInt: Out of range exception."},
                                         ConversionCase{"4294967296", true, 0, ""}));

// A default record has port -1 and so cannot serve. Port 1 with the default host can serve, and
// clearing the host stops it again.
TEST(AppArguments, CanServe_NeedsPortAboveZeroAndAHost)
{
    AppArguments args;
    EXPECT_FALSE(args.canServe());
    args.port = 1;
    EXPECT_TRUE(args.canServe());
    args.host.clear();
    EXPECT_FALSE(args.canServe());
}

TEST(AppArguments, UsageText_IsSevenLinesAndAnEmptyOne)
{
    const std::string text = usageText();
    // rfind at position 0 tests that the text starts with the header. The eight newlines are the
    // seven lines plus the empty last one, so the text ends in two newlines.
    EXPECT_EQ(text.rfind("AVORunner usage:\n<-p PORT>\tOn which port", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NE(text.find("If not provided, max log size will be 104857600 bytes.\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

} // namespace
