#pragma once

#include "hardware/model/HardwareComponent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace velmora::hardware {

class Amplifier;

// Holds the amplifiers of a design as its children, up to a capacity. Racks hang directly below
// the model root.
class AmpRack : public virtual HardwareComponent
{
public:
    ~AmpRack() override = default;

    // The most amplifiers the rack accepts.
    virtual uint64_t getMaxAmpCount() const = 0;
    // In front of the amplifier at position; appended at or past the end. A position above the
    // capacity, a full rack, an empty pointer or an amplifier already held: false.
    virtual bool insertAmp(const std::shared_ptr<Amplifier>& amp, uint64_t position) = 0;
    virtual bool addAmp(const std::shared_ptr<Amplifier>& amp) = 0;
    // Takes the amplifier out and unlinks its loudspeakers on both sides.
    virtual bool removeAmp(const std::shared_ptr<Amplifier>& amp) = 0;
    // Takes the amplifier out; its loudspeaker links stay.
    virtual bool removeAmp(const uint64_t& ampId) = 0;
    virtual std::deque<std::shared_ptr<Amplifier>> getAmps() const = 0;
    virtual std::vector<uint64_t> getAmpIds() const = 0;
    // Position of that very amplifier; -1 (all bits set) when absent.
    virtual uint64_t getAmpIndex(const std::shared_ptr<Amplifier>& amp) const = 0;
    // Amplifiers beyond a smaller capacity stay.
    virtual void setMaxAmpCount(uint64_t count) = 0;
};

} // namespace velmora::hardware
