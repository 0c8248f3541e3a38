/*
 * Implements the amplifier's side of its links to loudspeakers: the supported models with their
 * configuration records, and the ids of the loudspeakers it feeds. Queries read under the
 * component lock. Linking and unlinking first take the recursive linkMutex() and find the
 * loudspeaker in the clusters. They call its side with notify false so it does not call back. Only
 * then is this side's list changed under the component lock.
 */
#include "hardware/model/AmpImpl.h"

#include "core/EqualIgnoreCase.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/ModelLookup.h"

#include <algorithm>
#include <mutex>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;

AmpImpl::AmpImpl()
{
    supportedLoudspeakers.max_load_factor(1.0f);
}

// Under virtual inheritance the most derived class initialises the virtual bases. Naming each one
// here copies it from other instead of default-constructing it.
AmpImpl::AmpImpl(const AmpImpl& other)
    : Node(other), Placement(other), IPhysicalObject(other), HardwareComponent(other), HardwareComponentImpl(other),
      Amplifier(other)
{
    Guard guard(other.getLock());
    supportedLoudspeakers.max_load_factor(other.supportedLoudspeakers.max_load_factor());
    supportedLoudspeakers = other.supportedLoudspeakers;
    ratedVoltage = other.ratedVoltage;
    ratedPower = other.ratedPower;
    channelCount = other.channelCount;
    connectedLoudspeakers = other.connectedLoudspeakers;
}

AmpImpl::~AmpImpl() = default;

AmpImpl* AmpImpl::clone(bool) const
{
    return new AmpImpl(*this);
}

// guard is declared before the references, so the lock is taken before any field is bound and held
// until the object is destroyed.
AmpImpl::AmpFields::AmpFields(AmpImpl& amp)
    : guard(amp.getLock()), supportedLoudspeakers(amp.supportedLoudspeakers), ratedVoltage(amp.ratedVoltage),
      ratedPower(amp.ratedPower), channelCount(amp.channelCount)
{
}

bool AmpImpl::isLoudspeakerSupported(const std::string& model) const
{
    Guard guard(getLock());
    for (const auto& entry : supportedLoudspeakers)
        if (std::equalIgnoreCase(entry.first, model))
            return true;
    return false;
}

bool AmpImpl::isLoudspeakerConnected(uint64_t loudspeakerId) const
{
    Guard guard(getLock());
    return std::find(connectedLoudspeakers.begin(), connectedLoudspeakers.end(), loudspeakerId) !=
           connectedLoudspeakers.end();
}

std::vector<std::string> AmpImpl::getSupportedLoudspeakerNames() const
{
    Guard guard(getLock());
    std::vector<std::string> names;
    for (const auto& entry : supportedLoudspeakers)
        names.push_back(entry.first);
    return names;
}

AmpConfigMap AmpImpl::getSupportedLoudspeakerConfigs() const
{
    Guard guard(getLock());
    return supportedLoudspeakers;
}

std::shared_ptr<AmpConfig> AmpImpl::getSupportedLoudspeakerConfig(const std::string& model) const
{
    Guard guard(getLock());
    const auto found = supportedLoudspeakers.find(model);
    return found == supportedLoudspeakers.end() ? nullptr : found->second;
}

uint64_t AmpImpl::getChannelCount() const
{
    Guard guard(getLock());
    return channelCount;
}

std::vector<uint64_t> AmpImpl::getConnectedLoudspeakers() const
{
    Guard guard(getLock());
    return connectedLoudspeakers;
}

bool AmpImpl::canConnectToLoudspeaker(const std::string& model) const
{
    Guard guard(getLock());
    // The two calls below take the same component lock again. The limit counts every connected
    // loudspeaker of any model: with loudspeakersPerAmp at 2 and two links held, the answer is
    // false.
    if (!isLoudspeakerSupported(model))
        return false;
    const auto config = getSupportedLoudspeakerConfig(model);
    return config && connectedLoudspeakers.size() < config->loudspeakersPerAmp;
}

bool AmpImpl::setConnectedLoudspeaker(uint64_t loudspeakerId, bool notify)
{
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    const auto speaker = getLoudspeakerFromClusters(loudspeakerId);
    if (!speaker)
        return false;
    const uint64_t self = getUid();
    const bool speakerHoldsThis = speaker->isAmpConnected(self);
    // Relinking a linked pair changes nothing.
    if (notify && speakerHoldsThis && isLoudspeakerConnected(loudspeakerId))
        return true;
    if (!canConnectToLoudspeaker(speaker->getName()))
        return false;
    // With notify false, only this amplifier's list changes.
    if (notify && !speakerHoldsThis) {
        const uint64_t previousId = speaker->getConnectedAmpId();
        // This side commits only after the loudspeaker accepted.
        if (!speaker->setConnectedAmp(self, false))
            return false;
        if (previousId != 0 && previousId != self) {
            if (const auto previous = getAmpFromRacks(previousId)) {
                // With notify false the same id can be appended more than once, so the previous
                // amplifier is unlinked until no copy is left.
                while (previous->isLoudspeakerConnected(loudspeakerId))
                    previous->removeConnectedLoudspeaker(loudspeakerId, false);
            }
        }
    }
    Guard guard(getLock());
    // Without notify, the id is appended even when it is already present.
    if (!(notify && isLoudspeakerConnected(loudspeakerId)))
        connectedLoudspeakers.push_back(loudspeakerId);
    return true;
}

bool AmpImpl::removeConnectedLoudspeaker(uint64_t loudspeakerId, bool notify)
{
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    if (loudspeakerId == 0 || !isLoudspeakerConnected(loudspeakerId))
        return false;
    bool result = true;
    if (notify) {
        const auto speaker = getLoudspeakerFromClusters(loudspeakerId);
        if (!speaker)
            result = false;
        else if (speaker->isAmpConnected(getUid())) // a loudspeaker that holds another keeps it
            result = speaker->removeConnectedAmp(false);
    }
    Guard guard(getLock());
    // With notify, every copy of the id is removed. Without it, only the first copy goes, matching
    // one append.
    if (notify) {
        connectedLoudspeakers.erase(std::remove(connectedLoudspeakers.begin(), connectedLoudspeakers.end(), loudspeakerId),
                                    connectedLoudspeakers.end());
    } else {
        const auto found = std::find(connectedLoudspeakers.begin(), connectedLoudspeakers.end(), loudspeakerId);
        if (found != connectedLoudspeakers.end())
            connectedLoudspeakers.erase(found);
    }
    return result;
}

bool AmpImpl::removeConnectedLoudspeakers(bool notify)
{
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    bool result = true;
    // The loop walks a copy of the list, because each removal edits the original. The check skips
    // ids whose copies an earlier notified removal already erased.
    for (const auto id : getConnectedLoudspeakers())
        if (isLoudspeakerConnected(id))
            result = removeConnectedLoudspeaker(id, notify) && result;
    Guard guard(getLock());
    connectedLoudspeakers.clear();
    return result;
}

} // namespace velmora::hardware
