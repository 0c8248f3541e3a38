/*
 * Checks SplayVector, which holds a cabinet's allowed splay names and a list of chosen splays
 * stored by name. setAllowedSplays takes the names of the cabinet's current splay mode and sorts
 * them by the number in each name, then by text, with names holding no number last. addSplayValue
 * keeps only allowed names. at and getSplay look each stored name up again and return its degrees
 * in radians, so stored names can outlive a replaced allowed list and then throw.
 */
#include "optimization/SplayVector.h"

#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::optimization {
namespace {

using hardware::SplayMode;

// Degrees to radians, so a 9° splay reads back as 9 * degreesToRadians.
constexpr double degreesToRadians = 0.017453292519943295;

// A cabinet whose compression splays are 10, 2.5, 9 and "Wide", with one hard-pin splay.
std::shared_ptr<hardware::LoudspeakerImpl> splayCabinet()
{
    // The cabinet's default mode yields the four compression names; the hard-pin splay shows only
    // after a switch to hardpin.
    return testing::ComponentBuilder(hardware::ComponentType::linearray, "Cab")
        .splay(SplayMode::compression, "10", 10)
        .splay(SplayMode::compression, "2.5", 2.5)
        .splay(SplayMode::compression, "9", 9)
        .splay(SplayMode::compression, "Wide", 12)
        .splay(SplayMode::hardpin, "1.0", 1)
        .build<hardware::LoudspeakerImpl>();
}

TEST(SplayVector, AllowedNamesOrderByNumberThenNamesWithoutANumber)
{
    SplayVector splays;
    splays.setAllowedSplays(splayCabinet());
    // "Wide" holds the largest value, 12, yet comes last: ordering goes by the number in the name,
    // not by the splay's value.
    EXPECT_EQ(splays.getAllowedSplays(), (std::vector<std::string>{ "2.5", "9", "10", "Wide" }));
}

TEST(SplayVector, EqualNumbersOrderByText)
{
    const auto cabinet = testing::ComponentBuilder(hardware::ComponentType::linearray, "Cab")
                             .splay(SplayMode::compression, "2.0", 2)
                             .splay(SplayMode::compression, "2", 2)
                             .splay(SplayMode::compression, "Narrow", 1)
                             .splay(SplayMode::compression, "-1", -1)
                             .build<hardware::LoudspeakerImpl>();
    SplayVector splays;
    splays.setAllowedSplays(cabinet);
    // "2" and "2.0" hold the same number, so text decides. "Narrow" has value 1 but no number in
    // its name, so it goes last, while "-1" comes first.
    EXPECT_EQ(splays.getAllowedSplays(), (std::vector<std::string>{ "-1", "2", "2.0", "Narrow" }));
}

TEST(SplayVector, ValuesAreLookedUpByName)
{
    SplayVector splays;
    splays.setAllowedSplays(splayCabinet());
    splays.addSplayValue("9");
    // "nine" is not an allowed name and is dropped quietly, which leaves two values.
    splays.addSplayValue("nine");
    splays.addSplayValue("2.5");
    ASSERT_EQ(splays.size(), 2u);
    EXPECT_DOUBLE_EQ(splays.at(0), 9 * degreesToRadians);
    EXPECT_EQ(splays.getSplay(1).first, "2.5");
    EXPECT_DOUBLE_EQ(splays.getSplay(1).second, 2.5 * degreesToRadians);
    // An index equal to the count does not throw: at gives 0, and getSplay gives an empty name
    // with 0.
    EXPECT_EQ(splays.at(2), 0.0) << "an index equal to the count";
    EXPECT_EQ(splays.getSplay(2).first, "");
    EXPECT_EQ(splays.getSplay(2).second, 0.0);
}

TEST(SplayVector, ANameMustMatchAsText)
{
    auto cabinet = splayCabinet();
    cabinet->setSplayMode(SplayMode::hardpin);
    SplayVector splays;
    splays.setAllowedSplays(cabinet);
    // Names are compared as text, so "1" misses the allowed "1.0".
    splays.addSplayValue("1");
    EXPECT_EQ(splays.size(), 0u) << "\"1\" is not the allowed \"1.0\"";
    splays.addSplayValue("1.0");
    EXPECT_EQ(splays.size(), 1u);
}

TEST(SplayVector, NewAllowedSplaysReplaceTheOldAndMakeStaleValuesThrow)
{
    SplayVector splays;
    splays.setAllowedSplays(splayCabinet());
    splays.addSplayValue("10");
    // A null component keeps the previous allowed list.
    splays.setAllowedSplays(nullptr);
    EXPECT_EQ(splays.getAllowedSplays().size(), 4u) << "a null component changes nothing";

    // A cabinet without splays empties the allowed list but keeps the stored "10". Reading it then
    // throws out_of_range, because the name is looked up again.
    splays.setAllowedSplays(testing::ComponentBuilder(hardware::ComponentType::linearray, "Bare")
                                .build<hardware::LoudspeakerImpl>());
    EXPECT_TRUE(splays.getAllowedSplays().empty());
    EXPECT_EQ(splays.size(), 1u);
    EXPECT_THROW(splays.at(0), std::out_of_range);
    EXPECT_THROW(splays.getSplay(0), std::out_of_range);
}

TEST(SplayVector, CopiesAreIndependent)
{
    SplayVector original;
    original.setAllowedSplays(splayCabinet());
    original.addSplayValue("9");
    // The copy keeps its own list, so the later addition reaches only the original.
    const SplayVector copy(original);
    original.addSplayValue("10");
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_EQ(original.size(), 2u);

    const SplayVector& same = original;
    // Assigning an object to itself throws invalid_argument.
    EXPECT_THROW(original = same, std::invalid_argument);
}

} // namespace
} // namespace velmora::optimization
