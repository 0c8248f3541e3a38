// The log text of values, parameter maps, headers and messages.
#include "api/communication/data/ApiClientMessage.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;
using velmora::communication::data::ApiClientMessage;
using velmora::communication::data::PropertiesEx;

namespace {

// One case of the table below: a value and the exact log text expected from
// PropertiesEx::toString.
struct TextCase
{
    PropertyVariant value;
    std::string text;
};

// Builds a table with the header Name and Count, plus the row ("top", 4) only when withRow is set.
// table(false) renders as the header list alone inside the outer brackets. A default table with no
// header renders as "[[]]" instead.
data::PropertyTable table(bool withRow)
{
    data::PropertyTable t;
    t.addHeader({ "Name", "Count" });
    if (withRow)
        t.addRow({ std::string("top"), std::int32_t(4) });
    return t;
}

} // namespace

// The floating-point texts keep six significant digits and switch to exponent form once the
// exponent reaches 6 or drops below -4. So 100000 stays plain while 1000000 becomes "1e+06",
// 123456789 rounds to "1.23457e+08", and 0.00001 becomes "1e-05".
TEST(PropertiesExText, ValuesRenderInTheFormOfTheirCode)
{
    // A zero vertex, reused in several Face cases below.
    const data::Triplet origin(0.0, 0.0, 0.0);
    // Some rules the expected texts pin down. A NaN prints as "nan" whatever its sign, but
    // negative infinity keeps its minus. Booleans print as 1 and 0. Strings are quoted without
    // escaping inner quotes or backslashes. A Triplet prints in brackets when it stands alone but
    // in braces inside a Face. A Face vertex mixing an int32 with doubles prints an error object,
    // yet a standalone Triplet of string, int and bool prints its values. A valueless variant
    // prints nothing.
    const std::vector<TextCase> cases = {
        { true, "1" },
        { false, "0" },
        { std::int32_t(-7), "-7" },
        { std::int64_t(-9000000000), "-9000000000" },
        { std::uint32_t(4000000000u), "4000000000" },
        { std::uint64_t(18446744073709551615u), "18446744073709551615" },
        { 0.5f, "0.5" },
        { 0.1, "0.1" },
        { 1e20, "1e+20" },
        { 123456789.0, "1.23457e+08" },
        { 100000.0, "100000" },
        { 1000000.0, "1e+06" },
        { 3.14159265, "3.14159" },
        { 0.00001, "1e-05" },
        { std::numeric_limits<double>::quiet_NaN(), "nan" },
        { -std::numeric_limits<double>::quiet_NaN(), "nan" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<float>::infinity(), "-inf" },
        { std::string("say \"hi\"\\"), "\"say \"hi\"\\\"" },
        { data::Triplet(1.0, 2.0, 3.0), "[1, 2, 3]" },
        { data::Triplet(std::string("a"), std::int32_t(1), true), "[\"a\", 1, 1]" },
        { data::Face{ 3, { origin, data::Triplet(1.5, 0.0, 2.0) } }, "{\"mask\": 3, \"vertices\": [{0, 0, 0},{1.5, 0, 2}]}" },
        { data::Face{ 0, {} }, "{\"mask\": 0, \"vertices\": []}" },
        { data::Face{ 1, { origin, data::Triplet(1.0, 1.0, 1.0), origin } },
          "{\"mask\": 1, \"vertices\": [{0, 0, 0},{1, 1, 1},{0, 0, 0}]}" },
        { data::Face{ 2, { data::Triplet(1.0, std::int32_t(2), 3.0), origin } },
          "{\"mask\": 2, \"vertices\": [{\"error\": \"Unable to obtain value from primitive.\"},{0, 0, 0}]}" },
        { std::vector<std::string>{ "a", "b" }, "[\"a\", \"b\"]" },
        { std::vector<std::string>{}, "[]" },
        { std::vector<std::uint64_t>{ 1, 2 }, "[1, 2]" },
        { std::vector<data::Face>{ data::Face{ 0, {} }, data::Face{ 1, {} } },
          "[{\"mask\": 0, \"vertices\": []}, {\"mask\": 1, \"vertices\": []}]" },
        { std::vector<data::Triplet>{ origin, data::Triplet(1.0, 2.0, 3.0) }, "[[0, 0, 0], [1, 2, 3]]" },
        { table(true), "[[\"Name\", \"Count\"], [\"top\", 4]]" },
        { table(false), "[[\"Name\", \"Count\"]]" },
        { data::PropertyTable(), "[[]]" },
        { math::BBox({ 0, 0, 0 }, { 1, 2, 3 }), "{\"min\": [0, 0, 0], \"max\": [1, 2, 3]}" },
        { data::PropertyData{ { data::PropertyDataSet{ 5, {} } } },
          "{\"dataSetCount\": 1, \"dataSets\": [{\"uid\": 5, \"datumCount\": 0, \"datums\": []}]}" },
        { data::PropertyDataSet{ 9, { data::PropertyDatum{ -3, { 0.5, 2 } }, data::PropertyDatum{ 8, {} } } },
          "{\"uid\": 9, \"datumCount\": 2, \"datums\": [{\"type\": -3, \"data\": [0.5, 2]}, {\"type\": 8, \"data\": []}]}" },
        { math::Mat4(), "[[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]" },
        { math::Mat4::translation({ 4, 5, 6 }), "[[1, 0, 0, 4], [0, 1, 0, 5], [0, 0, 1, 6], [0, 0, 0, 1]]" },
        { std::vector<double>{ 0.25, -1 }, "[0.25, -1]" },
        { data::PropertyTuple{ std::int32_t(1), std::string("x"), data::Triplet(1.0, 2.0, 3.0), 2.5f },
          "[1, \"x\", [1, 2, 3], 2.5]" },
        { std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ std::int32_t(1), std::string("x") }, 2.5 },
          "[[1, \"x\"], 2.5]" },
        { test::makeValueless<PropertyVariant>(), "" },
    };
    // The alternative index is streamed on failure because many cases print similar text.
    for (const auto& c : cases)
        EXPECT_EQ(PropertiesEx::toString(c.value), c.text) << "alternative " << c.value.index();
}

// Neither narrower renderer covers every alternative. The primitive one gives "" for a Triplet,
// and the complex one handles primitives and a Triplet but gives "" for a tuple.
TEST(PropertiesExText, PrimitiveAndComplexRenderersLeaveOtherCodesEmpty)
{
    const PropertyVariant flag = true;
    const PropertyVariant point = data::Triplet(1.0, 2.0, 3.0);
    const PropertyVariant tuple = data::PropertyTuple{ std::int32_t(1) };
    EXPECT_EQ(PropertiesEx::primitivePropertyToString(flag), "1");
    EXPECT_EQ(PropertiesEx::primitivePropertyToString(point), "");
    EXPECT_EQ(PropertiesEx::complexPropertyToString(flag), "1");
    EXPECT_EQ(PropertiesEx::complexPropertyToString(point), "[1, 2, 3]");
    EXPECT_EQ(PropertiesEx::complexPropertyToString(tuple), "");
}

// A valueless element contributes no text but keeps its separator. So the list of 1.0 and a
// valueless element gives "[1, ]", and a tuple led by one gives "[, 2]".
TEST(PropertiesExText, ValuelessElementsRenderEmpty)
{
    // Rendering for the log never throws, not even for a value left without alternative.
    const std::vector<data::ComplexTupleVariant> list{ 1.0, test::makeValueless<data::ComplexTupleVariant>() };
    EXPECT_EQ(PropertiesEx::toString(PropertyVariant(list)), "[1, ]");
    const data::PropertyTuple tuple{ test::makeValueless<ComplexVariant>(), std::int32_t(2) };
    EXPECT_EQ(PropertiesEx::toString(tuple), "[, 2]");
}

// The second add under "GAIN" is ignored because keys fold case, so the text shows the first
// spelling with 1.5. An empty map still prints the "params" label with empty braces.
TEST(PropertiesExText, ParameterMapListsKeysAsFirstSpelled)
{
    PropertiesEx params;
    EXPECT_EQ(params.toString(), "\"params\": {}");
    params.add("Gain", 1.5);
    params.add("GAIN", 2.5);
    EXPECT_EQ(params.toString(), "\"params\": {\"Gain\": 1.5}");

    PropertiesEx valueless;
    valueless.add("V", test::makeValueless<PropertyVariant>());
    // A valueless entry keeps its key and colon followed by nothing.
    EXPECT_EQ(valueless.toString(), "\"params\": {\"V\": }");

    PropertiesEx two;
    two.add("A", std::int32_t(1));
    two.add("B", std::int32_t(2));
    const std::string text = two.toString();
    // The map's iteration order is not fixed, so either order of A and B is accepted.
    EXPECT_TRUE(text == "\"params\": {\"A\": 1, \"B\": 2}" || text == "\"params\": {\"B\": 2, \"A\": 1}") << text;
}

// The message text wraps the header and the params in one pair of braces. Before serialize has
// run, PacketSize and ParamSize read 0.
TEST(PropertiesExText, MessageTextJoinsHeaderAndParameters)
{
    ApiClientMessage message;
    auto header = message.getHeader();
    header->setMessageId(42);
    header->setCommandId(1);
    header->setCommandProperty(20);
    header->setCommandSubject(5);
    message.getParams()->add("UID", std::uint64_t(17));
    EXPECT_EQ(message.toString(),
              "{\"header\": {\"Signature\": 1986098799, \"PacketSize\": 0, \"ParamSize\": 0, \"MessageVersion\": 1, "
              "\"ApiVersion\": 1, \"MessageId\": 42, \"CommandId\": 1, \"CommandProperty\": 20, \"CommandSubject\": 5, "
              "\"ResultCode\": 0}, \"params\": {\"UID\": 17}}");

    // serialize writes the sizes it computed into the header, so the header's own text afterwards
    // shows nonzero PacketSize and ParamSize. NotFound prints as 404, and the largest uint64
    // message id prints in full.
    juce::MemoryOutputStream stream;
    header->setResultCode(ResultCodes::NotFound);
    header->setMessageId(18446744073709551615u);
    message.serialize(stream);
    EXPECT_EQ(header->toString(),
              "\"header\": {\"Signature\": 1986098799, \"PacketSize\": 72, \"ParamSize\": 28, \"MessageVersion\": 1, "
              "\"ApiVersion\": 1, \"MessageId\": 18446744073709551615, \"CommandId\": 1, \"CommandProperty\": 20, "
              "\"CommandSubject\": 5, \"ResultCode\": 404}");
}
