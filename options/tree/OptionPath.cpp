/*
 * Builds lower-case option paths by joining parts with slashes, and tests whether one string
 * contains another while ignoring ASCII case.
 */
#include "options/tree/OptionPath.h"

#include "core/EqualIgnoreCase.h"

namespace velmora::data::options {

juce::String CreatePath(const std::vector<juce::StringRef>& parts)
{
    juce::String joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined << "/";
        joined << juce::String(parts[i]);
    }
    // Lower-casing after the join makes a path independent of its parts' case: {"HW", "SpmFile"}
    // gives "hw/spmfile".
    return joined.toLowerCase();
}

} // namespace velmora::data::options

namespace std {

bool findIgnoreCase(const std::string& needle, const std::string& haystack)
{
    if (needle.empty())
        return true;
    return lowerCaseAscii(haystack).find(lowerCaseAscii(needle)) != std::string::npos;
}

} // namespace std
