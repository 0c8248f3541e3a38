#pragma once

#include "hardware/model/HardwareComponent.h"

#include <cstdint>

namespace velmora::hardware {

// Holds the amplifiers of a design as its children, up to a capacity. Racks hang directly below
// the model root.
class AmpRack : public virtual HardwareComponent
{
public:
    ~AmpRack() override = default;

    // The most amplifiers the rack accepts.
    virtual uint64_t getMaxAmpCount() const = 0;
};

} // namespace velmora::hardware
