/*
 * Offers small XML helpers that the option parsers share. Each one accepts null input and then
 * returns null or empty.
 */
#include "options/OptionElements.h"

namespace velmora::data::options {

const juce::XmlElement* childElement(const juce::XmlElement* parent, const char* tag)
{
    if (!parent)
        return nullptr;
    // Tags are compared ignoring case, and only direct children are searched.
    for (const auto* child : parent->getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;
    return nullptr;
}

juce::String elementText(const juce::XmlElement* element)
{
    return element ? element->getAllSubText() : juce::String();
}

std::string attributeOrChildText(const juce::XmlElement* element, const char* attribute, const char* child)
{
    if (!element)
        return {};
    const juce::String value = element->getStringAttribute(attribute);
    // An attribute that is present but empty falls through to the child element's text.
    if (value.isNotEmpty())
        return value.toStdString();
    return elementText(childElement(element, child)).toStdString();
}

} // namespace velmora::data::options
