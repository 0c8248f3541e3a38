/*
 * Tests Properties, a map from text keys to variant values. Keys compare without regard to case,
 * but only ASCII letters fold. add keeps the first entry under a key, and getValue succeeds only
 * when the stored alternative is exactly the requested type. contains needs every listed key and
 * is false for an empty list. The static conversions move values between the primitive, complex,
 * tuple-element and property variants, keeping both the alternative and the value. They throw
 * std::invalid_argument for a tuple or for a valueless variant.
 */
#include "api/data/Properties.h"
#include "tests/api/data/ValuelessVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::data::Properties;

// The second add under "uid" is ignored rather than replacing the first entry, so a lookup under a
// third spelling, "Uid", still reads 1.
TEST(Properties, AddNeverOverwritesAKeyInAnyCase)
{
    Properties params;
    params.add("UID", std::int32_t(1));
    params.add("uid", std::int32_t(2));
    std::int32_t value = 0;
    ASSERT_TRUE(params.getValue("Uid", value));
    EXPECT_EQ(value, 1);
}

// No widening happens between alternatives. A uint32 is not read as a uint64, an int32 is not read
// as an int64, and a float is not read as a double, even though each conversion would lose
// nothing.
TEST(Properties, GetValueSucceedsOnlyOnTheExactStoredAlternative)
{
    Properties params;
    params.add("UID", std::uint32_t(5));
    params.add("Count", std::int32_t(5));
    params.add("Level", 1.5f);

    std::uint64_t uid = 99;
    EXPECT_FALSE(params.getValue("Uid", uid)) << "a UInt is not a UInt64";
    // A failed getValue, whether from a type mismatch or a missing key, returns false and keeps
    // the caller's prior value. That is why the outputs are seeded with 99.
    EXPECT_EQ(uid, 99u) << "a failed lookup leaves the output alone";

    std::int64_t count = 99;
    EXPECT_FALSE(params.getValue("Count", count)) << "an Int is not an Int64";
    double level = 99;
    EXPECT_FALSE(params.getValue("Level", level)) << "a Float is not a Double";
    EXPECT_FALSE(params.getValue("Missing", level));
    EXPECT_EQ(level, 99.0);

    // The matching alternative succeeds under yet another spelling of the key, which shows that
    // the earlier failures came from type, not from the key.
    std::uint32_t uid32 = 0;
    EXPECT_TRUE(params.getValue("uid", uid32));
    EXPECT_EQ(uid32, 5u);
}

// contains on an empty map is false, and clear removes every entry, so a key found before clear is
// no longer found after it.
TEST(Properties, ContainsIsFalseOnEmptyMapAndAfterClear)
{
    Properties params;
    EXPECT_FALSE(params.contains({ "UID" }));
    params.add("UID", std::uint64_t(1));
    EXPECT_TRUE(params.contains({ "uid" }));
    params.clear();
    EXPECT_FALSE(params.contains({ "UID" }));
}

// Every listed key must be present. The last check shows that an empty key list gives false, not
// the vacuous true.
TEST(Properties, ContainsWithSeveralKeysNeedsAllOfThem)
{
    Properties params;
    params.add("A", true);
    params.add("B", true);
    EXPECT_TRUE(params.contains({ "a", "b" }));
    EXPECT_FALSE(params.contains({ "A", "C" }));
    EXPECT_FALSE(params.contains({}));
}

// Only ASCII letters fold, so the two-byte "Ä" and "ä" are different keys. "NDERUNG" still matches
// "nderung" because those letters are ASCII.
TEST(Properties, KeysFoldOnlyAsciiLetters)
{
    Properties params;
    params.add("\xC3\x84nderung", std::int32_t(1)); // "Änderung"
    EXPECT_FALSE(params.contains({ "\xC3\xA4nderung" })) << "ä and Ä differ as keys";
    EXPECT_TRUE(params.contains({ "\xC3\x84NDERUNG" }));
}

// Assignment replaces the whole map, so the target's own key "B" does not survive alongside the
// copied "A".
TEST(Properties, CopyAssignmentReplacesEveryEntry)
{
    Properties source;
    source.add("A", std::int32_t(1));
    Properties target;
    target.add("B", std::int32_t(2));
    target = source;
    EXPECT_TRUE(target.contains({ "A" }));
    EXPECT_FALSE(target.contains({ "B" }));

    target = target;
    EXPECT_TRUE(target.contains({ "A" })) << "self-assignment changes nothing";
}

// Each component comes out as the double alternative, so std::get<double> succeeds on all three.
TEST(Properties, Vector3ToTripletHoldsThreeDoubles)
{
    const data::Triplet t = Properties::Vector3TToTriplet(math::Vector3T<double>(1.0, -2.0, 0.5));
    EXPECT_EQ(std::get<double>(t.x), 1.0);
    EXPECT_EQ(std::get<double>(t.y), -2.0);
    EXPECT_EQ(std::get<double>(t.z), 0.5);
}

// Each conversion keeps the source's alternative, so the float stays a float and the uint32 stays
// a uint32. A vector<double> survives the round trip through the tuple-element variant.
TEST(Properties, ConversionsKeepAlternativeAndValue)
{
    const auto widened = Properties::convertPrimitive<PrimitiveVariant, ComplexVariant>(PrimitiveVariant(2.5f));
    ASSERT_TRUE(std::holds_alternative<float>(widened));
    EXPECT_EQ(std::get<float>(widened), 2.5f);

    const auto property = Properties::convertComplex<ComplexVariant, PropertyVariant>(ComplexVariant(std::uint32_t(7)));
    EXPECT_EQ(std::get<std::uint32_t>(property), 7u);

    const auto element = Properties::convertComplexToComplexTuple(ComplexVariant(std::vector<double>{ 1.0 }));
    EXPECT_EQ(element.index(), 20u);
    const auto back = Properties::convertComplexTupleToComplex(element);
    EXPECT_EQ(std::get<std::vector<double>>(back), std::vector<double>{ 1.0 });
}

// The helper fails the test if the call returns normally. It also pins the exception's message
// text, not just its type.
TEST(Properties, ConversionsOfTupleOrValuelessThrow)
{
    const auto expectInvalidComplexType = [](auto&& convert) {
        try
        {
            convert();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "Invalid complex type");
        }
    };
    // A tuple element has no counterpart in the complex variant, so converting it back throws.
    expectInvalidComplexType([] {
        Properties::convertComplexTupleToComplex(data::ComplexTupleVariant(data::PropertyTuple{ 1.0 }));
    });
    expectInvalidComplexType(
        [] { Properties::convertComplexTupleToComplex(test::makeValueless<data::ComplexTupleVariant>()); });
    expectInvalidComplexType([] { Properties::convertComplexToComplexTuple(test::makeValueless<ComplexVariant>()); });
    expectInvalidComplexType(
        [] { Properties::convertComplex<ComplexVariant, PropertyVariant>(test::makeValueless<ComplexVariant>()); });
}
