/*
 * Implements dependency elements, dependency sets, their case-insensitive equality and hash, and
 * the split of a full option path that GetIsValid compares with elements.
 */
#include "options/tree/OptionDependency.h"

#include <cstdint>

namespace velmora::data::options {

juce::String DependencyElement::GetOptionPath() const
{
    return (path + "/" + name).toLowerCase();
}

std::string OptionDependency::ToString() const
{
    if (elements.empty())
        return {};
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += ",";
        text += elements[i].GetOptionPath().toStdString();
    }
    return text + "]";
}

bool OptionDependency::operator==(const OptionDependency& other) const
{
    if (elements.size() != other.elements.size())
        return false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& a = elements[i];
        const auto& b = other.elements[i];
        if (!a.component.equalsIgnoreCase(b.component) || !a.path.equalsIgnoreCase(b.path)
            || !a.name.equalsIgnoreCase(b.name))
            return false;
    }
    return true;
}

std::size_t OptionDependencyHash::operator()(const OptionDependency& dependency) const
{
    std::uint64_t seed = 0;
    for (const auto& element : dependency.elements) {
        const std::uint64_t h = element.GetOptionPath().hash();
        // The hash covers only the lower-cased path and name, and depends on order. Options that
        // are equal ignoring case therefore hash alike.
        seed ^= h + 0x9e3779b9u + seed * 64 + seed / 4;
    }
    return static_cast<std::size_t>(seed);
}

OptionPathSegments OptionPathSegments::FromPath(const juce::String& fullPath)
{
    juce::StringArray pieces;
    pieces.addTokens(fullPath.toLowerCase(), "/", "");
    OptionPathSegments segments;
    if (pieces.isEmpty())
        return segments;
    segments.component = pieces[0];
    // For speaker/hardware/spmfile/a, the result is component speaker and name a; with a single
    // piece, both fields hold that piece.
    segments.optionName = pieces[pieces.size() - 1];
    if (pieces.size() >= 3)
        segments.typePath = pieces.joinIntoString("/", 1, pieces.size() - 2);
    return segments;
}

} // namespace velmora::data::options
