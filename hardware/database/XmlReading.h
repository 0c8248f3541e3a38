#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce {
class XmlElement;
}

namespace velmora {

class ZipFile;

// The reading rules every section reader of a hardware component file follows.
namespace hwc {

// Deeper nesting is refused before the text is parsed: the XML parser recurses once per level.
inline constexpr int maxXmlDepth = 256;
// A text entry longer than this (by its recorded length, or by what it inflates to) is not read.
inline constexpr std::int64_t maxTextEntryBytes = std::int64_t { 64 } << 20;

// The first child whose tag equals name ignoring ASCII case; null when there is none or parent is
// null.
juce::XmlElement* firstChild(const juce::XmlElement* parent, const char* name);
// A list: the first child of that name and every later sibling of the same name, in document order.
std::vector<juce::XmlElement*> childrenNamed(const juce::XmlElement* parent, const char* name);
// Whether the tag equals name ignoring ASCII case.
bool hasTag(const juce::XmlElement* element, const char* name);

// Attributes are found only under their exact name; a missing one is the empty text.
bool hasAttribute(const juce::XmlElement* element, const char* name);
std::string attribute(const juce::XmlElement* element, const char* name);
// True when the first character after leading white space is 1, t, T, y or Y; fallback when the
// attribute is missing.
bool yesNoAttribute(const juce::XmlElement* element, const char* name, bool fallback);

// All text inside the element, nested elements included, untrimmed; empty for null.
std::string text(const juce::XmlElement* element);
// The text of the first child of that name; empty when there is none.
std::string childText(const juce::XmlElement* parent, const char* name);

// The decimal number the text begins with after leading white space: optional sign, digits,
// decimal point, exponent. Anything else - "nan" and "inf" included - and a value beyond the
// range of a double read as 0, so no non-finite value comes from a text.
double readNumber(const std::string& text);
// The number of the first child of that name; 0 when there is none.
double childNumber(const juce::XmlElement* parent, const char* name);

// ASCII white space trimmed from both ends.
std::string trim(const std::string& text);

// Whether the markup nests elements deeper than maxDepth levels (the document element is level 1).
// A linear scan of the text that skips comments, CDATA sections, processing instructions,
// declarations and quoted attribute values.
bool nestsDeeperThan(const std::string& text, int maxDepth);

// The document element of the text, or null when the text is not well-formed XML or nests deeper
// than maxXmlDepth. No input source is set, so nothing outside the text is ever opened; text made
// only of white space is dropped.
std::unique_ptr<juce::XmlElement> parseDocument(const std::string& text);

// The text of an entry, up to its first zero byte or its end. False (and out empty) when the
// archive has no such entry, when its recorded length is above maxTextEntryBytes, or when it
// delivers more than its recorded length; reading stops at the limit.
bool readTextEntry(ZipFile& archive, const std::string& entryName, std::string& out);

} // namespace hwc

} // namespace velmora
