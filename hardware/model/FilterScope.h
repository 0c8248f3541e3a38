#pragma once

#include <cstdint>
#include <string>

namespace velmora::acoustics {

// The level a filter applies to.
enum class FilterScope : int32_t
{
    Unknown = -1,
    System = 0,
    Cluster = 1,
    Loudspeaker = 2,
    AmpChannel = 3,
};

// "System", "Cluster", "Loudspeaker" or "AmpChannel" in any letter case (same length, bytes
// folded with tolower); anything else, blanks around or inside included, is Unknown.
FilterScope filterScopeFromString(const std::string& text);

// The name of a scope as filterScopeFromString reads it; the empty text for Unknown and any value
// outside the four levels.
std::string filterScopeToString(FilterScope scope);

} // namespace velmora::acoustics
