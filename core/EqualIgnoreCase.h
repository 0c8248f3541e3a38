#pragma once

#include <string>

namespace std {

// Same length and the same bytes after tolower of each byte as unsigned char in the C locale:
// only ASCII capitals fold; bytes above 127 compare exactly.
bool equalIgnoreCase(const std::string& a, const std::string& b);

// The text with every byte folded as equalIgnoreCase folds it, so two texts that are equal
// ignoring case give the same result (for hashing such texts).
std::string lowerCaseAscii(std::string text);

} // namespace std
