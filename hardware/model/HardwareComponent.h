#pragma once

#include "core/Node.h"
#include "core/Placement.h"
#include "hardware/model/IPhysicalObject.h"

#include <cstdint>

namespace velmora::hardware {

// One piece of hardware: a loudspeaker cabinet, an accessory, an amplifier or an amp rack. It is a
// node of the model tree and has a placement in its holder's frame.
class HardwareComponent : public virtual Node, public virtual Placement, public virtual IPhysicalObject
{
public:
    ~HardwareComponent() override = default;

    // The component-type number, 0 to 11 (1: line array).
    virtual int32_t getComponentType() const = 0;
};

} // namespace velmora::hardware
