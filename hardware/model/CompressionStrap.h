#pragma once

#include "hardware/model/HardwareComponent.h"

namespace velmora::hardware {

// A compression strap of a flown cluster (component type compressionstrap): a component with the
// figures the rigging mechanics use for the force in the strap and its centre of gravity.
class CompressionStrap : public virtual HardwareComponent
{
public:
    ~CompressionStrap() override = default;

    // Largest force the strap may carry, newtons.
    virtual double getMaxForce() const = 0;
    // Centre-of-gravity length, in the file's length unit.
    virtual double getCoGLength() const = 0;
    // Factor of the expected-force estimate.
    virtual double getExpForceFraction() const = 0;
    // Constant term of the expected-force estimate, newtons.
    virtual double getExpForceAdder() const = 0;
};

} // namespace velmora::hardware
