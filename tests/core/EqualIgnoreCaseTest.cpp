#include "core/EqualIgnoreCase.h"

#include <gtest/gtest.h>

TEST(EqualIgnoreCase, FoldsOnlyAsciiCapitals)
{
    struct Case { std::string a, b; bool equal; };
    const Case cases[] = {
        { "", "", true },
        { "Flown", "fLOWN", true },
        { "ground-Stack_2", "GROUND-stack_2", true },
        { "Flown", "Flow", false },      // a prefix
        { "Flow", "Flown", false },
        { "\xC3\x84", "\xC3\xA4", false }, // UTF-8 capital and small a-umlaut: bytes above 127 compare exactly
        { "\xC4", "\xE4", false },         // Latin-1 capital and small a-umlaut
        { "@[`{", "@[`{", true },          // neighbours of the letter ranges do not fold
        { "[", "{", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, std::equalIgnoreCase(c.a, c.b)) << '"' << c.a << "\" vs \"" << c.b << '"';
}
