/*
 * Stores what a cluster reads and writes for one beam: loudspeaker pointers, transducers, level,
 * band shape and steering source. Each accessor holds the beam's lock for the whole read or write,
 * and getters hand back copies, so callers never keep the lock while using the data. The cluster
 * fills these values, calls refresh once the beam is configured, and notifySteeringChanged
 * broadcasts a steering tag to listeners.
 */
#include "hardware/model/BeamSteerImpl.h"

#include <mutex>

namespace velmora::acoustics {

namespace {
using Guard = std::lock_guard<const Lock>;
}

BeamSteerImpl::~BeamSteerImpl() = default;

BeamSteerImpl::LoudspeakerList BeamSteerImpl::getLoudspeakers() const
{
    Guard guard(lock);
    // A copy of the pointer list, so a caller can walk it without the lock; the loudspeakers
    // themselves are not owned here.
    return loudspeakers;
}

void BeamSteerImpl::clearLoudspeakers()
{
    Guard guard(lock);
    loudspeakers.clear();
}

void BeamSteerImpl::addLoudspeaker(hardware::LoudspeakerImpl* loudspeaker)
{
    Guard guard(lock);
    // No duplicate check: the same loudspeaker added twice appears twice.
    loudspeakers.push_back(loudspeaker);
}

void BeamSteerImpl::setLoudspeakerCount(uint32_t count)
{
    Guard guard(lock);
    // Kept separately from the list; nothing here ties it to loudspeakers.size().
    loudspeakerCount = count;
}

uint32_t BeamSteerImpl::getLoudspeakerCount() const
{
    Guard guard(lock);
    return loudspeakerCount;
}

void BeamSteerImpl::refresh()
{
    Guard guard(lock);
    // Counts calls only; getRefreshCount reports how many times the beam has been configured.
    ++refreshCount;
}

uint64_t BeamSteerImpl::getRefreshCount() const
{
    Guard guard(lock);
    return refreshCount;
}

std::shared_ptr<BeamSteeringSource> BeamSteerImpl::getSteeringSource() const
{
    Guard guard(lock);
    return steeringSource;
}

void BeamSteerImpl::setSteeringSource(std::shared_ptr<BeamSteeringSource> source)
{
    Guard guard(lock);
    steeringSource = std::move(source);
}

std::vector<BeamTransducerInfo> BeamSteerImpl::getTransducers() const
{
    Guard guard(lock);
    return transducers;
}

void BeamSteerImpl::setTransducers(std::vector<BeamTransducerInfo> list)
{
    Guard guard(lock);
    transducers = std::move(list);
}

double BeamSteerImpl::getLevel() const
{
    Guard guard(lock);
    return level;
}

void BeamSteerImpl::setLevel(double levelDb)
{
    Guard guard(lock);
    level = levelDb;
}

BeamSteerImpl::BandShape BeamSteerImpl::getBandShape() const
{
    Guard guard(lock);
    return bandShape;
}

void BeamSteerImpl::setBandShape(BandShape shape)
{
    Guard guard(lock);
    bandShape = std::move(shape);
}

void BeamSteerImpl::notifySteeringChanged(uint64_t tag)
{
    // Sent without taking the beam's lock, and any tag is passed on, not only the three steering
    // ones.
    ChangeMsg msg{ this, ChangeAspect(tag) };
    NotifyListeners(&msg);
}

void BeamSteerImpl::OnChangeMsg(ChangeMsg*) {}

} // namespace velmora::acoustics
