#pragma once

#include "hardware/model/HardwareComponent.h"

namespace velmora::hardware {

// A loudspeaker cabinet; clusters hold loudspeakers as their children.
class Loudspeaker : public virtual HardwareComponent
{
public:
    ~Loudspeaker() override = default;
};

} // namespace velmora::hardware
