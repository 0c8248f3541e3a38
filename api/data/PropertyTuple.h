#pragma once

#include "api/data/ComplexVariant.h"
#include "core/Lock.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace velmora::communication::data {
class PropertiesEx;
} // namespace velmora::communication::data

namespace velmora::data {

// An ordered list of values of codes 0-20 (type code 21).
class PropertyTuple
{
public:
    PropertyTuple() = default;
    PropertyTuple(std::initializer_list<ComplexVariant> values);
    // Reads the source without its lock: the source must not change while it is copied.
    PropertyTuple(const PropertyTuple& other);
    PropertyTuple& operator=(const PropertyTuple& other);

    // Throws std::out_of_range("index is out of range.") when i is not below size(). The
    // reference is used after the lock is released: the tuple must not change meanwhile.
    const ComplexVariant& operator[](std::size_t i) const;

    std::size_t size() const;

private:
    // The codec writes a tuple under its lock and fills it while reading.
    friend class communication::data::PropertiesEx;

    std::vector<ComplexVariant> values;
    Lock lock;
};

} // namespace velmora::data
