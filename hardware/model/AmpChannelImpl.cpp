/*
 * Implements one amplifier channel: amp-channel-scope EQ filters, per-beam EQ responses looked up
 * by beam and key, a limiter gain, and an estimate of gain headroom against the first active EQ's
 * maximum input voltage. Each accessor takes the node lock. Changes to the active EQs send
 * ASPECT_AMP_EQ only after that lock is released. calcMaxGain finds the owning System through the
 * parent chain, then combines its stimulus spectrum and drive level with the first transducer's
 * gain and the first EQ's response.
 */
#include "hardware/model/AmpChannelImpl.h"

#include "acoustics/Bandwidth.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "acoustics/StimulusFactory.h"
#include "core/ChangeMsg.h"
#include "core/EqualIgnoreCase.h"
#include "core/math/Units.h"
#include "hardware/model/ActiveFilterList.h"
#include "hardware/model/FilterData.h"
#include "hardware/model/FilterScope.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/System.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace velmora::hardware {

using acoustics::CepstralBasis;
using acoustics::UniversalFilter;

AmpChanImpl::AmpChanImpl(std::string name, uint32_t index) : connectionName(std::move(name)), channelIndex(index) {}

// The broadcaster base starts empty and takes other's listeners explicitly. The fields are then
// read under other's lock, so they come from one consistent state. The filter pointers end up
// shared with other, while the beam maps are copied.
AmpChanImpl::AmpChanImpl(const AmpChanImpl& other) : AmpChannel(other), ChangeSelfBroadcaster()
{
    CopyListenersFrom(other);
    std::lock_guard<const Lock> guard(other.lock);
    connectionName = other.connectionName;
    channelIndex = other.channelIndex;
    beamEQs = other.beamEQs;
    activeEQs = other.activeEQs;
    limiterGain = other.limiterGain;
}

AmpChanImpl::~AmpChanImpl() = default;

AmpChanImpl* AmpChanImpl::clone(bool) const
{
    return new AmpChanImpl(*this);
}

void AmpChanImpl::notifyEQChange()
{
    ChangeMsg msg{ this, ChangeAspect(ASPECT_AMP_EQ) };
    NotifyListeners(&msg);
}

bool AmpChanImpl::addFilter(acoustics::FilterDataSet set)
{
    // A non-finite set yields no filter. A finite filter whose scope is not amp channel is skipped
    // by setActiveEQs. Either way the answer is false.
    auto filter = acoustics::makeClientFilter(std::move(set));
    return filter && setActiveEQs({ filter }, false);
}

std::vector<acoustics::FilterDataCore> AmpChanImpl::listFilters()
{
    std::lock_guard<const Lock> guard(lock);
    return acoustics::describeFilters(activeEQs);
}

// Changes are announced after the channel's lock is released (see core/Lock.h).

bool AmpChanImpl::removeFilter(std::string name)
{
    bool removed = false;
    {
        std::lock_guard<const Lock> guard(lock);
        removed = acoustics::eraseFiltersOfType(activeEQs, name);
    }
    // One message is sent however many filters of that type were erased.
    if (removed)
        notifyEQChange();
    return removed;
}

void AmpChanImpl::removeAllFilters()
{
    bool hadAny = false;
    {
        std::lock_guard<const Lock> guard(lock);
        hadAny = !activeEQs.empty();
        activeEQs.clear();
    }
    if (hadAny)
        notifyEQChange();
}

std::string AmpChanImpl::getConnectionName() const
{
    std::lock_guard<const Lock> guard(lock);
    return connectionName;
}

uint32_t AmpChanImpl::getChannelIndex() const
{
    std::lock_guard<const Lock> guard(lock);
    return channelIndex;
}

bool AmpChanImpl::setActiveEQs(std::vector<std::shared_ptr<UniversalFilter>> filters, bool replace)
{
    bool stored = false;
    int changes = 0;
    {
        std::lock_guard<const Lock> guard(lock);
        if (replace)
            activeEQs.clear();
        for (auto& filter : filters) {
            if (!filter)
                continue;
            const auto scope = filter->getScope();
            if (scope != acoustics::FilterScope::AmpChannel)
                continue;
            const auto type = filter->getType();
            // Type is compared exactly here, while removeFilter ignores case. Filters in one call
            // are applied in turn: given A then B, both of type hp, A is appended, then B replaces
            // it, so two messages go out and only B stays.
            auto slot = std::find_if(activeEQs.begin(), activeEQs.end(), [&](const std::shared_ptr<UniversalFilter>& held) {
                return held && held->getScope() == scope && held->getType() == type;
            });
            if (slot == activeEQs.end()) {
                activeEQs.push_back(filter);
                ++changes;
            } else if (*slot != filter) {
                *slot = filter;
                ++changes;
            }
            // This is true even when the very same filter was already held, so a repeated call
            // reports success without sending a message.
            stored = true;
        }
    }
    for (; changes > 0; --changes)
        notifyEQChange();
    return stored;
}

std::vector<std::shared_ptr<UniversalFilter>> AmpChanImpl::getActiveEQs() const
{
    std::lock_guard<const Lock> guard(lock);
    return activeEQs;
}

bool AmpChanImpl::removeActiveEQ(const std::string& type, const std::string& preset)
{
    {
        std::lock_guard<const Lock> guard(lock);
        const auto found = std::find_if(activeEQs.begin(), activeEQs.end(), [&](const std::shared_ptr<UniversalFilter>& filter) {
            return filter && filter->getType() == type && filter->getPreset() == preset;
        });
        if (found == activeEQs.end())
            return false;
        activeEQs.erase(found);
    }
    notifyEQChange();
    return true;
}

const CepstralBasis& AmpChanImpl::flatResponse()
{
    static const CepstralBasis cbNone(CepstralBasis::decibel, CepstralBasis::delay, 0.0, 0.0);
    return cbNone;
}

CepstralBasis AmpChanImpl::getBeamEQ(uint64_t beam, uint64_t key) const
{
    std::lock_guard<const Lock> guard(lock);
    if (beam < beamEQs.size()) {
        const auto found = beamEQs[beam].find(key);
        if (found != beamEQs[beam].end())
            return found->second;
    }
    return flatResponse();
}

void AmpChanImpl::setBeamEQs(BeamEQs eqs)
{
    std::lock_guard<const Lock> guard(lock);
    // All beams are replaced at once, and no message is sent.
    beamEQs = std::move(eqs);
}

double AmpChanImpl::getLimiterGain() const
{
    std::lock_guard<const Lock> guard(lock);
    return limiterGain;
}

void AmpChanImpl::setLimiterGain(double gain)
{
    std::lock_guard<const Lock> guard(lock);
    limiterGain = gain;
}

const MemoryBlock<double>& AmpChanImpl::bandGrid()
{
    // These are the third-octave centres from 31.5 Hz to 16 kHz, computed once on first use.
    static const MemoryBlock<double> grid(
        acoustics::OctaveBandFrequencies::getCenterFreqs(acoustics::Bandwidth::ThirdOctave, 31.5, 16000.0, false));
    return grid;
}

double AmpChanImpl::calcMaxGain(CepstralBasis response) const
{
    const model::System* system = nullptr;
    std::shared_ptr<UniversalFilter> firstEQ;
    {
        // Only the parent walk and the first EQ are read under the lock. The system, the stimulus
        // and the transducers are queried after the lock is released.
        std::lock_guard<const Lock> guard(lock);
        const Node* top = this;
        for (const Node* up = getParent(); up; up = up->getParent())
            top = up;
        // A channel with no parent has no System, so the answer is 0.0.
        if (top != this)
            system = dynamic_cast<const model::System*>(top);
        if (!activeEQs.empty())
            firstEQ = activeEQs.front();
    }
    if (!system)
        return 0.0;
    auto stimulus = measurement::StimulusFactory::getStimulus(system->getStimulus());
    if (!stimulus)
        return 0.0;

    CepstralBasis r = std::move(response);
    stimulus->setFreqs(bandGrid());
    CepstralBasis s(CepstralBasis::decibel, 0.0);
    // s starts at 0 dB in every band and receives the stimulus spectrum over the band grid.
    stimulus->apply(s.getGains());

    const auto drivers = getDescendants<Transducer>();
    if (!firstEQ || drivers.empty() || !drivers.front())
        return 0.0;
    const auto eqResponse = firstEQ->getFilter();
    CepstralBasis::math(r, CepstralBasis::Multiply, eqResponse);

    const double driveLevel = system->getDriveLeveldBu();
    // 0.7746 V is the 0 dBu reference, so a drive level of 0 dBu gives 0.7746 V.
    const double volts = 0.7746 * std::exp(driveLevel * math::amplitudeExponentPerDecibel);

    CepstralBasis magnitudes(s);
    CepstralBasis::convert(magnitudes, CepstralBasis::magnitude, magnitudes.getTimeUnit());
    // root is the square root of the stimulus power summed over its mask. Dividing a band's
    // magnitude by root gives that band's share, and 0 is used when either value is zero.
    const double root = std::sqrt(s.sum(CepstralBasis::power, s.getMask()));
    const auto& m = magnitudes.getGains();
    const double driverGain = drivers.front()->getGain();
    const auto& rGains = r.getGains();
    // The stimulus weighting and the drive voltage apply only when the response has as many bands
    // as the stimulus. Otherwise q sums the response times the driver gain alone.
    const bool weighted = r.getBandCount() == s.getBandCount();

    double q = 0.0;
    for (size_t i = 0; i < rGains.size(); ++i) {
        double p = rGains[i] * driverGain;
        if (weighted) {
            const double n = (root == 0.0 || m[i] == 0.0) ? 0.0 : m[i] / root;
            p *= volts * n;
        }
        q += p * p;
    }
    const double miv = firstEQ->getMiv();
    // For example, an MIV of 10 and a total of 1 give 20 - 0 = 20 dB.
    const double result = 20.0 * std::log10(std::fabs(miv)) - 20.0 * std::log10(std::fabs(std::sqrt(q)));
    // A zero MIV, a silent channel or a non-finite step would answer an infinity or NaN that the
    // headroom and gain tables cannot use: report "not computable" instead.
    return std::isfinite(result) ? result : 0.0;
}

} // namespace velmora::hardware
