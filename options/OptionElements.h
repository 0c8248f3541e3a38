#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace velmora::data::options {

// The first direct child whose tag equals tag ignoring case; null for none or a null parent.
const juce::XmlElement* childElement(const juce::XmlElement* parent, const char* tag);
// All text inside the element, nested text joined, untrimmed; empty for null.
juce::String elementText(const juce::XmlElement* element);
// The attribute (exact name) when present and non-empty, else the text of the child (tag ignoring
// case), else empty.
std::string attributeOrChildText(const juce::XmlElement* element, const char* attribute, const char* child);

} // namespace velmora::data::options
