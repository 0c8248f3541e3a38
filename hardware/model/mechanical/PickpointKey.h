#pragma once

#include <cstddef>
#include <string>

namespace velmora::mechanical {

// Key of a table indexed by pick point (the largest speaker count per pick point of a top grid):
// the pick point's category and name.
struct PickpointKey
{
    std::string category;
    std::string name;

    // Both strings equal ignoring letter case.
    bool operator==(const PickpointKey& other) const;
    bool operator!=(const PickpointKey& other) const { return !(*this == other); }
};

// hash(category) ^ (hash(name) << 16), each over the lower-cased bytes, so that keys that are
// equal ignoring case always land in the same bucket.
struct PickpointKeyHash
{
    std::size_t operator()(const PickpointKey& key) const;
};

} // namespace velmora::mechanical
