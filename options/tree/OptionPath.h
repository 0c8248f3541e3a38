#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace velmora::data::options {

// The parts joined by PATH_DELIMITER and lower-cased; empty parts stay (a//b), no parts give "".
juce::String CreatePath(const std::vector<juce::StringRef>& parts);

} // namespace velmora::data::options

namespace std {

// Whether haystack contains needle, both folded byte by byte as tolower of the C locale does
// (bytes above 127 compare exactly). An empty needle is always found. Needle first.
bool findIgnoreCase(const std::string& needle, const std::string& haystack);

} // namespace std
