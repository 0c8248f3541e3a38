#pragma once

#include "core/math/BBoxT.h"

namespace velmora::hardware {

// An object with size and mass: hardware components and clusters.
class IPhysicalObject
{
public:
    virtual ~IPhysicalObject() = default;

    // Axis-aligned box of the object's outline in its placement's frame.
    virtual math::BBoxT<double> getBounds() const = 0;
    virtual double getWeight() const = 0;
    // The box's z extent.
    virtual double getHeight() const = 0;
    // The box's x extent.
    virtual double getWidth() const = 0;
    // The box's y extent.
    virtual double getDepth() const = 0;
};

} // namespace velmora::hardware
