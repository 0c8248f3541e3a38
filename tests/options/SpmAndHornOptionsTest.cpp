/*
 * Checks HorncertOption and SpmFileOption: how each parses its Option element and fills a property
 * table row, and how activating one changes a loudspeaker and notifies listeners. It also checks
 * how syncSpm chooses an spm option. speakerWithOptions installs a tree through installOptions,
 * and ChangeRecorder counts notifications by the aspect values lsj and spl.
 */
#include "OptionTreeFromXml.h"

#include "options/HorncertOption.h"
#include "options/SpmFileOption.h"

#include "api/data/PropertyTable.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace velmora::data::options {
namespace {

using hardware::LoudspeakerImpl;

// Aspect values under which the recorder counts notifications in these tests.
constexpr std::uint64_t lsj = 0x6C736A;
constexpr std::uint64_t spl = 0x73706C;

std::unique_ptr<juce::XmlElement> xml(const std::string& text)
{
    return juce::parseXML(juce::String(text));
}

// Fills a fresh table with the option and returns row 0.
PropertyTable::Row rowOf(ParsableOption& option)
{
    PropertyTable table;
    option.AddToPropertyTable(table);
    PropertyTable::Row row;
    table.getRow(0, row);
    return row;
}

TEST(HorncertOption, Parsing)
{
    const struct
    {
        const char* body;
        bool parsed;
        double vertical, horizontal; // degrees in the table
    } cases[] = {
        { "<horizontalangle>90</horizontalangle>", true, 0, 90 },
        { "", false, 0, 0 },
        { "<VerticalAngle>40</VerticalAngle><VerticalAngle>60</VerticalAngle>", true, 40, 0 },
        { "<VerticalAngle>wide</VerticalAngle><HorizontalAngle>100</HorizontalAngle>", true, 0, 100 },
    };
    // An empty body fails. With a repeated VerticalAngle the first wins, giving 40. A non-numeric
    // vertical angle leaves 0 while the horizontal angle still parses, and the parse succeeds.
    for (const auto& c : cases) {
        HorncertOption option("h");
        EXPECT_EQ(option.ParseOption(xml(std::string("<Option>") + c.body + "</Option>").get()), c.parsed) << c.body;
        const auto row = rowOf(option);
        ASSERT_EQ(row.size(), 2u);
        EXPECT_NEAR(std::get<double>(row[0]), c.vertical, 1e-9) << c.body;
        EXPECT_NEAR(std::get<double>(row[1]), c.horizontal, 1e-9) << c.body;
    }
    HorncertOption option("h");
    EXPECT_FALSE(option.ParseOption(nullptr));
    option.ParseOption(xml("<Option><HorizontalAngle>90</HorizontalAngle></Option>").get());
    // The getter returns radians, so 90° in the file reads back as π/2, while the table holds
    // degrees.
    EXPECT_DOUBLE_EQ(option.getHorizontalAngle(), M_PI / 2);
}

TEST(SpmFileOption, Parsing)
{
    SpmFileOption option("s");
    EXPECT_FALSE(option.ParseOption(nullptr));
    // A missing or empty SPM fails. The tag matches in any case, and its text is kept with its
    // spaces.
    EXPECT_FALSE(option.ParseOption(xml("<Option/>").get()));
    EXPECT_FALSE(option.ParseOption(xml("<Option><SPM></SPM></Option>").get()));
    EXPECT_TRUE(option.ParseOption(xml("<Option><spm> Box_Wide.SPM </spm></Option>").get()));
    EXPECT_EQ(rowOf(option), (PropertyTable::Row { std::string(" Box_Wide.SPM ") }));
}

TEST(SpmAndHornOptions, OtherComponentsAreLeftAlone)
{
    const auto amp = testing::ComponentBuilder(hardware::ComponentType::amp, "SpmTestAmp").build();
    const auto grid = testing::ComponentBuilder(hardware::ComponentType::topgrid, "SpmTestGrid").build();
    HorncertOption horn("h");
    SpmFileOption spm("s");
    spm.ParseOption(xml("<Option><SPM>SetA</SPM></Option>").get());
    // Neither option updates an amp or a top grid, and the aspect stays at 3.
    for (const auto& component : { amp, grid }) {
        std::uint64_t aspect = 3;
        EXPECT_FALSE(horn.UpdateHardwareComponent(component, aspect));
        EXPECT_FALSE(spm.UpdateHardwareComponent(component, aspect));
        EXPECT_EQ(aspect, 3u);
    }
}

// A loudspeaker with the data sets SetA and SetB (SetA current, unless none) and the options
// hardware/spmfile/{seta, setb, ghost} and hardware/horncert/{narrow, wide}.
std::shared_ptr<LoudspeakerImpl> speakerWithOptions(bool twoSets, bool selectA = true, const char* spmDefault = "")
{
    // Each call gives a new component name, so every tree registers with the factory under a name
    // of its own.
    static std::atomic<int> counter { 0 };
    auto speaker = testing::speaker("SpmTestSpeaker" + std::to_string(++counter));
    auto sets = testing::twoDataSets(true);
    if (!twoSets)
        sets->erase("SetB");
    speaker->setElectroAcousticMap(sets);
    if (selectA)
        EXPECT_TRUE(speaker->setElectroAcousticData("SetA"));
    // The datatype "SpmFile" reaches the factory in lower case. ghost names "seta", which differs
    // from the data set "SetA" in case.
    const std::string options = std::string(R"(<Options><OptionGroup name="hardware">
        <OptionGroup name="spmfile" datatype="SpmFile" default=")") + spmDefault + R"(">
          <Option name="seta"><SPM>SetA</SPM></Option>
          <Option name="setb"><SPM>SetB</SPM></Option>
          <Option name="ghost"><SPM>seta</SPM></Option>
        </OptionGroup>
        <OptionGroup name="horncert" datatype="horncert">
          <Option name="narrow"><VerticalAngle>40</VerticalAngle><HorizontalAngle>270</HorizontalAngle></Option>
        </OptionGroup></OptionGroup></Options>)";
    EXPECT_TRUE(testing::installOptions(*speaker, options));
    return speaker;
}

std::string currentSet(const LoudspeakerImpl& speaker)
{
    // The empty name stands for the current data set, read through a weak reference that may be
    // gone.
    const auto current = speaker.getElectroAcousticData("").lock();
    return current ? current->name : std::string("<none>");
}

TEST(SpmFileOption, SwitchesTheDataSetAndAnnounces)
{
    const auto speaker = speakerWithOptions(true);
    testing::ChangeRecorder recorder;
    speaker->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // Moving to setb switches the current set to SetB and sends one spl notification.
    EXPECT_TRUE(speaker->setActiveOption(speaker->getOption("hardware/spmfile/setb")));
    EXPECT_EQ(currentSet(*speaker), "SetB");
    EXPECT_EQ(recorder.count(spl), 1u);
    // The option of the current data set: recorded, nothing switched, nothing sent.
    EXPECT_TRUE(speaker->setActiveOption(speaker->getOption("hardware/spmfile/setb")));
    EXPECT_EQ(recorder.count(spl), 1u);
    speaker->RemoveListener(&recorder);
}

TEST(SpmFileOption, AnOptionNamingNoDataSetIsRefused)
{
    const auto speaker = speakerWithOptions(true);
    ASSERT_TRUE(speaker->setActiveOption(speaker->getOption("hardware/spmfile/seta")));
    const auto ghost = speaker->getOption("hardware/spmfile/ghost");
    // ghost's "seta" names no data set, so it cannot be made active and seta stays active on SetA.
    EXPECT_FALSE(std::dynamic_pointer_cast<SpmFileOption>(ghost)->CanSetAsActiveOption(speaker)) << "seta is not SetA";
    EXPECT_FALSE(speaker->setActiveOption(ghost));
    EXPECT_EQ(speaker->getActiveOption("hardware/spmfile")->getName(), "seta");
    EXPECT_EQ(currentSet(*speaker), "SetA");
}

TEST(HorncertOption, SetsClampedCoverageAndAlwaysReportsPlacement)
{
    const auto speaker = speakerWithOptions(false);
    testing::ChangeRecorder recorder;
    speaker->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    const auto narrow = speaker->getOption("hardware/horncert/narrow");
    EXPECT_TRUE(speaker->setActiveOption(narrow));
    // Activating the same horn twice reports twice. Vertical 40° becomes 40π/180 radians, and
    // horizontal 270° is clamped to π.
    EXPECT_TRUE(speaker->setActiveOption(narrow));
    EXPECT_EQ(recorder.count(lsj), 2u);
    EXPECT_NEAR(static_cast<double>(speaker->getVerticalCoverageAngle()), 40 * M_PI / 180, 1e-12);
    EXPECT_DOUBLE_EQ(static_cast<double>(speaker->getHorizontalCoverageAngle()), M_PI);
    speaker->RemoveListener(&recorder);
}

TEST(SyncSpm, OneDataSetChangesNothing)
{
    // With one set and none selected, syncing activates nothing and selects no set.
    const auto speaker = speakerWithOptions(false, false);
    speaker->syncSpm();
    EXPECT_EQ(speaker->getActiveOption("hardware/spmfile"), nullptr);
    EXPECT_EQ(currentSet(*speaker), "<none>");
}

TEST(SyncSpm, WithoutAnActiveOptionTheFirstValidOneIsActivated)
{
    const auto speaker = speakerWithOptions(true);
    ASSERT_EQ(speaker->getActiveOption("hardware/spmfile"), nullptr);
    // Switch to SetB behind the options' back; syncing activates seta and switches back.
    ASSERT_TRUE(speaker->setElectroAcousticData("SetB"));
    speaker->syncSpm();
    ASSERT_NE(speaker->getActiveOption("hardware/spmfile"), nullptr);
    EXPECT_EQ(speaker->getActiveOption("hardware/spmfile")->getName(), "seta");
    EXPECT_EQ(currentSet(*speaker), "SetA");
}

TEST(SyncSpm, AValidActiveOptionStays)
{
    // A default of "setb" becomes the active option without switching the data set. syncSpm keeps
    // setb because SetB exists, and the current set stays SetA.
    const auto speaker = speakerWithOptions(true, true, "setb");
    const auto setb = speaker->getActiveOption("hardware/spmfile");
    ASSERT_NE(setb, nullptr) << "the default is recorded";
    EXPECT_EQ(currentSet(*speaker), "SetA") << "and not applied";
    speaker->syncSpm();
    EXPECT_EQ(speaker->getActiveOption("hardware/spmfile"), setb);
    EXPECT_EQ(currentSet(*speaker), "SetA");
}

TEST(SyncSpm, HornActivationSyncsTheDataSet)
{
    const auto speaker = speakerWithOptions(true);
    // Activating a horn option syncs the spm options, so with none active the first valid one,
    // seta, becomes active.
    EXPECT_TRUE(speaker->setActiveOption(speaker->getOption("hardware/horncert/narrow")));
    ASSERT_NE(speaker->getActiveOption("hardware/spmfile"), nullptr);
    EXPECT_EQ(speaker->getActiveOption("hardware/spmfile")->getName(), "seta");
}

} // namespace
} // namespace velmora::data::options
