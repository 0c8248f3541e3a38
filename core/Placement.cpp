/*
 * Holds a placement's location, orientation, pivot and base matrix, and keeps a cached transform
 * and its inverse in step with them. Each setter takes the lock and hands its value to a validate
 * overload; the overloads shown accept every value. If the value is accepted, the setter stores it
 * and calls syncMatrix, which rebuilds both matrices and then calls onPlacementChange. A refused
 * value changes nothing. Getters return copies under the lock, and equality compares the cached
 * transforms.
 */
#include "core/Placement.h"

#include "core/ScopedLockPair.h"
#include "core/math/QuaternionT.h"
#include "core/math/Tolerance.h"

#include <mutex>

namespace velmora {

using Guard = std::lock_guard<const Lock>;

Placement::Placement(const Placement& other)
{
    // Only other's lock is held; the new object builds its own unlocked Lock.
    Guard guard(other.lock);
    copyFields(other);
}

void Placement::copyFields(const Placement& other)
{
    location = other.location;
    orientation = other.orientation;
    pivot = other.pivot;
    transform = other.transform;
    inverseTransform = other.inverseTransform;
    baseMatrix = other.baseMatrix;
    mode = other.mode;
}

// The move takes the copying path, so other keeps all its values.
Placement::Placement(Placement&& other) : Placement(static_cast<const Placement&>(other))
{
}

bool Placement::setLocation(math::Vector3T<double> newLocation)
{
    Guard guard(lock);
    // validate takes the value by non-const reference, so it may adjust the value before it is
    // stored.
    if (!validate(newLocation))
        return false;
    location = newLocation;
    syncMatrix();
    return true;
}

bool Placement::setOrientation(Orientation newOrientation)
{
    Guard guard(lock);
    if (!validate(newOrientation))
        return false;
    orientation.roll = newOrientation.roll;
    orientation.pitch = newOrientation.pitch;
    orientation.yaw = newOrientation.yaw;
    syncMatrix();
    return true;
}

bool Placement::setPivot(math::Vector3T<double> newPivot)
{
    Guard guard(lock);
    if (!validate(newPivot))
        return false;
    pivot = newPivot;
    syncMatrix();
    return true;
}

bool Placement::setLocationAndOrientation(math::Vector3T<double> newLocation, Orientation newOrientation)
{
    Guard guard(lock);
    // The kept pivot is validated through a copy that is then stored, so any adjustment validate
    // makes to it takes effect.
    math::Vector3T<double> keptPivot = pivot;
    if (!validate(newLocation) || !validate(newOrientation) || !validate(keptPivot))
        return false;
    location = newLocation;
    orientation.roll = newOrientation.roll;
    orientation.pitch = newOrientation.pitch;
    orientation.yaw = newOrientation.yaw;
    pivot = keptPivot;
    syncMatrix();
    return true;
}

bool Placement::setBaseMatrix(math::Matrix4x4T<double> newBaseMatrix)
{
    Guard guard(lock);
    if (!validate(newBaseMatrix))
        return false;
    baseMatrix = newBaseMatrix;
    syncMatrix();
    return true;
}

math::Matrix4x4T<double> Placement::getTransform() const
{
    Guard guard(lock);
    return transform;
}

math::Matrix4x4T<double> Placement::getInverseTransform() const
{
    Guard guard(lock);
    return inverseTransform;
}

math::Vector3T<double> Placement::getLocation() const
{
    Guard guard(lock);
    return location;
}

Orientation Placement::getOrientation() const
{
    Guard guard(lock);
    return orientation;
}

math::Vector3T<double> Placement::getPivot() const
{
    Guard guard(lock);
    return pivot;
}

math::Matrix4x4T<double> Placement::getBaseMatrix() const
{
    Guard guard(lock);
    return baseMatrix;
}

std::int32_t Placement::getMode() const
{
    Guard guard(lock);
    return mode;
}

void Placement::syncMatrix()
{
    using Mat4 = math::Matrix4x4T<double>;
    // The lock is recursive: setters already hold it, while fromMatrix does not.
    Guard guard(lock);
    const Mat4 rotation =
        math::QuaternionT<double>::fromRollPitchYaw(orientation.roll, orientation.pitch, orientation.yaw).toMatrix();
    const Mat4 toPivot = Mat4::translation(-pivot);
    // Mode 0 rotates about the pivot and then moves by location. Mode 1 moves the pivot point
    // itself to location. Example with pivot (1,0,0), location 0 and no rotation: mode 0 gives the
    // identity, while mode 1 maps (1,0,0) to the origin. Any other mode keeps the old transform
    // but still refreshes the inverse and notifies.
    if (mode == 0)
        transform = baseMatrix * Mat4::translation(location) * Mat4::translation(pivot) * rotation * toPivot;
    else if (mode == 1)
        transform = baseMatrix * Mat4::translation(location) * rotation * toPivot;
    inverseTransform = transform.inverse();
    // The hook is called while the lock is still held.
    onPlacementChange();
}

Placement Placement::fromMatrix(math::Matrix4x4T<double> m)
{
    Placement placement;
    // Elements 3, 7 and 11 are divided by element 15. For example, m[3] = 4 with m[15] = 2 gives x
    // = 2. The pivot, base matrix and mode keep their defaults.
    placement.location = math::Vector3T<double>(m[3], m[7], m[11]) / m[15];
    math::QuaternionT<double>::getRotation(m).toRollPitchYaw(placement.orientation.roll, placement.orientation.pitch,
                                                            placement.orientation.yaw);
    placement.syncMatrix();
    return placement;
}

bool Placement::validate(math::Vector3T<double>&)
{
    return true;
}

bool Placement::validate(Orientation&)
{
    return true;
}

bool Placement::validate(math::Matrix4x4T<double>&)
{
    return true;
}

void Placement::onPlacementChange()
{
}

bool operator==(const Placement& a, const Placement& b)
{
    ScopedLockPair both(b.lock, a.lock);
    // All 16 elements must match within almostEqual's tolerance. The stored angles themselves are
    // not compared.
    for (std::size_t i = 0; i < 16; ++i)
        if (!math::almostEqual(a.transform[i], b.transform[i]))
            return false;
    return true;
}

} // namespace velmora
