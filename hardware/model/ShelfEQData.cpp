/*
 * Reads shelf-EQ data files through JUCE's XML tree: child lookup by tag ignoring case, integer
 * attributes parsed by hand with saturation, and decimal numbers from a child's text. shelfValues
 * combines three decimalChild reads into one parameter set, and moduleCount turns the count
 * attribute into an unsigned module key, 1 when absent.
 */
#include "hardware/model/ShelfEQData.h"

#include "core/EqualIgnoreCase.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace velmora::acoustics::shelf {

const juce::XmlElement* firstChild(const juce::XmlElement& parent, const char* name)
{
    // Tags are compared one child at a time in document order, so a later child with the same name
    // is never reached.
    for (const auto* child : parent.getChildIterator())
        if (std::equalIgnoreCase(child->getTagName().toStdString(), name))
            return child;
    return nullptr;
}

std::vector<const juce::XmlElement*> childrenNamed(const juce::XmlElement& parent, const char* name)
{
    std::vector<const juce::XmlElement*> found;
    for (const auto* child : parent.getChildIterator())
        if (std::equalIgnoreCase(child->getTagName().toStdString(), name))
            found.push_back(child);
    return found;
}

std::int64_t integerOf(const char* text)
{
    if (text == nullptr)
        return 0;
    // Skips the space and the control characters tab through carriage return.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // Accumulated as a negative number, whose range is one larger, so that the minimum is exact.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const int digit = *text - '0';
        // The test runs before the multiply: once value * 10 - digit would fall below the minimum,
        // value saturates there and stays for the remaining digits.
        if (value < (lowest + digit) / 10)
            value = lowest;
        else
            value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Negating the minimum would overflow, so a positive overflow maps to the maximum. Example:
    // "9223372036854775808" gives the maximum, while "-9223372036854775808" gives the minimum
    // exactly.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int64_t integerAttribute(const juce::XmlElement& element, const char* name, std::int64_t fallback)
{
    if (!element.hasAttribute(name))
        return fallback;
    return integerOf(element.getStringAttribute(name).toRawUTF8());
}

std::uint64_t moduleCount(const juce::XmlElement& modules)
{
    const std::int64_t count = integerAttribute(modules, elemEQModCount, 1);
    // Example: count="-3" files under 0, and a missing attribute under 1.
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

double decimalChild(const juce::XmlElement& parent, const char* name)
{
    const juce::XmlElement* child = firstChild(parent, name);
    // getDoubleValue yields 0 for text that is not a number, so a missing child and a malformed
    // one read the same.
    return child == nullptr ? 0.0 : child->getAllSubText().trim().getDoubleValue();
}

ShelfEQBaseData shelfValues(const juce::XmlElement& element)
{
    return { decimalChild(element, elemEQLowCutFrq), decimalChild(element, elemEQTilt),
             decimalChild(element, elemEQBoostOrCut) };
}

bool isRoot(const juce::XmlElement* element)
{
    return element != nullptr && std::equalIgnoreCase(element->getTagName().toStdString(), elemEQRoot);
}

} // namespace velmora::acoustics::shelf
