#pragma once

#include "acoustics/CepstralBasis.h"
#include "core/ChangeSelfBroadcaster.h"
#include "hardware/model/AmpChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::acoustics {
class UniversalFilter;
}

namespace velmora::hardware {

// An amplifier channel: its active EQs (amp-channel scope), the beam EQs the cluster computes for
// it, a limiter gain, and the maximum gain it allows for the system's stimulus and drive level.
// Every member is guarded by the node lock. Sends ASPECT_AMP_EQ with itself as source when its
// active EQs change.
class AmpChanImpl : public AmpChannel, public ChangeSelfBroadcaster
{
public:
    using BeamEQs = std::vector<std::unordered_map<uint64_t, acoustics::CepstralBasis>>;

    AmpChanImpl(std::string connectionName, uint32_t channelIndex);
    ~AmpChanImpl() override;
    AmpChanImpl& operator=(const AmpChanImpl&) = delete;

    // New uid, no parent, cloned children, the same listeners; EQ objects shared, beam EQs copied.
    AmpChanImpl* clone(bool flag) const override;

    // Only a finite data set of amp-channel scope is taken.
    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    // Ignoring case; sends ASPECT_AMP_EQ when something was removed.
    bool removeFilter(std::string name) override;
    void removeAllFilters() override;
    std::string getConnectionName() const override;

    uint32_t getChannelIndex() const;
    // Filters of amp-channel scope replace the active one of the same type, or are appended.
    bool setActiveEQs(std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters, bool replace);
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getActiveEQs() const;
    // Erases the first EQ of exactly that type and preset; true (and ASPECT_AMP_EQ) when one was.
    bool removeActiveEQ(const std::string& type, const std::string& preset);

    // The beam response under key; a flat 0 dB response for a beam or key not held.
    acoustics::CepstralBasis getBeamEQ(uint64_t beam, uint64_t key) const;
    void setBeamEQs(BeamEQs eqs);

    // The factor the arrivals are scaled by when it lies strictly between 0 and 1.
    double getLimiterGain() const;
    void setLimiterGain(double gain);

    // Decibels of gain left before the output reaches the first active EQ's maximum input
    // voltage, for the system's stimulus and drive level; 0.0 when it cannot be computed.
    double calcMaxGain(acoustics::CepstralBasis response) const;

    // The third-octave centres calcMaxGain works on.
    static const MemoryBlock<double>& bandGrid();
    // A flat response: 0 dB and no delay in every band.
    static const acoustics::CepstralBasis& flatResponse();

protected:
    AmpChanImpl(const AmpChanImpl& other);

private:
    void notifyEQChange();

    std::string connectionName;
    uint32_t channelIndex = 0;
    BeamEQs beamEQs;
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> activeEQs;
    double limiterGain = 1.0;
};

} // namespace velmora::hardware
