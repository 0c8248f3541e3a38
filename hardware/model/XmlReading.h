#pragma once

#include "core/EqualIgnoreCase.h"
#include "core/Orientation.h"
#include "core/math/Vector3T.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class ZipFile;

// The reading rules every section reader of a hardware component file follows.
namespace hwc {

// Deeper nesting is refused before the text is parsed: the XML parser recurses once per level.
inline constexpr int maxXmlDepth = 256;
// A text entry longer than this (by its recorded length, or by what it inflates to) is not read.
inline constexpr std::int64_t maxTextEntryBytes = std::int64_t { 64 } << 20;

// Whether the tag equals name ignoring ASCII case. Compared by hand: the XML class's own tag test
// asserts when only the case differs.
inline bool hasTag(const juce::XmlElement* element, const char* name)
{
    if (element == nullptr)
        return false;
    const juce::String& tag = element->getTagName();
    return std::equalIgnoreCase(std::string(tag.toRawUTF8(), tag.getNumBytesAsUTF8()), name);
}

// The first child whose tag equals name ignoring ASCII case; null when there is none or parent is
// null.
inline juce::XmlElement* firstChild(const juce::XmlElement* parent, const char* name)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* child : parent->getChildIterator())
        if (hasTag(child, name))
            return child;
    return nullptr;
}
// A list: the first child of that name and every later sibling of the same name, in document order.
std::vector<juce::XmlElement*> childrenNamed(const juce::XmlElement* parent, const char* name);

// Attributes are found only under their exact name; a missing one is the empty text.
bool hasAttribute(const juce::XmlElement* element, const char* name);
std::string attribute(const juce::XmlElement* element, const char* name);
// True when the first character after leading white space is 1, t, T, y or Y; fallback when the
// attribute is missing.
bool yesNoAttribute(const juce::XmlElement* element, const char* name, bool fallback);

// All text inside the element, nested elements included, untrimmed; empty for null.
inline std::string text(const juce::XmlElement* element)
{
    return element == nullptr ? std::string() : element->getAllSubText().toStdString();
}
// The text of the first child of that name; empty when there is none.
std::string childText(const juce::XmlElement* parent, const char* name);

// The decimal number the text begins with after leading white space: optional sign, digits,
// decimal point, exponent. Anything else - "nan" and "inf" included - and a value beyond the
// range of a double read as 0, so no non-finite value comes from a text.
inline double readNumber(const std::string& text)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Only a digit, or a point followed by one, starts a number: "inf" and "nan" do not.
    if (!(p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])))))
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

// The number of the first child of that name; fallback when there is no such child.
inline double childNumber(const juce::XmlElement* parent, const char* name, double fallback = 0.0)
{
    const juce::XmlElement* child = firstChild(parent, name);
    return child == nullptr ? fallback : readNumber(text(child));
}

// The X, Y and Z children of element (a missing child gives its default). The component files and
// the option elements inside them write locations this way.
math::Vector3T<double> childVector(const juce::XmlElement* element, double defX, double defY, double defZ);
// The Roll, Pitch and Yaw children in degrees (defaults in degrees too), returned in radians.
Orientation childOrientation(const juce::XmlElement* element, double defRoll, double defPitch, double defYaw);

// ASCII white space trimmed from both ends.
std::string trim(const std::string& text);

// Whether the markup nests elements deeper than maxDepth levels (the document element is level 1).
// A linear scan of the text that skips comments, CDATA sections, processing instructions,
// declarations and quoted attribute values.
bool nestsDeeperThan(const std::string& text, int maxDepth);

// Whether the text holds an entity declaration, in any letter case, anywhere. The parser expands
// declared entities recursively without a bound, and it finds a declaration by its word alone
// (ignoring case, quotes and comments), so nothing short of the whole text is a safe place to look.
bool declaresEntity(const std::string& text);

// The document element of the text, or null when the text is not well-formed XML, declares an
// entity or nests deeper than maxXmlDepth. No input source is set, so nothing outside the text is ever opened; text made
// only of white space is dropped.
std::unique_ptr<juce::XmlElement> parseDocument(const std::string& text);

// The text of an entry, up to its first zero byte or its end. False (and out empty) when the
// archive has no such entry, when its recorded length is above maxTextEntryBytes, or when it
// delivers more than its recorded length; reading stops at the limit.
bool readTextEntry(ZipFile& archive, const std::string& entryName, std::string& out);

} // namespace hwc

} // namespace velmora
