/*
 * Tests the two typed options, AssemblyOrientationOption and ClusterConfigOption, through the
 * shared ParsableOption flow. Each option is built from a name, given an XML element through
 * ParseOption, and then read back through getters, a PropertyTable row or a Properties bag. The
 * case tables pin down how names split into a configuration and an assembly. They also pin how
 * numeric and boolean element texts are clamped or rejected, and how each option treats hardware
 * components. The table is read only after ParseOption, because its row reflects the parsed state.
 */
#include "options/AssemblyOrientationOption.h"
#include "options/ClusterConfigOption.h"
#include "options/OptionFactory.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::data::options {
namespace {

// The caller owns the parsed element tree and passes its raw pointer from get() to ParseOption.
std::unique_ptr<juce::XmlElement> xml(const char* text)
{
    return juce::parseXML(juce::String(text));
}

// Starts from an empty table so that the header and the single row come from this option alone.
PropertyTable tableOf(ParsableOption& option)
{
    PropertyTable table;
    option.AddToPropertyTable(table);
    return table;
}

TEST(AssemblyOrientationOption, NamesGiveConfigurationAndAssembly)
{
    // Case is ignored in these names. A name with no configuration word gives an empty
    // configuration. A name that holds both row and column reports row, whichever word comes
    // first. A name with no assembly word reports unknown.
    const struct
    {
        const char* name;
        const char* configuration;
        const char* assembly;
    } cases[] = {
        { "FlownRow", "Flown", "row" },         { "defaultcolumn", "Default", "column" },
        { "groundrow", "Ground", "row" },       { "column", "", "column" },
        { "columnrow", "", "row" },             { "rowcolumn", "", "row" },
        { "flowngroundx", "Flown", "unknown" },
    };
    for (const auto& c : cases) {
        AssemblyOrientationOption option(c.name);
        EXPECT_EQ(option.getConfigurationName(), c.configuration) << c.name;
        EXPECT_EQ(option.getAssemblyConfig(), c.assembly) << c.name;
    }
}

TEST(AssemblyOrientationOption, ParsingAndTable)
{
    AssemblyOrientationOption option("flownrow");
    // A null element is refused rather than read as an empty option.
    EXPECT_FALSE(option.ParseOption(nullptr));
    const auto element = xml("<Option name='flownrow'><PlacementOffset><Yaw>90</Yaw></PlacementOffset></Option>");
    ASSERT_TRUE(option.ParseOption(element.get()));
    // The XML gives yaw in degrees and the option stores it in radians, so 90 becomes pi/2.
    EXPECT_DOUBLE_EQ(static_cast<double>(option.getRotationOffset().yaw), M_PI / 2);
    const auto table = tableOf(option);
    PropertyTable::Row row;
    ASSERT_TRUE(table.getRow(0, row));
    // The table converts back to degrees, so 90 appears again. The last cell is the all-ones
    // 64-bit value, which is what this option reports when no count override was parsed.
    const PropertyTable::Row expected { 0.0, 0.0, 90.0, 0.0, 0.0, 0.0, std::uint64_t { 18446744073709551615ull } };
    EXPECT_EQ(row, expected);
    std::vector<std::string> header;
    ASSERT_TRUE(table.getHeader(header));
    EXPECT_EQ(header.front(), "RotationOffsetRoll");
    EXPECT_EQ(header.back(), "MaxSpeakerCountOverride");
}

TEST(AssemblyOrientationOption, CountOverrideAndGroundPivot)
{
    // A value of 0 and non-numeric text both leave noOverride. Leading spaces are skipped and
    // trailing text is ignored, so ' 12abc' gives 12. A value that is too large saturates at the
    // largest long long. CalculateGroundPivot accepts TRUE in any case, but not with a leading
    // space.
    const struct
    {
        const char* body;
        std::uint64_t count;
        bool pivot;
    } cases[] = {
        { "<MaxSpeakerCountOverride>0</MaxSpeakerCountOverride>", AssemblyOrientationOption::noOverride, false },
        { "<MaxSpeakerCountOverride>text</MaxSpeakerCountOverride>", AssemblyOrientationOption::noOverride, false },
        { "<MaxSpeakerCountOverride> 12abc</MaxSpeakerCountOverride>", 12, false },
        { "<MaxSpeakerCountOverride>99999999999999999999999</MaxSpeakerCountOverride>",
          static_cast<std::uint64_t>(std::numeric_limits<long long>::max()), false },
        { "<CalculateGroundPivot>TRUE</CalculateGroundPivot>", AssemblyOrientationOption::noOverride, true },
        { "<CalculateGroundPivot> true</CalculateGroundPivot>", AssemblyOrientationOption::noOverride, false },
    };
    for (const auto& c : cases) {
        AssemblyOrientationOption option("groundrow");
        // The wrapping element has no name attribute, and ParseOption still accepts it.
        const auto element = xml((std::string("<Option>") + c.body + "</Option>").c_str());
        ASSERT_TRUE(option.ParseOption(element.get()));
        EXPECT_EQ(option.getMaxSpeakerCountOverride(), c.count) << c.body;
        EXPECT_EQ(option.getCalculateGroundPivot(), c.pivot) << c.body;
    }
}

TEST(AssemblyOrientationOption, AppliesOnlyToLoudspeakers)
{
    AssemblyOrientationOption option("flownrow");
    // Starts at 7 so the test can show that a refused update leaves the aspect untouched.
    std::uint64_t aspect = 7;
    auto amplifier = testing::ComponentBuilder(hardware::ComponentType::amp, "AssemblyAmp").build();
    EXPECT_FALSE(option.UpdateHardwareComponent(amplifier, aspect));
    EXPECT_FALSE(option.UpdateHardwareComponent(nullptr, aspect));
    EXPECT_EQ(aspect, 7u);
    // Refusing to update an amplifier does not stop the option from being set active on that
    // amplifier.
    EXPECT_TRUE(option.CanSetAsActiveOption(amplifier));
}

TEST(ClusterConfigOption, ParsingAndTable)
{
    // Known position words map to fixed numbers, for example below gives 2, while unknown words or
    // a missing element give 0. A count of -1 wraps to the all-ones 64-bit value. Element names
    // match in any case. Counts beyond 32 bits clamp to the int32 limits, and the negative limit
    // is stored sign-extended in the 64-bit cell.
    const struct
    {
        const char* body;
        std::uint64_t count;
        std::int32_t position;
    } cases[] = {
        { "<MaxSpeakerCount>24</MaxSpeakerCount><DefaultAddNewConnectionPosition>below</DefaultAddNewConnectionPosition>",
          24, 2 },
        { "<DefaultAddNewConnectionPosition>sideways</DefaultAddNewConnectionPosition>", 0, 0 },
        { "", 0, 0 },
        { "<MaxSpeakerCount>-1</MaxSpeakerCount><DefaultAddNewConnectionPosition>All</DefaultAddNewConnectionPosition>",
          18446744073709551615ull, 0x333 },
        { "<maxspeakercount>99999999999</maxspeakercount>", 2147483647, 0 },
        { "<MaxSpeakerCount>-99999999999</MaxSpeakerCount>", static_cast<std::uint64_t>(std::int64_t { -2147483648LL }), 0 },
    };
    for (const auto& c : cases) {
        ClusterConfigOption option("flown");
        const auto element = xml((std::string("<Option>") + c.body + "</Option>").c_str());
        ASSERT_TRUE(option.ParseOption(element.get()));
        const auto table = tableOf(option);
        PropertyTable::Row row;
        ASSERT_TRUE(table.getRow(0, row));
        EXPECT_EQ(row, (PropertyTable::Row { c.count, c.position })) << c.body;
    }
    ClusterConfigOption option("flown");
    EXPECT_FALSE(option.ParseOption(nullptr));
    std::uint64_t aspect = 9;
    // The cluster config option differs from the assembly option here: it accepts a null component
    // and resets the aspect from 9 to 0.
    EXPECT_TRUE(option.UpdateHardwareComponent(nullptr, aspect));
    EXPECT_EQ(aspect, 0u);
    EXPECT_TRUE(option.CanSetAsActiveOption(nullptr));
}

TEST(ParsableOption, PropertiesKeepEarlierKeys)
{
    // The mixed-case name is reported lowercased, as ground.
    ClusterConfigOption option("Ground");
    Properties bag;
    // A key that is already in the bag survives AddToProperties, so only Name and OptionProperties
    // come from the option.
    bag.add("Type", PropertyVariant(std::in_place_type<std::string>, "earlier"));
    option.AddToProperties(bag);
    std::string text;
    ASSERT_TRUE(bag.getValue("Name", text));
    EXPECT_EQ(text, "ground");
    ASSERT_TRUE(bag.getValue("Type", text));
    EXPECT_EQ(text, "earlier");
    PropertyTable table;
    ASSERT_TRUE(bag.getValue("OptionProperties", table));
    // The option's own table is nested under OptionProperties, and its count column is spelled
    // MaxSpkrCount.
    EXPECT_TRUE(table.hasColumn("MaxSpkrCount"));
}

TEST(ParsableOption, ATableWithAnotherHeaderKeepsIt)
{
    ClusterConfigOption option("flown");
    PropertyTable table;
    // When a table already carries a different header, the option leaves it alone: the header
    // stays as it was and no row is added.
    table.addHeader({ "Other" });
    option.AddToPropertyTable(table);
    std::vector<std::string> header;
    ASSERT_TRUE(table.getHeader(header));
    EXPECT_EQ(header, (std::vector<std::string> { "Other" }));
    EXPECT_EQ(table.getRowCount(), 0u);
}

} // namespace
} // namespace velmora::data::options
