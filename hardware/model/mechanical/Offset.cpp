/*
 * Copy assignment that takes both locks together before copying the fields.
 */
#include "hardware/model/mechanical/Offset.h"

#include "core/ScopedLockPair.h"

namespace velmora::mechanical {

Offset& Offset::operator=(const Offset& other)
{
    // Self-assignment returns before ScopedLockPair could be given one lock twice.
    if (this == &other)
        return *this;
    ScopedLockPair both(other.lock, lock);
    copyFields(other);
    return *this;
}

} // namespace velmora::mechanical
