#pragma once

#include "acoustics/CepstralBasis.h"
#include "acoustics/MemoryBlock.h"
#include "core/Uid.h"
#include "core/math/Vector3T.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::hardware {
class Loudspeaker;
}

namespace velmora::acoustics {

// The sound of one radiating element as it reaches one field point. Immutable after
// construction and shared by std::shared_ptr, so any thread may read it.
class Arrival : public Uid
{
public:
    // The response is kept in magnitude and delay units. The per-band figures a coherent sum
    // needs (total delay in periods of the band centre, initial phase) are computed here once.
    Arrival(math::Vector3T<double> source, math::Vector3T<double> receiver, CepstralBasis response,
            std::uint64_t id, std::string name, std::shared_ptr<hardware::Loudspeaker> loudspeaker);
    ~Arrival() override;

    const math::Vector3T<double>& getSource() const noexcept { return source; }
    const math::Vector3T<double>& getReceiver() const noexcept { return receiver; }
    const std::string& getName() const noexcept { return name; }
    std::uint64_t getId() const noexcept { return id; }
    const std::shared_ptr<hardware::Loudspeaker>& getLoudspeaker() const noexcept
    {
        return loudspeaker;
    }
    // Band magnitudes and band delays (seconds, without the minimum-phase part).
    const CepstralBasis& getResponse() const noexcept { return response; }
    // (delay + minimum-phase delay) x band centre: the total delay in cycles of each band.
    const MemoryBlock<double>& getDelayPeriods() const noexcept { return delayPeriods; }
    // Phase offset per band (radians) of the total band delays.
    const MemoryBlock<double>& getInitialPhases() const noexcept { return initialPhases; }

private:
    math::Vector3T<double> source;
    math::Vector3T<double> receiver;
    std::string name;
    std::uint64_t id;
    std::shared_ptr<hardware::Loudspeaker> loudspeaker;
    CepstralBasis response;
    MemoryBlock<double> delayPeriods;
    MemoryBlock<double> initialPhases;
};

} // namespace velmora::acoustics
