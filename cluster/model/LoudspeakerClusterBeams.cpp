#include "cluster/model/LoudspeakerClusterImpl.h"

#include "acoustics/Arrival.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/PointArrivals.h"
#include "cluster/mechanical/ClusterConfig.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/BeamSteerImpl.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

// The cluster's beams, the EQ they impose on its amp channels with the beam level, and the change
// hub that reacts to the messages of its components and beams.

namespace velmora::model {

namespace {

using Guard = std::lock_guard<const Lock>;
using acoustics::BeamSteerImpl;
using acoustics::CepstralBasis;

void setAllGains(CepstralBasis& basis, double value)
{
    auto& gains = basis.getGains();
    for (std::size_t k = 0; k < gains.size(); ++k)
        gains[k] = value;
}

// Empties the beam's loudspeaker list, telling it the new length.
void detachLoudspeakers(BeamSteerImpl& beam)
{
    Guard guard(beam.getLock());
    beam.clearLoudspeakers();
    beam.setLoudspeakerCount(0);
}

// The response one transducer entry of beam i contributes: its gain (0 stands for 1) times the
// beam level, its delay in every band, shaped by the beam's band factors when they apply.
CepstralBasis transducerResponse(const BeamSteerImpl& beam, const acoustics::BeamTransducerInfo& entry)
{
    const double levelFactor = std::pow(10.0, beam.getLevel() / 20.0);
    const double gain = (entry.gain != 0.0 ? entry.gain : 1.0) * levelFactor;
    CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay, gain, entry.delay);
    const auto shape = beam.getBandShape();
    auto& gains = response.getGains();
    if (shape.s1 != 0.0 && shape.s2 > 0.0 && shape.factors.size() == gains.size())
        for (std::size_t k = 0; k < gains.size(); ++k)
            gains[k] *= shape.factors[k];
    return response;
}

} // namespace

bool LoudspeakerClusterImpl::isBeamSteerable() const
{
    return getMaxBeamsAllowed() != 0;
}

uint32_t LoudspeakerClusterImpl::getMaxBeamsAllowed() const
{
    const auto speakers = getChildren<hardware::Loudspeaker>();
    if (speakers.empty())
        return 0;
    constexpr uint32_t unlimited = 0xFFFFFFFF;
    uint32_t limit = unlimited;
    for (const auto& speaker : speakers)
        if (speaker)
            limit = std::min(limit, speaker->getMaxBeamsAllowed());
    return limit == unlimited ? 0 : limit;
}

bool LoudspeakerClusterImpl::addBeam(std::shared_ptr<acoustics::BeamSteer> beam)
{
    Guard guard(Node::lock);
    if (beams.size() >= getMaxBeamsAllowed())
        return false;
    if (!std::dynamic_pointer_cast<BeamSteerImpl>(beam))
        return false;
    beams.emplace_back();
    return replaceBeam(std::move(beam), beams.size() - 1);
}

bool LoudspeakerClusterImpl::replaceBeam(std::shared_ptr<acoustics::BeamSteer> beam, unsigned long index)
{
    Guard guard(Node::lock);
    const auto installed = std::dynamic_pointer_cast<BeamSteerImpl>(beam);
    if (index >= beams.size() || !installed)
        return false;
    if (const auto old = beams[index])
    {
        old->RemoveListener(this);
        // A beam shared with the cluster this one was copied from keeps its loudspeakers.
        if (sharedBeams.erase(old.get()) == 0)
            detachLoudspeakers(*old);
    }
    beams[index] = installed;
    updateBeam(installed);
    installed->AddListener(this, ChangeAspect::DefaultChangeAspect());
    installed->refresh();
    return true;
}

void LoudspeakerClusterImpl::removeBeam(std::shared_ptr<acoustics::BeamSteer> beam)
{
    Guard guard(Node::lock);
    const auto removed = std::dynamic_pointer_cast<BeamSteerImpl>(beam);
    if (!removed)
        return;
    removed->RemoveListener(this);
    if (sharedBeams.erase(removed.get()) == 0)
        detachLoudspeakers(*removed);
    const auto found = std::find(beams.begin(), beams.end(), removed);
    if (found != beams.end())
        beams.erase(found);
    notify(ASPECT_CLUSTER_BEAM_REMOVED);
}

void LoudspeakerClusterImpl::removeBeam(unsigned long index)
{
    Guard guard(Node::lock);
    if (const auto beam = getBeam(index))
        removeBeam(beam);
}

void LoudspeakerClusterImpl::removeAllBeams()
{
    Guard guard(Node::lock);
    for (auto index = static_cast<long>(beams.size()) - 1; index >= 0; --index)
        removeBeam(static_cast<unsigned long>(index));
}

std::shared_ptr<acoustics::BeamSteer> LoudspeakerClusterImpl::getBeam(unsigned long index) const
{
    Guard guard(Node::lock);
    if (index >= beams.size())
        return nullptr;
    return beams[index];
}

unsigned long LoudspeakerClusterImpl::getNumBeams() const
{
    Guard guard(Node::lock);
    return beams.size();
}

void LoudspeakerClusterImpl::updateBeam(const std::shared_ptr<BeamSteerImpl>& beam)
{
    if (!beam)
        return;
    const auto source = beam->getSteeringSource();
    const double steering = source ? source->getSteeringValue() : 0.0;
    detachLoudspeakers(*beam);
    for (const auto& speaker : getChildren<hardware::LoudspeakerImpl>())
    {
        Guard guard(beam->getLock());
        beam->addLoudspeaker(speaker.get());
        beam->setLoudspeakerCount(static_cast<uint32_t>(beam->getLoudspeakers().size()));
    }
    if (const auto after = beam->getSteeringSource())
        after->setSteeringValue(steering);
    beam->refresh();
}

void LoudspeakerClusterImpl::updateOwnBeams()
{
    std::vector<std::shared_ptr<BeamSteerImpl>> own;
    {
        Guard guard(Node::lock);
        for (const auto& beam : beams)
            if (beam && sharedBeams.count(beam.get()) == 0)
                own.push_back(beam);
    }
    for (const auto& beam : own)
        updateBeam(beam);
}

void LoudspeakerClusterImpl::recomputeBeamEQs()
{
    using Stores = hardware::AmpChanImpl::BeamEQs;
    {
        Guard guard(Node::lock);
        const std::size_t beamCount = beams.size();
        // Every channel of every loudspeaker gets exactly one (possibly empty) map per beam.
        std::unordered_map<hardware::AmpChanImpl*, Stores> stores;
        std::vector<std::shared_ptr<hardware::AmpChanImpl>> channels;
        for (const auto& speaker : getChildren<hardware::LoudspeakerImpl>())
            for (const auto& channel : speaker->getChildren<hardware::AmpChanImpl>())
            {
                channels.push_back(channel);
                stores[channel.get()] = Stores(beamCount);
            }
        setAllGains(beamEqBasis, 1.0);
        for (std::size_t i = 0; i < beamCount; ++i)
        {
            const auto& beam = beams[i];
            if (!beam)
                continue;
            for (const auto& entry : beam->getTransducers())
            {
                const CepstralBasis response = transducerResponse(*beam, entry);
                const auto speaker = getChildByIndex<hardware::LoudspeakerImpl>(entry.module);
                if (!speaker)
                    continue;
                for (const auto& channel : speaker->getChildren<hardware::AmpChanImpl>())
                    stores[channel.get()][i].insert_or_assign(entry.channel, response);
            }
        }
        for (const auto& channel : channels)
            channel->setBeamEQs(std::move(stores[channel.get()]));
    }
    double level = 1.0;
    {
        Guard guard(Node::lock);
        level = beamLevel();
        setAllGains(beamEqBasis, level);
    }
    notify(ASPECT_CLUSTER_BEAM_EQ);
}

double LoudspeakerClusterImpl::beamLevel() const
{
    const std::size_t beamCount = beams.size();
    if (beamCount == 0)
        return 1.0;
    const double headroom = std::max(0.0, getHeadroom());
    if (beamCount < 2 || 20.0 * std::log10(static_cast<double>(beamCount)) <= headroom)
        return 1.0;
    // The beams' responses summed per (loudspeaker, channel): the loudest band of the loudest
    // channel must fit the headroom.
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<acoustics::ArrivalList>> groups;
    for (std::size_t i = 0; i < beamCount; ++i)
    {
        if (!beams[i])
            continue;
        for (const auto& entry : beams[i]->getTransducers())
        {
            const auto speaker = getChildByIndex<hardware::LoudspeakerImpl>(entry.module);
            if (!speaker)
                continue;
            auto& group = groups[{ entry.module, entry.channel }];
            if (!group)
                group = std::make_shared<acoustics::ArrivalList>();
            group->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>(), math::Vector3T<double>(),
                                                                  speaker->getBeamEQ(i, entry.channel), 0, std::string(),
                                                                  nullptr));
        }
    }
    // Beams that name no loudspeaker leave nothing to limit.
    if (groups.empty())
        return 1.0;
    double peak = std::numeric_limits<double>::lowest();
    acoustics::ArrivalsSumCrossPower summation;
    for (const auto& [key, group] : groups)
    {
        const CepstralBasis sum = summation.sumArrivals(group);
        const auto& gains = sum.getGains();
        double value = 0.0;
        if (gains.size() > 0)
            value = *std::max_element(gains.data(), gains.data() + gains.size());
        peak = std::max(peak, value);
    }
    const double level = 10.0 * std::log10(std::fabs(peak));
    if (!(level > headroom))
        return 1.0;
    const double excess = std::pow(10.0, (level - headroom) / 20.0);
    return excess == 0.0 ? 1.0 : 1.0 / excess;
}

void LoudspeakerClusterImpl::OnChangeMsg(ChangeMsg* msg)
{
    if (msg == nullptr)
        return;
    const uint64_t tag = msg->aspect.getMask();
    if (tag == acoustics::ASPECT_BEAM_STEER || tag == acoustics::ASPECT_BEAM_STEER_SHAPE
        || tag == acoustics::ASPECT_BEAM_STEER_TRANSDUCERS)
    {
        recomputeBeamEQs();
        return;
    }
    if (tag == hardware::ASPECT_COMPONENT_CHANGED || tag == hardware::ASPECT_COMPONENT_SPLAY)
    {
        std::unique_lock<const Lock> guard(Node::lock, std::defer_lock);
        if (!lockUnlessWithdrawing(guard))
            return;
        // A component's message during this cluster's own layout pass (its splay reset) waits
        // for the pass to end: acting on a half-built stack would re-pitch it or count it twice.
        if (!deferDuringLayout(tag))
        {
            if (tag == hardware::ASPECT_COMPONENT_CHANGED)
                updateInternalState();
            else
                followSplayChange();
        }
        guard.unlock();
        notify(tag);
        return;
    }
    if (tag == hardware::ASPECT_SPEAKER_MUTE || tag == hardware::ASPECT_SPEAKER_EQ || tag == hardware::ASPECT_AMP_EQ)
        notify(tag);
}

bool LoudspeakerClusterImpl::lockUnlessWithdrawing(std::unique_lock<const Lock>& guard)
{
    // The thread that holds the cluster lock may be removing a component and waiting, in
    // RemoveListener, for this very call to end: then the message is dropped instead of waited on.
    // That is safe: the removal rebuilds the cluster afterwards from the components as they are,
    // this change included, and announces the removal to the cluster's listeners.
    for (int round = 0; !guard.try_lock(); ++round)
    {
        if (withdrawing.load() > 0)
            return false;
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void LoudspeakerClusterImpl::followSplayChange()
{
    syncNeighborTransforms();
    // Hung from a single point, the cluster's pitch follows its centre of gravity.
    Guard guard(Node::lock);
    const auto current = currentConfig();
    if (current != nullptr && getNumActivePickPoints() == 1)
    {
        current->setType(mechanical::ClusterConfig::byPitch);
        current->refreshConfig();
    }
    // The splay moved the centre of gravity: the cluster rolls back to rest under its pick points.
    rollIfNecessary();
}

bool LoudspeakerClusterImpl::deferDuringLayout(uint64_t tag)
{
    Guard guard(Node::lock);
    // The pass holds the cluster lock throughout, so a set flag seen here is this thread's pass.
    if (layoutPassDepth == 0)
        return false;
    if (tag == hardware::ASPECT_COMPONENT_CHANGED)
        deferredComponentChange = true;
    else
        deferredSplayChange = true;
    return true;
}

void LoudspeakerClusterImpl::handleDeferredLayoutMessages()
{
    bool changed = false;
    bool splayed = false;
    {
        Guard guard(Node::lock);
        changed = std::exchange(deferredComponentChange, false);
        splayed = std::exchange(deferredSplayChange, false);
    }
    if (changed)
        updateInternalState();
    if (splayed)
        followSplayChange();
}

} // namespace velmora::model
