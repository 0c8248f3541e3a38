#pragma once

#include "core/Lock.h"
#include "core/Orientation.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"

#include <cstdint>

namespace velmora {

// The position and attitude of an object in the frame of whatever holds it, with the transform
// from the object's own coordinates into that frame and its inverse kept in step.
//
// transform = base * T(location) * T(pivot) * R * T(-pivot)   in mode 0 (turn about the pivot,
//                                                             then move by the location)
// transform = base * T(location) * R * T(-pivot)              in mode 1 (the pivot lands on the
//                                                             location)
// with R = Rz(yaw) Ry(pitch) Rx(roll). Any other mode leaves the transform as it is.
//
// Every operation holds the placement's recursive lock. Derived classes that write the fields
// directly take the lock and call syncMatrix before releasing it.
class Placement
{
public:
    Placement() = default;
    // A new lock; the source's fields copied under its lock. No hook is called; a move leaves the
    // source unchanged.
    Placement(const Placement& other);
    Placement(Placement&& other);
    Placement& operator=(const Placement&) = delete;
    virtual ~Placement() = default;

    // Each setter asks its validate hook, which may change the value or veto it (false: nothing
    // is stored, no sync, no hook). Accepted values are stored and syncMatrix runs once.
    bool setLocation(math::Vector3T<double> newLocation);
    bool setOrientation(Orientation newOrientation);
    bool setPivot(math::Vector3T<double> newPivot); // asks the same hook as setLocation
    bool setBaseMatrix(math::Matrix4x4T<double> newBaseMatrix);
    // Location and orientation in one update, keeping the current pivot: the hooks are asked for
    // the location, the orientation and the pivot; when all accept, all are stored and the
    // transform is rebuilt once, else nothing changes.
    bool setLocationAndOrientation(math::Vector3T<double> newLocation, Orientation newOrientation);

    math::Matrix4x4T<double> getTransform() const;
    math::Matrix4x4T<double> getInverseTransform() const;
    math::Vector3T<double> getLocation() const;
    Orientation getOrientation() const;
    math::Vector3T<double> getPivot() const;
    math::Matrix4x4T<double> getBaseMatrix() const;
    std::int32_t getMode() const;

    // Recomputes transform and inverse (the zero matrix when the determinant is exactly 0), then
    // calls onPlacementChange, all under the lock.
    void syncMatrix();

    // A mode-0 placement with zero pivot and identity base whose location and rotation are those
    // of m: location = elements 3, 7, 11 divided by element 15 (0 where that is exactly 0).
    // Shear and scale are not represented, and at a pitch of +-90 degrees the turn about the
    // vertical is lost.
    static Placement fromMatrix(math::Matrix4x4T<double> m);

    // Hooks asked before a value is stored; they may change it in place. The base accepts all.
    virtual bool validate(math::Vector3T<double>& value);
    virtual bool validate(Orientation& value);
    virtual bool validate(math::Matrix4x4T<double>& value);

    // Called at the end of every syncMatrix, still under the lock; empty here.
    virtual void onPlacementChange();

    // True when the two transforms agree element by element under math::almostEqual. Takes b's
    // lock, then a's; comparing a placement with itself throws
    // std::invalid_argument("ScopedLockPair cctor").
    friend bool operator==(const Placement& a, const Placement& b);

protected:
    // Copies every field but the lock, calling no hook; the caller holds other's lock (and its
    // own, where others may see it).
    void copyFields(const Placement& other);

    Lock lock;
    math::Vector3T<double> location;
    Orientation orientation;
    math::Vector3T<double> pivot; // in the object's own coordinates
    math::Matrix4x4T<double> transform;
    math::Matrix4x4T<double> inverseTransform;
    math::Matrix4x4T<double> baseMatrix; // the frame in which location and orientation are given
    std::int32_t mode = 0;
};

} // namespace velmora
