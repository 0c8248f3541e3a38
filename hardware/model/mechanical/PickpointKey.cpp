/*
 * Case-blind equality for pick point keys, and a hash that agrees with it.
 */
#include "hardware/model/mechanical/PickpointKey.h"

#include "core/EqualIgnoreCase.h"

#include <functional>

namespace velmora::mechanical {

bool PickpointKey::operator==(const PickpointKey& other) const
{
    return std::equalIgnoreCase(category, other.category) && std::equalIgnoreCase(name, other.name);
}

std::size_t PickpointKeyHash::operator()(const PickpointKey& key) const
{
    const std::hash<std::string> hash;
    // Lower-casing before hashing makes keys equal under equalIgnoreCase, such as Hook and HOOK,
    // hash alike; the shift keeps swapped category and name from always colliding.
    return hash(std::lowerCaseAscii(key.category)) ^ (hash(std::lowerCaseAscii(key.name)) << 16);
}

} // namespace velmora::mechanical
