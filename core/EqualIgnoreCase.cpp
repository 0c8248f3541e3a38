#include "core/EqualIgnoreCase.h"

namespace {

// tolower of the C locale, independent of whatever locale the process has set.
unsigned char foldAscii(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

} // namespace

namespace std {

bool equalIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

std::string lowerCaseAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(foldAscii(c));
    return text;
}

} // namespace std
