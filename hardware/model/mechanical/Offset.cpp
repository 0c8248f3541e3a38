#include "hardware/model/mechanical/Offset.h"

#include "core/ScopedLockPair.h"

namespace velmora::mechanical {

Offset& Offset::operator=(const Offset& other)
{
    if (this == &other)
        return *this;
    ScopedLockPair both(other.lock, lock);
    location = other.location;
    orientation = other.orientation;
    pivot = other.pivot;
    transform = other.transform;
    inverseTransform = other.inverseTransform;
    baseMatrix = other.baseMatrix;
    mode = other.mode;
    return *this;
}

} // namespace velmora::mechanical
