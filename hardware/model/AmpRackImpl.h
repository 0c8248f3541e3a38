#pragma once

#include "hardware/model/AmpRack.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <cstdint>

namespace velmora::hardware {

// The amp rack the engine creates: a component read from no hardware file, room for 24
// amplifiers, none yet. Its amplifiers are its children; it keeps no list of its own.
// Removing an amplifier by object takes linkMutex() before the rack lock and unlinks the
// loudspeakers after the rack lock is released, so no tree lock is held while they are found.
class AmpRackImpl : public virtual HardwareComponentImpl, public virtual AmpRack
{
public:
    static constexpr uint64_t defaultMaxAmpCount = 24;

    AmpRackImpl();
    ~AmpRackImpl() override;

    uint64_t getMaxAmpCount() const override;
    bool insertAmp(const std::shared_ptr<Amplifier>& amp, uint64_t position) override;
    bool addAmp(const std::shared_ptr<Amplifier>& amp) override;
    bool removeAmp(const std::shared_ptr<Amplifier>& amp) override;
    bool removeAmp(const uint64_t& ampId) override;
    std::deque<std::shared_ptr<Amplifier>> getAmps() const override;
    std::vector<uint64_t> getAmpIds() const override;
    uint64_t getAmpIndex(const std::shared_ptr<Amplifier>& amp) const override;
    void setMaxAmpCount(uint64_t count) override;

private:
    uint64_t maxAmpCount = defaultMaxAmpCount;
};

} // namespace velmora::hardware
