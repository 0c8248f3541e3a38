#pragma once

#include "optimization/ArrayKeel.h"

#include <cstdint>

namespace velmora::optimization {

// The array keel of the top cabinets whose splays an optimiser pass keeps.
class OvershootKeel : public ArrayKeel
{
public:
    OvershootKeel() = default;

    uint64_t getOvershootSamples() const;
    void setOvershootSamples(uint64_t value);

private:
    uint64_t overshootSamples = 0; // keel samples from the top that belong to the kept top
};

} // namespace velmora::optimization
