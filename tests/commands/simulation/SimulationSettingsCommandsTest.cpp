/*
 * Checks the simulation-settings commands through their execute methods: each test fills a request
 * Properties, calls one command and reads the reply with replyOf. The list commands must answer
 * fixed sorted names. FrequencyCommands turns a bandwidth name into a table of actual, nominal and
 * text frequencies, and must refuse a bad request without writing that table. Stimulus and drive
 * level are engine settings, so those tests use the EngineSettings fixture and run their cases in
 * order, each case seeing the setting the one before it left.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/simulation/BandwidthCommands.h"
#include "commands/simulation/DriveLevelCommands.h"
#include "commands/simulation/FrequencyCommands.h"
#include "commands/simulation/StimulusCommands.h"
#include "commands/simulation/WeightingCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::test {
namespace {

using namespace commands::simulation;
using Strings = std::vector<std::string>;

// Reads one reply value by key. When getValue fails it records a non-fatal failure naming the key
// and returns the value-initialised T, so the test goes on and then fails again on its comparison.
template <typename T>
T replyOf(const data::Properties& response, const char* key)
{
    T value{};
    EXPECT_TRUE(response.getValue(key, value)) << key;
    return value;
}

TEST(SimulationSettingsLists, AnswerSortedNames)
{
    data::Properties request;
    data::Properties response;
    ASSERT_EQ(BandwidthCommands().executeGetList(request, response), ResultCodes::Ok);
    // The parentheses keep the braced list's commas from splitting the EXPECT_EQ macro arguments.
    EXPECT_EQ(replyOf<Strings>(response, "BandwidthStrings"), (Strings{ "1/3 Octave", "Octave" }));
    // Cleared between commands so each key is read from that command's answer alone.
    response.clear();
    ASSERT_EQ(WeightingCommands().executeGetList(request, response), ResultCodes::Ok);
    EXPECT_EQ(replyOf<Strings>(response, "WeightingFunctions"), (Strings{ "A", "C", "Z" }));
    response.clear();
    ASSERT_EQ(StimulusCommands().executeGetList(request, response), ResultCodes::Ok);
    EXPECT_EQ(replyOf<Strings>(response, "Stimuli"), (Strings{ "AES2", "EIA426B", "IEC268" }));
}

class FrequencyChecks : public testing::TestWithParam<RequestCase>
{
};

// Each case must be refused with its own code and must leave no Frequencies entry in the response.
TEST_P(FrequencyChecks, RefuseInOrder)
{
    data::Properties request;
    data::Properties response;
    GetParam().fill(request);
    EXPECT_EQ(FrequencyCommands().executeGetList(request, response), GetParam().expected);
    EXPECT_FALSE(response.contains({ "Frequencies" }));
}

RequestCase bandwidthText(const char* name, const std::string& text)
{
    // The text is captured by value because the lambda outlives this call.
    return { name, [text](data::Properties& p) { p.add("BandwidthString", text); }, ResultCodes::InvalidArgument };
}

// Covers a missing key (BadRequest), values that are not a single string (InvalidArgument), and
// strings that match no bandwidth. The leading blank case shows the text is not trimmed. caseName
// turns each name into a valid test suffix, such as leading_blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyChecks,
    testing::Values(RequestCase{ "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
                    RequestCase{ "int32", [](data::Properties& p) { p.add("BandwidthString", int32_t(3)); },
                                 ResultCodes::InvalidArgument },
                    RequestCase{ "string list",
                                 [](data::Properties& p) { p.add("BandwidthString", Strings{ "Octave" }); },
                                 ResultCodes::InvalidArgument },
                    bandwidthText("sixth", "1/6 Octave"), bandwidthText("all", "All Bands"),
                    bandwidthText("vocal", "Vocal Bands"), bandwidthText("leading blank", " Octave"),
                    bandwidthText("empty", ""), bandwidthText("broadband", "Broadband")),
    caseName);

struct Row
{
    double actual;
    double nominal;
    std::string text;
};

// Asks FrequencyCommands for one bandwidth's table, checks the three column names in order and
// reads every row. A cell that cannot be read is reported and leaves zero or an empty text,
// because the rows start value-initialised.
std::vector<Row> frequencyRows(const std::string& bandwidth)
{
    data::Properties request;
    data::Properties response;
    request.add("BandwidthString", bandwidth);
    EXPECT_EQ(FrequencyCommands().executeGetList(request, response), ResultCodes::Ok);
    const auto table = replyOf<data::PropertyTable>(response, "Frequencies");
    std::vector<std::string> header;
    EXPECT_TRUE(table.getHeader(header));
    EXPECT_EQ(header, (Strings{ "Actual", "Nominal", "NominalString" }));
    std::vector<Row> rows(table.getRowCount());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_TRUE(table.getCell(i, "Actual", rows[i].actual));
        EXPECT_TRUE(table.getCell(i, "Nominal", rows[i].nominal));
        EXPECT_TRUE(table.getCell(i, "NominalString", rows[i].text));
    }
    return rows;
}

// The bandwidth name matches in any letter case, unlike stimulus names below. The ten rows run
// from about 31.62 Hz (nominal 31.5) to about 15848.9 Hz (nominal 16000, written 16 kHz), and the
// loop checks that the actual values strictly rise.
TEST(FrequencyCommands, Octave_TenBandsInAnyLetterCase)
{
    const std::vector<Row> rows = frequencyRows("oCTAVE");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_NEAR(rows.front().actual, 31.6228, 1e-4);
    EXPECT_EQ(rows.front().nominal, 31.5);
    EXPECT_EQ(rows.front().text, "31.5 Hz");
    EXPECT_NEAR(rows.back().actual, 15848.9, 0.1);
    EXPECT_EQ(rows.back().nominal, 16000.0);
    EXPECT_EQ(rows.back().text, "16 kHz");
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].actual, rows[i].actual) << "row " << i;
}

TEST(FrequencyCommands, ThirdOctave_NominalValuesAndTexts)
{
    const std::vector<Row> rows = frequencyRows("1/3 OCTAVE");
    ASSERT_EQ(rows.size(), 28u);
    // At 1000 Hz and above the text switches to kHz and drops trailing zeros, so 1000 gives 1 kHz
    // and 1250 gives 1.25 kHz.
    const std::vector<std::pair<double, std::string>> expected{
        { 31.5, "31.5 Hz" }, { 40, "40 Hz" },      { 50, "50 Hz" },       { 63, "63 Hz" },
        { 80, "80 Hz" },     { 100, "100 Hz" },    { 125, "125 Hz" },     { 160, "160 Hz" },
        { 200, "200 Hz" },   { 250, "250 Hz" },    { 315, "315 Hz" },     { 400, "400 Hz" },
        { 500, "500 Hz" },   { 630, "630 Hz" },    { 800, "800 Hz" },     { 1000, "1 kHz" },
        { 1250, "1.25 kHz" }, { 1600, "1.6 kHz" }, { 2000, "2 kHz" },     { 2500, "2.5 kHz" },
        { 3150, "3.15 kHz" }, { 4000, "4 kHz" },   { 5000, "5 kHz" },     { 6300, "6.3 kHz" },
        { 8000, "8 kHz" },   { 10000, "10 kHz" },  { 12500, "12.5 kHz" }, { 16000, "16 kHz" },
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Row 15 has exponent 0 and so exactly 1000 Hz; each further three rows multiply by the
        // base once more. The tolerance is relative: one part in a billion of the row's own value.
        EXPECT_NEAR(rows[i].actual, 1000.0 * std::pow(1.9952623149688795, (double(i) - 15.0) / 3.0), 1e-9 * rows[i].actual)
            << "row " << i;
        EXPECT_EQ(rows[i].nominal, expected[i].first) << "row " << i;
        EXPECT_EQ(rows[i].text, expected[i].second) << "row " << i;
    }
}

class EngineSettings : public EngineTest
{
protected:
    // The settings survive Clear: put back those of a new engine.
    void SetUp() override
    {
        EngineTest::SetUp();
        // Runs after the base SetUp has cleared the engine, so the first cases below can expect
        // AES2 and -14 unchanged.
        engine->SetStimulus("AES2");
        engine->SetDriveLeveldBu(-14.0);
    }
};

TEST_F(EngineSettings, StimulusSet_TakesExactNamesOnly)
{
    StimulusCommands stimulus;
    // The after value is what Get must report once the case is done, so the refused lower case and
    // prefix cases keep the IEC268 set by the case before them. The last case spells the key in
    // lower case and is accepted, while stimulus names must match exactly.
    const std::vector<std::tuple<const char*, std::function<void(data::Properties&)>, ResultCodes, std::string>> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, "AES2" },
        { "wrong type", [](data::Properties& p) { p.add("ActiveStimulus", int32_t(1)); }, ResultCodes::InvalidArgument,
          "AES2" },
        { "IEC268", [](data::Properties& p) { p.add("ActiveStimulus", std::string("IEC268")); }, ResultCodes::Ok,
          "IEC268" },
        { "lower case", [](data::Properties& p) { p.add("ActiveStimulus", std::string("aes2")); },
          ResultCodes::InvalidArgument, "IEC268" },
        { "prefix", [](data::Properties& p) { p.add("ActiveStimulus", std::string("EIA426")); },
          ResultCodes::InvalidArgument, "IEC268" },
        { "EIA426B", [](data::Properties& p) { p.add("activestimulus", std::string("EIA426B")); }, ResultCodes::Ok,
          "EIA426B" },
    };
    data::Properties none;
    data::Properties current;
    ASSERT_EQ(stimulus.executeGet(none, current), ResultCodes::Ok);
    EXPECT_EQ(replyOf<std::string>(current, "ActiveStimulus"), "AES2");
    for (const auto& [name, fill, expected, after] : cases)
    {
        data::Properties request;
        data::Properties response;
        fill(request);
        EXPECT_EQ(stimulus.executeSet(request, response), expected) << name;
        // Set writes no ActiveStimulus into its response, whether it succeeds or not.
        EXPECT_FALSE(response.contains({ "ActiveStimulus" })) << name;
        data::Properties got;
        ASSERT_EQ(stimulus.executeGet(none, got), ResultCodes::Ok);
        EXPECT_EQ(replyOf<std::string>(got, "ActiveStimulus"), after) << name;
    }
}

TEST_F(EngineSettings, DriveLevelSet_StoresAnyDoubleAndRefusesOtherTypes)
{
    DriveLevelCommands driveLevel;
    // Only a double is taken: int64 and float are refused even for whole numbers, 1000 is stored
    // with no range check, and the lower-case key drivelevel is accepted.
    const std::vector<std::tuple<const char*, std::function<void(data::Properties&)>, ResultCodes, double>> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, -14.0 },
        { "int64", [](data::Properties& p) { p.add("DriveLevel", int64_t(4)); }, ResultCodes::InvalidArgument, -14.0 },
        { "float", [](data::Properties& p) { p.add("DriveLevel", 4.0f); }, ResultCodes::InvalidArgument, -14.0 },
        { "1000", [](data::Properties& p) { p.add("DriveLevel", 1000.0); }, ResultCodes::Ok, 1000.0 },
        { "-3.5", [](data::Properties& p) { p.add("drivelevel", -3.5); }, ResultCodes::Ok, -3.5 },
    };
    data::Properties none;
    for (const auto& [name, fill, expected, after] : cases)
    {
        data::Properties request;
        data::Properties response;
        fill(request);
        EXPECT_EQ(driveLevel.executeSet(request, response), expected) << name;
        data::Properties got;
        ASSERT_EQ(driveLevel.executeGet(none, got), ResultCodes::Ok);
        EXPECT_EQ(replyOf<double>(got, "DriveLevel"), after) << name;
    }
}

TEST(SimulationSettingsVerbs, OthersGive501)
{
    data::Properties request;
    data::Properties response;
    // Each command must refuse the named verb with NotImplemented; one request and response serve
    // all calls because only the codes are checked.
    EXPECT_EQ(BandwidthCommands().executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(FrequencyCommands().executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(WeightingCommands().executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(StimulusCommands().executeAdd(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(DriveLevelCommands().executeGetList(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(DriveLevelCommands().executeGetMax(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
