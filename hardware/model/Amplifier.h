#pragma once

#include "hardware/model/HardwareComponent.h"

namespace velmora::hardware {

// An amplifier; amp racks hold amplifiers as their children.
class Amplifier : public virtual HardwareComponent
{
public:
    ~Amplifier() override = default;
};

} // namespace velmora::hardware
