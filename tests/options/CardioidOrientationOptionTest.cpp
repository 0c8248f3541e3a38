/*
 * Checks how a CardioidOrientationOption reads connection rules and a rotation offset from an
 * Option element and writes them into a property table row.
 */
#include "options/CardioidOrientationOption.h"

#include "api/data/PropertyTable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace velmora::data::options {
namespace {

TEST(CardioidOrientationOption, ParsingRules)
{
    CardioidOrientationOption option("forward");
    // A null element does not parse.
    EXPECT_FALSE(option.ParseOption(nullptr));
    // A has a Connection child, B has no connection at all, and C uses a lower-case tag with its
    // name in a child element. Only A and C become rules.
    const auto element = juce::parseXML(juce::String(R"(<Option><ConnectionOptions>
        <ConnectionOption name="A" connection=""><Connection>Box</Connection></ConnectionOption>
        <ConnectionOption name="B"/>
        <connectionoption connection="Box"><Name>C</Name><PairedOption>backward</PairedOption></connectionoption>
      </ConnectionOptions><RotationOffset><Roll>180</Roll></RotationOffset></Option>)"));
    ASSERT_TRUE(option.ParseOption(element.get()));
    // Parsing again replaces the rules instead of appending, so there are still two.
    ASSERT_TRUE(option.ParseOption(element.get())) << "a second parse replaces the rules";
    const auto rules = option.getRulesets();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].getConnectionOption(), "A");
    EXPECT_EQ(rules[0].getConnection(), "Box");
    // A names no paired option, so it reads as empty.
    EXPECT_EQ(rules[0].getPairedOption(), "");
    EXPECT_EQ(rules[1].getConnectionOption(), "C");
    EXPECT_EQ(rules[1].getPairedOption(), "backward");

    PropertyTable table;
    // Row 0 carries the roll as RotationOffsetRoll, here 180, in a header of nine columns.
    option.AddToPropertyTable(table);
    double roll = 0;
    ASSERT_TRUE(table.getCell(0, "RotationOffsetRoll", roll));
    EXPECT_NEAR(roll, 180.0, 1e-9);
    std::vector<std::string> header;
    table.getHeader(header);
    EXPECT_EQ(header.size(), 9u);
}

} // namespace
} // namespace velmora::data::options
