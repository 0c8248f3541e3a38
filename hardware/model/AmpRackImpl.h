#pragma once

#include "hardware/model/AmpRack.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <cstdint>

namespace velmora::hardware {

// The amp rack the engine creates: a component read from no hardware file, room for 24
// amplifiers, none yet.
class AmpRackImpl : public virtual HardwareComponentImpl, public virtual AmpRack
{
public:
    static constexpr uint64_t defaultMaxAmpCount = 24;

    AmpRackImpl();
    ~AmpRackImpl() override;

    uint64_t getMaxAmpCount() const override;

private:
    uint64_t maxAmpCount = defaultMaxAmpCount;
};

} // namespace velmora::hardware
