#pragma once

#include "core/Lock.h"
#include "core/math/Vector3T.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace velmora::hardware {

// A transducer position in whole millimetres (metres x 1000, halves rounded away from zero).
struct TransducerCacheKey
{
    int64_t x = 0;
    int64_t y = 0;
    int64_t z = 0;

    static TransducerCacheKey fromPosition(const math::Vector3T<double>& metres);

    friend bool operator<(const TransducerCacheKey& a, const TransducerCacheKey& b)
    {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
    friend bool operator==(const TransducerCacheKey& a, const TransducerCacheKey& b)
    {
        return std::tie(a.x, a.y, a.z) == std::tie(b.x, b.y, b.z);
    }
};

// What the calculation records about the transducer at a position; the empty record is all zero.
struct TransducerCacheData
{
    uint64_t first = 0;
    uint64_t second = 0;
    std::string name;
};

// The engine's transducer map. The calculation empties it, under its lock, when it starts.
struct Transducer2UIDs
{
    std::map<TransducerCacheKey, TransducerCacheData> entries;
    Lock lock;

    // A copy of the record at the position, or the empty record.
    TransducerCacheData find(const math::Vector3T<double>& metres) const;
    void clear();
};

} // namespace velmora::hardware
