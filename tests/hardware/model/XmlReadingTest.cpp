/*
 * Checks the hwc XML helpers against small inline documents: reading numbers, yes/no attributes,
 * the case rules of tag and attribute lookup, gathering text, the nesting-depth guard and what
 * parseDocument refuses. Each test parses its own string and queries the resulting element, so the
 * tests share no state and can run in any order. The nested helper builds the deep documents that
 * the depth checks need.
 */
#include "hardware/model/XmlReading.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace velmora;

namespace {

// Writes levels opening "<a>" tags, then inner, then as many closing tags, so the result nests
// exactly levels elements deep; nested(2, "x") gives "<a><a>x</a></a>" and nested(0) gives inner
// alone.
std::string nested(int levels, const char* inner = "")
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

TEST(NumberRule, ReadsTheLeadingDecimalNumberAndNothingNonFinite)
{
    // Each pair is input and expected value. The leading decimal number is read and trailing text
    // is ignored: "1,5" gives 1, and "1e" gives 1 because an exponent mark with no digits is
    // dropped. Text with no number, hex, NaN and infinity words, and values too large for a double
    // ("1e999") all give 0.
    const std::pair<const char*, double> cases[] = {
        { "2.5e1xyz", 25.0 }, { "  -1.5", -1.5 }, { "+3", 3.0 },   { ".5", 0.5 },      { "7.", 7.0 },
        { "1e", 1.0 },        { "1e+2", 100.0 },  { "", 0.0 },     { "x1", 0.0 },      { "-", 0.0 },
        { ".", 0.0 },         { "nan", 0.0 },     { "inf", 0.0 },  { "-Infinity", 0.0 }, { "1e999", 0.0 },
        { "\t\n12abc", 12.0 }, { "0x10", 0.0 },   { "1,5", 1.0 },
    };
    for (const auto& [text, expected] : cases)
    {
        const double value = hwc::readNumber(text);
        // Finiteness is checked on its own, and both checks print the quoted input, so a failure
        // names the case that broke.
        EXPECT_TRUE(std::isfinite(value)) << '"' << text << '"';
        EXPECT_DOUBLE_EQ(value, expected) << '"' << text << '"';
    }
}

TEST(YesNoAttribute, FirstCharacterAfterWhiteSpaceDecides)
{
    // Leading spaces are skipped and only the first remaining character decides. " yes", "True"
    // and "1" read true; "no", "false", empty and blank values read false whatever the default;
    // only the missing attribute returns the default.
    auto element = hwc::parseDocument(R"(<E a=" yes" b="True" c="1" d="no" e="" f="  " g="false"/>)");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(hwc::yesNoAttribute(element.get(), "a", false));
    EXPECT_TRUE(hwc::yesNoAttribute(element.get(), "b", false));
    EXPECT_TRUE(hwc::yesNoAttribute(element.get(), "c", false));
    EXPECT_FALSE(hwc::yesNoAttribute(element.get(), "d", true));
    EXPECT_FALSE(hwc::yesNoAttribute(element.get(), "e", true));
    EXPECT_FALSE(hwc::yesNoAttribute(element.get(), "f", true));
    EXPECT_FALSE(hwc::yesNoAttribute(element.get(), "g", true));
    EXPECT_TRUE(hwc::yesNoAttribute(element.get(), "missing", true));
    EXPECT_FALSE(hwc::yesNoAttribute(element.get(), "A", false)); // exact name only
}

TEST(ElementLookup, TagsIgnoreCaseAttributesDoNot)
{
    // The two attributes differ only in case, and three children differ only in case from "Info"
    // with an unrelated x among them. Together they show that tag lookups fold case and attribute
    // lookups do not.
    auto root = hwc::parseDocument(R"(<ROOT Version="2" version="3"><info/><Info n="second"/><x/><INFO/></ROOT>)");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(hwc::hasTag(root.get(), "Root"));
    // The lowercase "info" is returned because it is the first child in document order, even
    // though the query is spelled "Info".
    EXPECT_EQ(hwc::firstChild(root.get(), "Info"), root->getFirstChildElement());
    EXPECT_EQ(hwc::childrenNamed(root.get(), "Info").size(), 3u);
    EXPECT_EQ(hwc::attribute(root.get(), "version"), "3");
    // "VERSION" matches neither attribute, so the value is an empty string.
    EXPECT_EQ(hwc::attribute(root.get(), "VERSION"), "");
    EXPECT_FALSE(hwc::hasAttribute(root.get(), "VERSION"));
    EXPECT_EQ(hwc::firstChild(nullptr, "Info"), nullptr);
}

TEST(ElementText, IsAllNestedTextUntrimmed)
{
    auto element = hwc::parseDocument("<E> a<b>b</b>c </E>");
    ASSERT_NE(element, nullptr);
    // Text of the element and of its descendants is joined in document order with outer spaces
    // kept: " a" + "b" + "c " gives " abc ".
    EXPECT_EQ(hwc::text(element.get()), " abc ");
    EXPECT_EQ(hwc::childText(element.get(), "missing"), "");
}

TEST(NestingLimit, CountsOnlyElementsThatStayOpen)
{
    // Depth 256 against a limit of 256 passes and 257 fails, so the limit itself is allowed.
    EXPECT_FALSE(hwc::nestsDeeperThan(nested(256), 256));
    EXPECT_TRUE(hwc::nestsDeeperThan(nested(257), 256));
    // Self-closing tags, comments, CDATA, declarations and quoted '>' open nothing.
    std::string flat = "<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"x>y\">";
    // A counter that took every '<' as an opening would pass depth 2 thousands of times here; only
    // <r> stays open, so the depth is 1.
    for (int i = 0; i < 1000; ++i)
        flat += "<e/><!-- <a> --><![CDATA[<a>]]><?pi <a> ?>";
    flat += "</r>";
    EXPECT_FALSE(hwc::nestsDeeperThan(flat, 2));
    // The same document also parses, so these constructs are accepted by parseDocument and are not
    // only skipped by the depth count.
    EXPECT_NE(hwc::parseDocument(flat), nullptr);
}

TEST(NestingLimit, ADocumentPastTheLimitIsRefusedBeforeParsing)
{
    // maxXmlDepth levels is the deepest document accepted; one level more yields nullptr.
    EXPECT_NE(hwc::parseDocument(nested(hwc::maxXmlDepth)), nullptr);
    EXPECT_EQ(hwc::parseDocument(nested(hwc::maxXmlDepth + 1)), nullptr);
    // Deep enough to overflow the stack of a recursive parser.
    EXPECT_EQ(hwc::parseDocument(nested(100000)), nullptr);
}

TEST(ParseDocument, RefusesDeclaredEntitiesAndKeepsTextOnly)
{
    // A self-referencing entity would make the parser recurse without end.
    EXPECT_EQ(hwc::parseDocument(R"(<!DOCTYPE r [<!ENTITY e "&e;">]><r>&e;</r>)"), nullptr);
    // Empty input and text without a root element both give nullptr.
    EXPECT_EQ(hwc::parseDocument(""), nullptr);
    EXPECT_EQ(hwc::parseDocument("just text"), nullptr);
    auto root = hwc::parseDocument("<r>\n  <a/>\n  </r>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 1); // white-space-only text dropped
}

TEST(ParseDocument, RefusesEntityDeclarationsInAnyLetterCaseAndPlace)
{
    // The parser takes a declaration in any letter case and finds it by its word alone, also
    // where a scan that honours quotes would see a quoted value.
    const char* const documents[] = {
        R"(<!DOCTYPE r [<!entity e "&e;">]><r>&e;</r>)",
        R"(<!DOCTYPE r [<!EnTiTy e "x">]><r>&e;</r>)",
        R"(<!DOCTYPE r [ <!-- ' --> <!ENTITY e "x"> <!-- ' --> ]><r>&e;</r>)",
        R"(<?xml version="1.0"?><!DOCTYPE r [<!entity % p "x">]><r/>)",
    };
    // Each document places an entity declaration differently: lower case, mixed case, between
    // comments that each hold a lone apostrophe, and as a parameter entity after an XML
    // declaration. Every one must be refused.
    for (const char* text : documents)
        EXPECT_EQ(hwc::parseDocument(text), nullptr) << text;
    EXPECT_NE(hwc::parseDocument(R"(<!DOCTYPE r><r>entity</r>)"), nullptr) << "the word alone is no declaration";
}

TEST(Trim, RemovesAsciiWhiteSpaceAtBothEnds)
{
    // Spaces, tabs and newlines go at both ends while the inner space stays; all-blank input gives
    // an empty string.
    EXPECT_EQ(hwc::trim("  a b \t\n"), "a b");
    EXPECT_EQ(hwc::trim(" \t "), "");
}

} // namespace
