/*
 * Keeps the values of a tuple behind its lock: construction copies the list, copy assignment holds
 * both tuples' locks, and indexed reads check the bound under the lock and return a reference into
 * the vector.
 */
#include "api/data/PropertyTuple.h"

#include "core/ScopedLockPair.h"

#include <mutex>
#include <stdexcept>

namespace velmora::data {

PropertyTuple::PropertyTuple(std::initializer_list<ComplexVariant> initialValues)
    : values(initialValues)
{
}

PropertyTuple::PropertyTuple(const PropertyTuple& other)
    : values(other.values)
{
}

PropertyTuple& PropertyTuple::operator=(const PropertyTuple& other)
{
    if (this == &other)
        return *this;
    ScopedLockPair locks(other.lock, lock);
    values = other.values;
    return *this;
}

const ComplexVariant& PropertyTuple::operator[](std::size_t i) const
{
    std::lock_guard<const Lock> guard(lock);
    // An index equal to size() is already out of range: a tuple of 3 accepts 0 to 2.
    if (i >= values.size())
        throw std::out_of_range("index is out of range.");
    return values[i];
}

std::size_t PropertyTuple::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return values.size();
}

} // namespace velmora::data
