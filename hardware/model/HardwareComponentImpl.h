#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "hardware/model/HardwareComponent.h"

#include <cstdint>

namespace velmora::hardware {

// The implementation of HardwareComponent. So far it carries only what the engine needs: the
// component type, read under the node's lock. A component made without a hardware file has
// type 0.
class HardwareComponentImpl : public virtual HardwareComponent, public ChangeSelfBroadcaster
{
public:
    explicit HardwareComponentImpl(int32_t componentType = 0);
    ~HardwareComponentImpl() override;

    int32_t getComponentType() const override;

private:
    int32_t componentType;
};

} // namespace velmora::hardware
