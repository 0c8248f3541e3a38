/*
 * Keeps a loudspeaker's sound settings and the nodes that carry them. Loudspeaker-scope EQs live
 * in activeEQs; amp-channel-scope EQs are routed to the child AmpChanImpl whose connection name
 * equals the filter's type. Selecting a data set from the shared map builds one child channel per
 * transformer, each holding its own copy of that transformer, and the loudspeaker listens to its
 * channels to pass their EQ messages on. Switching data sets pairs transformers by index and name,
 * so paired channels survive. The amplifier link is kept on both sides under linkMutex, and
 * changes are made under the node lock and, in most methods, announced after it is released.
 */
#include "hardware/model/LoudspeakerImpl.h"

#include "core/ChangeMsg.h"
#include "hardware/model/ActiveFilterList.h"
#include "core/EqualIgnoreCase.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/FilterScope.h"
#include "hardware/model/ModelLookup.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace velmora::hardware {

using acoustics::CepstralBasis;
using acoustics::FilterScope;
using acoustics::UniversalFilter;
using Guard = std::lock_guard<const Lock>;

namespace {

// Upper limit of both coverage angles.
constexpr double pi = 3.141592653589793;

// Example: 4.0 rad is stored as pi and -0.1 as 0.
math::Angle clampCoverage(math::Angle angle)
{
    return math::Angle(std::clamp(static_cast<double>(angle), 0.0, pi));
}

// A channel's transformer matches a data set's transformer by index and name (ignoring case),
// not by object: every channel holds its own copy of the data set's transformer.
bool sameTransformer(const Transformer& a, const Transformer& b)
{
    return a.getIndex() == b.getIndex() && std::equalIgnoreCase(a.getName(), b.getName());
}

// Removes every matching transformer child of the channel, not only the first.
void removeMatchingTransformers(AmpChanImpl& channel, const Transformer& transformer)
{
    for (const auto& held : channel.getChildren<Transformer>())
        if (held && sameTransformer(*held, transformer))
            channel.removeChild(std::static_pointer_cast<Node>(held));
}

// The data set is shared by every instance of the model; a node has one parent and one place in
// the UID index, so each channel takes a copy of the transformer with its drivers (the polar data
// behind the drivers stays shared).
std::shared_ptr<Transformer> channelCopyOf(const Transformer& transformer)
{
    // The new pointer takes ownership of the object clone returns.
    return std::shared_ptr<Transformer>(transformer.clone(false));
}

} // namespace

LoudspeakerImpl::LoudspeakerImpl() = default;

LoudspeakerImpl::LoudspeakerImpl(const LoudspeakerImpl& other)
    : Node(other), Placement(other), IPhysicalObject(other), HardwareComponent(other), HardwareComponentImpl(other),
      Loudspeaker(other)
{
    // Fields are copied under the source's lock. The data-set map pointer and connectedAmp are
    // copied as pointers, so the copy shares the map and names the same amplifier, and the
    // amplifier's own side of the link is not touched.
    Guard guard(other.getLock());
    currentElectroAcousticData = other.currentElectroAcousticData;
    electroAcousticMap = other.electroAcousticMap;
    index = other.index;
    mute = other.mute;
    maxBeamsAllowed = other.maxBeamsAllowed;
    algorithmTypes = other.algorithmTypes;
    shelfEQData = other.shelfEQData;
    activeEQs = other.activeEQs;
    verticalCoverageAngle = other.verticalCoverageAngle;
    horizontalCoverageAngle = other.horizontalCoverageAngle;
    allowControlOfGain = other.allowControlOfGain;
    allowControlOfDelay = other.allowControlOfDelay;
    allowControlOfPolarity = other.allowControlOfPolarity;
    speakerAmpResolution = other.speakerAmpResolution;
    supportedAmps = other.supportedAmps;
    connectedAmp = other.connectedAmp;
    excessPhaseParams = other.excessPhaseParams;
}

LoudspeakerImpl::~LoudspeakerImpl()
{
    // Before this part of the object goes: a channel kept elsewhere (its data set replaced
    // meanwhile, so not found below) must not call OnChangeMsg of a half-destroyed loudspeaker.
    withdrawFromParts();
    // Each channel of the current data set stops being listened to and is removed from the
    // children.
    Guard guard(getLock());
    removeListenerFromElectroAcoustic();
}

LoudspeakerImpl* LoudspeakerImpl::clone(bool) const
{
    // The flag is ignored: every clone is a full copy.
    return new LoudspeakerImpl(*this);
}

// The guard holds the speaker's lock for as long as the object lives, covering access to the
// fields it binds.
LoudspeakerImpl::SpeakerFields::SpeakerFields(LoudspeakerImpl& speaker)
    : guard(speaker.getLock()), maxBeamsAllowed(speaker.maxBeamsAllowed), algorithmTypes(speaker.algorithmTypes),
      shelfEQData(speaker.shelfEQData), speakerAmpResolution(speaker.speakerAmpResolution),
      supportedAmps(speaker.supportedAmps), excessPhaseParams(speaker.excessPhaseParams)
{
}

// ---- filters ----

void LoudspeakerImpl::notifyEQChange()
{
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SPEAKER_EQ) };
    NotifyListeners(&msg);
}

bool LoudspeakerImpl::addFilter(acoustics::FilterDataSet set)
{
    // A set that makeClientFilter cannot turn into a filter gives false. Otherwise it is merged
    // without replacing, and the result says whether its scope was loudspeaker or amp channel.
    auto filter = acoustics::makeClientFilter(std::move(set));
    return filter && setActiveEQs({ filter }, false);
}

std::vector<acoustics::FilterDataCore> LoudspeakerImpl::listFilters()
{
    Guard guard(getLock());
    // Describes the loudspeaker-scope filters only; filters held by channels are not listed.
    return acoustics::describeFilters(activeEQs);
}

// Changes are announced after the loudspeaker's lock is released: the cluster that hears them
// may take its own lock, which comes before the loudspeaker's (see core/Lock.h).

bool LoudspeakerImpl::removeFilter(std::string type)
{
    bool removed = false;
    {
        Guard guard(getLock());
        // Only the loudspeaker's own list is searched; channel filters stay, and one message is
        // sent when anything was erased.
        removed = acoustics::eraseFiltersOfType(activeEQs, type);
    }
    if (removed)
        notifyEQChange();
    return removed;
}

void LoudspeakerImpl::removeAllFilters()
{
    bool hadAny = false;
    {
        Guard guard(getLock());
        hadAny = !activeEQs.empty();
        activeEQs.clear();
    }
    if (hadAny)
        notifyEQChange();
}

bool LoudspeakerImpl::setBasicFilter(double gainDb, double delay)
{
    // Non-finite input is refused before anything changes.
    if (!std::isfinite(gainDb) || !std::isfinite(delay))
        return false;
    auto filter = std::make_shared<UniversalFilter>();
    const double clamped = std::clamp(gainDb, -60.0, 60.0);
    // Gain is converted from dB into the new filter's unit: magnitude 10^(dB/20), power
    // 10^(dB/10), else left in dB. Example: 6 dB is about 1.995 as magnitude and 3.98 as power.
    switch (filter->getUnit()) {
    case acoustics::FilterGainUnit::magnitude:
        filter->setGain(std::pow(10.0, clamped / 20.0));
        break;
    case acoustics::FilterGainUnit::power:
        filter->setGain(std::pow(10.0, clamped / 10.0));
        break;
    default:
        filter->setGain(clamped);
        break;
    }
    filter->setDelay(std::clamp(delay, 0.0, 10.0));
    filter->setScope(FilterScope::Loudspeaker);
    filter->setType("basic");
    // Being of type basic, it replaces any basic filter already active, since setActiveEQs keeps
    // one loudspeaker filter per type.
    return setActiveEQs({ filter }, false);
}

bool LoudspeakerImpl::getBasicFilterValues(double& gainDb, double& delay)
{
    Guard guard(getLock());
    const auto filters = activeEQs;
    // The first basic filter wins; its gain is converted back to dB.
    for (const auto& filter : filters) {
        if (!filter || filter->getType() != "basic")
            continue;
        gainDb = UniversalFilter::gainToDecibel(filter->getGain(), filter->getUnit());
        delay = filter->getDelay();
        return true;
    }
    return false;
}

// ---- plain members ----

uint32_t LoudspeakerImpl::getIndex() const
{
    Guard guard(getLock());
    return index;
}

void LoudspeakerImpl::setIndex(uint32_t value)
{
    Guard guard(getLock());
    index = value;
}

void LoudspeakerImpl::setMute(bool value)
{
    {
        Guard guard(getLock());
        // Setting the same value sends no message.
        if (value == mute)
            return;
        mute = value;
    }
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SPEAKER_MUTE) };
    NotifyListeners(&msg);
}

bool LoudspeakerImpl::getMute() const
{
    Guard guard(getLock());
    return mute;
}

void LoudspeakerImpl::toggleMute()
{
    // The lock is held across the read and the write, so no other change from a thread taking it
    // can fall between them.
    Guard guard(getLock());
    setMute(!getMute());
}

bool LoudspeakerImpl::isBeamSteerable() const
{
    // Steerable when at least one beam is allowed.
    return getMaxBeamsAllowed() != 0;
}

uint32_t LoudspeakerImpl::getMaxBeamsAllowed() const
{
    Guard guard(getLock());
    return maxBeamsAllowed;
}

const std::vector<acoustics::BeamSteer::BeamAlgorithm>& LoudspeakerImpl::getAlgorithmTypes() const
{
    // Returned by reference without the lock.
    return algorithmTypes;
}

double LoudspeakerImpl::getEffectiveEQPowerRatio() const
{
    Guard guard(getLock());
    if (!isFullyLoaded())
        return 0.0;
    // An empty name asks for the current data set.
    const auto data = getElectroAcousticData("").lock();
    return data ? data->effectiveEQPowerRatio : 0.0;
}

void LoudspeakerImpl::setVerticalCoverageAngle(math::Angle angle)
{
    Guard guard(getLock());
    verticalCoverageAngle = clampCoverage(angle);
}

void LoudspeakerImpl::setHorizontalCoverageAngle(math::Angle angle)
{
    Guard guard(getLock());
    horizontalCoverageAngle = clampCoverage(angle);
}

math::Angle LoudspeakerImpl::getVerticalCoverageAngle() const
{
    Guard guard(getLock());
    return verticalCoverageAngle;
}

math::Angle LoudspeakerImpl::getHorizontalCoverageAngle() const
{
    Guard guard(getLock());
    return horizontalCoverageAngle;
}

math::Ray LoudspeakerImpl::getAxialRay() const
{
    return math::Ray({ 0.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0 });
}

void LoudspeakerImpl::setTransducerCount(uint32_t count)
{
    Guard guard(getLock());
    transducerCount = count;
}

uint32_t LoudspeakerImpl::getTransducerCount() const
{
    Guard guard(getLock());
    return transducerCount;
}

// Positions are grouped by each child channel's connection name, so channels sharing a name share
// one list. Each transducer's position is the translation column of the inverse of driverInverse
// times speakerInverse, divided by the matrix's w; a zero w or a zero component gives 0.0.
std::unordered_map<std::string, std::vector<math::Vector3T<double>>> LoudspeakerImpl::getTransducerLocsPerAmpChan() const
{
    std::unordered_map<std::string, std::vector<math::Vector3T<double>>> result;
    result.max_load_factor(1.0f);
    for (const auto& channel : getChildren<AmpChanImpl>()) {
        if (!channel)
            continue;
        const auto key = channel->getConnectionName();
        for (const auto& driver : channel->getDescendants<Transducer>()) {
            if (!driver)
                continue;
            const auto driverInverse = driver->getInverseTransform();
            const auto speakerInverse = getInverseTransform();
            const auto m = (driverInverse * speakerInverse).inverse();
            const double w = m(3, 3);
            const auto component = [w](double value) { return (w == 0.0 || value == 0.0) ? 0.0 : value / w; };
            result[key].push_back({ component(m(0, 3)), component(m(1, 3)), component(m(2, 3)) });
        }
    }
    return result;
}

bool LoudspeakerImpl::isFullyLoaded() const
{
    Guard guard(getLock());
    // The data set is held weakly; once nothing else owns it this is false even though a name was
    // selected.
    return currentElectroAcousticData.lock() != nullptr;
}

void LoudspeakerImpl::setAllowControlOfGain(bool allow)
{
    Guard guard(getLock());
    allowControlOfGain = allow;
}

void LoudspeakerImpl::setAllowControlOfDelay(bool allow)
{
    Guard guard(getLock());
    allowControlOfDelay = allow;
}

void LoudspeakerImpl::setAllowControlOfPolarity(bool allow)
{
    Guard guard(getLock());
    allowControlOfPolarity = allow;
}

bool LoudspeakerImpl::getAllowControlOfGain() const
{
    Guard guard(getLock());
    return allowControlOfGain;
}

bool LoudspeakerImpl::getAllowControlOfDelay() const
{
    Guard guard(getLock());
    return allowControlOfDelay;
}

bool LoudspeakerImpl::getAllowControlOfPolarity() const
{
    Guard guard(getLock());
    return allowControlOfPolarity;
}

std::vector<uint64_t> LoudspeakerImpl::getSpeakerAmpResolution() const
{
    Guard guard(getLock());
    return speakerAmpResolution;
}

ExcessPhaseParams LoudspeakerImpl::getExcessPhaseParams() const
{
    Guard guard(getLock());
    return excessPhaseParams;
}

void LoudspeakerImpl::syncSpm()
{
    OptionPtr chosen;
    {
        Guard guard(getLock());
        // A loudspeaker with fewer than two data sets is left alone.
        if (!electroAcousticMap || electroAcousticMap->size() < 2)
            return;
        const std::string typePath = data::options::SPM_FILE_OPTION_TYPE_PATH.toStdString();
        const auto valid = getOptions(typePath, &data::options::Option::IsValidLeafOption, true);
        if (valid.empty())
            return;
        // Nothing to do when the active option is already one of the valid leaves.
        if (std::find(valid.begin(), valid.end(), getActiveOption(typePath)) != valid.end())
            return;
        // The data-set option type sits above this library; its leaves carry its type word.
        if (valid.front()->getDatatype() != data::options::OPTION_TYPE_SPM_FILE)
            return;
        // The first valid leaf becomes active.
        chosen = valid.front();
    }
    // Applied without this loudspeaker's lock: setActiveOption takes the cluster's lock first.
    setActiveOption(chosen);
}

// ---- amplifier link ----

std::vector<std::string> LoudspeakerImpl::getSupportedAmps() const
{
    Guard guard(getLock());
    return supportedAmps;
}

bool LoudspeakerImpl::isAmpSupported(const std::string& ampModel) const
{
    Guard guard(getLock());
    // Model names compare ignoring case.
    return std::any_of(supportedAmps.begin(), supportedAmps.end(),
                       [&](const std::string& entry) { return std::equalIgnoreCase(entry, ampModel); });
}

uint64_t LoudspeakerImpl::getConnectedAmpId() const
{
    Guard guard(getLock());
    return connectedAmp ? connectedAmp->getUid() : 0;
}

bool LoudspeakerImpl::isAmpConnected(uint64_t ampId) const
{
    Guard guard(getLock());
    return connectedAmp && connectedAmp->getUid() == ampId;
}

bool LoudspeakerImpl::canConnectToAmp(uint64_t ampId) const
{
    // False when no amplifier of that id is found in the racks; otherwise both sides must accept.
    const auto amp = getAmpFromRacks(ampId);
    if (!amp)
        return false;
    // The amplifier is asked without this loudspeaker's lock held (see the class comment).
    return isAmpSupported(amp->getName()) && amp->canConnectToLoudspeaker(getName());
}

bool LoudspeakerImpl::storeAmp(std::shared_ptr<Amplifier> amp)
{
    Guard guard(getLock());
    connectedAmp = std::move(amp);
    // Always true; it sets this side only.
    return true;
}

bool LoudspeakerImpl::setConnectedAmp(uint64_t ampId, bool notify)
{
    // Finds the amplifier, snapshots the current one and checks support both ways. With notify, it
    // then links the amplifier's side first, unlinks the previous amplifier and stores the new one
    // last. Without notify only this side changes and the previous amplifier is not told.
    // linkMutex, a recursive mutex, is held throughout.
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    const auto amp = getAmpFromRacks(ampId);
    if (!amp)
        return false;
    const uint64_t self = getUid();
    std::shared_ptr<Amplifier> previous;
    {
        Guard guard(getLock());
        previous = connectedAmp;
    }
    // Relinking a linked pair changes nothing.
    if (notify && previous == amp && amp->isLoudspeakerConnected(self))
        return true;
    if (!isAmpSupported(amp->getName()) || !amp->canConnectToLoudspeaker(getName()))
        return false;
    if (notify && !amp->isLoudspeakerConnected(self)) {
        // This side commits only after the amplifier accepted.
        if (!amp->setConnectedLoudspeaker(self, false))
            return false;
    }
    if (notify && previous && previous != amp) {
        while (previous->isLoudspeakerConnected(self))
            previous->removeConnectedLoudspeaker(self, false);
    }
    return storeAmp(amp);
}

bool LoudspeakerImpl::removeConnectedAmp(bool notify)
{
    // With no amplifier linked the call succeeds at once. With notify the result is that of the
    // amplifier's first removal; this side is cleared either way.
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    std::shared_ptr<Amplifier> amp;
    {
        Guard guard(getLock());
        amp = connectedAmp;
    }
    if (!amp)
        return true;
    bool result = true;
    if (notify) {
        const uint64_t self = getUid();
        result = amp->removeConnectedLoudspeaker(self, false);
        while (amp->isLoudspeakerConnected(self))
            amp->removeConnectedLoudspeaker(self, false);
    }
    storeAmp(nullptr);
    return result;
}

// ---- change forwarding ----

void LoudspeakerImpl::OnChangeMsg(ChangeMsg* msg)
{
    if (!msg)
        return;
    // An amp-channel EQ message is passed on unchanged, still naming the channel as subject. The
    // mask must equal ASPECT_AMP_EQ exactly, so a message carrying more aspects goes to the base
    // class instead.
    if (msg->aspect.getMask() == ASPECT_AMP_EQ) {
        NotifyListeners(msg);
        return;
    }
    HardwareComponentImpl::OnChangeMsg(msg);
}

// ---- data sets ----

void LoudspeakerImpl::setElectroAcousticMap(std::shared_ptr<DataSetMap> map)
{
    Guard guard(getLock());
    // Replaces the map pointer only; the current data set and its channels stay as they are.
    electroAcousticMap = std::move(map);
}

std::shared_ptr<LoudspeakerImpl::DataSetMap> LoudspeakerImpl::getElectroAcousticMap() const
{
    Guard guard(getLock());
    return electroAcousticMap;
}

bool LoudspeakerImpl::fileElectroAcousticData(std::shared_ptr<acoustics::ElectroAcousticData> data)
{
    if (data == nullptr)
        return false;
    Guard guard(getLock());
    if (electroAcousticMap == nullptr)
        return false;
    const std::string key = data->name;
    // Keyed by the data set's name; an existing name is kept and the result is false. Loudspeakers
    // holding the same map pointer all see the new entry.
    return electroAcousticMap->emplace(key, std::move(data)).second;
}

std::weak_ptr<acoustics::ElectroAcousticData> LoudspeakerImpl::getElectroAcousticData(const std::string& name) const
{
    Guard guard(getLock());
    // An empty name returns the current data set; an unknown name or no map gives an empty
    // pointer.
    if (name.empty())
        return currentElectroAcousticData;
    if (!electroAcousticMap)
        return {};
    const auto found = electroAcousticMap->find(name);
    return found == electroAcousticMap->end() ? std::weak_ptr<acoustics::ElectroAcousticData>()
                                              : std::weak_ptr<acoustics::ElectroAcousticData>(found->second);
}

std::vector<std::shared_ptr<AmpChanImpl>> LoudspeakerImpl::getAmpChannels() const
{
    const auto children = getChildren<AmpChanImpl>();
    return { children.begin(), children.end() };
}

std::shared_ptr<AmpChanImpl> LoudspeakerImpl::channelOfIndex(uint32_t channelIndex) const
{
    // The first channel whose index matches, or nullptr.
    for (const auto& channel : getChildren<AmpChanImpl>())
        if (channel && channel->getChannelIndex() == channelIndex)
            return channel;
    return nullptr;
}

void LoudspeakerImpl::buildChannel(const std::shared_ptr<Transformer>& transformer)
{
    // The channel takes the transformer's name and index and holds its own copy of it; listening
    // starts once the channel is a child.
    auto channel = std::make_shared<AmpChanImpl>(transformer->getName(), transformer->getIndex());
    channel->addChild(channelCopyOf(*transformer));
    addChild(channel);
    channel->AddListener(static_cast<IChangeListener*>(this), ChangeAspect::DefaultChangeAspect());
}

void LoudspeakerImpl::dismantleChannel(const std::shared_ptr<AmpChanImpl>& channel)
{
    // Listening stops before the channel leaves the children.
    channel->RemoveListener(static_cast<IChangeListener*>(this));
    removeChild(std::static_pointer_cast<Node>(channel));
}

bool LoudspeakerImpl::setElectroAcousticData(std::string name)
{
    // An empty name drops every channel and the current data set and returns true. A name with no
    // live entry, or the current one again (compared ignoring case), returns false with nothing
    // changed. A first selection builds a channel per transformer; a switch goes through
    // swapInNewElectroAcousticDataAmpChannels.
    Guard guard(getLock());
    if (name.empty()) {
        removeListenerFromElectroAcoustic();
        currentElectroAcousticData.reset();
        return true;
    }
    if (!electroAcousticMap)
        return false;
    const auto found = electroAcousticMap->find(name);
    if (found == electroAcousticMap->end() || !found->second)
        return false;
    const auto current = currentElectroAcousticData.lock();
    if (current && std::equalIgnoreCase(current->name, name))
        return false;
    const auto next = found->second;
    if (current) {
        swapInNewElectroAcousticDataAmpChannels(next);
    } else {
        for (const auto& transformer : next->transformers)
            if (transformer)
                buildChannel(transformer);
    }
    currentElectroAcousticData = next;
    return true;
}

void LoudspeakerImpl::swapInNewElectroAcousticDataAmpChannels(std::shared_ptr<acoustics::ElectroAcousticData> next)
{
    // Runs in three passes over the old and new transformer lists: paired transformers are swapped
    // inside their channels, unpaired old ones leave, unpaired new ones get channels.
    const auto old = currentElectroAcousticData.lock();
    if (!old || !next)
        return;
    const auto oldTransformers = old->transformers;
    const auto newTransformers = next->transformers;
    const auto pairOf = [](const std::vector<std::shared_ptr<Transformer>>& list, const Transformer& t) {
        for (const auto& candidate : list)
            if (candidate && sameTransformer(*candidate, t))
                return candidate;
        return std::shared_ptr<Transformer>();
    };

    // Paired transformers: the channel keeps its id, EQs, beam EQs and limiter gain; its
    // transformer and its factory presets are swapped for the new data set's.
    for (const auto& t : newTransformers) {
        if (!t)
            continue;
        const auto o = pairOf(oldTransformers, *t);
        if (!o)
            continue;
        const auto channel = channelOfIndex(t->getIndex());
        if (!channel)
            continue;
        // The channel's EQs are read before the swap so the new data set's preset of the same
        // scope, type and preset name can take their place; where it has none, the old filter
        // stays.
        const auto eqs = channel->getActiveEQs();
        removeMatchingTransformers(*channel, *o);
        channel->addChild(channelCopyOf(*t));
        for (const auto& filter : eqs) {
            if (!filter)
                continue;
            auto preset = next->getEQPreset(filter->getScope(), filter->getType(), filter->getPreset());
            if (!preset.empty())
                channel->setActiveEQs(std::move(preset), false);
        }
    }
    // Old transformers without a partner leave; a channel left without a transformer goes too.
    for (const auto& o : oldTransformers) {
        if (!o || pairOf(newTransformers, *o))
            continue;
        const auto channel = channelOfIndex(o->getIndex());
        if (!channel)
            continue;
        removeMatchingTransformers(*channel, *o);
        if (channel->getChildren<Transformer>().empty())
            dismantleChannel(channel);
    }
    // New transformers without a partner get a channel, as on a first selection.
    for (const auto& t : newTransformers)
        if (t && !pairOf(oldTransformers, *t))
            buildChannel(t);
}

void LoudspeakerImpl::removeListenerFromElectroAcoustic(bool)
{
    // Tears down the current data set's channels but leaves currentElectroAcousticData set; the
    // callers shown clear it themselves or are destroying the loudspeaker.
    const auto current = currentElectroAcousticData.lock();
    if (!current)
        return;
    for (const auto& transformer : current->transformers) {
        if (!transformer)
            continue;
        const auto channel = channelOfIndex(transformer->getIndex());
        if (!channel)
            continue;
        channel->RemoveListener(static_cast<IChangeListener*>(this));
        removeMatchingTransformers(*channel, *transformer);
        removeChild(std::static_pointer_cast<Node>(channel));
    }
}

// ---- active EQs ----

bool LoudspeakerImpl::setActiveEQs(std::vector<std::shared_ptr<UniversalFilter>> filters, bool replace)
{
    // replace clears the loudspeaker list here and is passed on to each channel call.
    // Loudspeaker-scope filters are kept one per type: a new type is appended, another filter of a
    // held type replaces it, and the same pointer counts as no change. An amp-channel filter goes
    // to the first channel whose connection name equals its type, ignoring case, and is dropped
    // when none does. Example: holding a basic filter and given a new basic filter plus one of
    // another type makes two changes.
    bool taken = false;
    int changes = 0;
    // Channel-scope filters go to their channels once this loudspeaker's lock is released, in
    // the order given, so that the channel's announcement runs under no lock of the loudspeaker.
    std::vector<std::pair<std::shared_ptr<AmpChanImpl>, std::shared_ptr<UniversalFilter>>> forChannels;
    {
        Guard guard(getLock());
        if (replace)
            activeEQs.clear();
        for (auto& filter : filters) {
            if (!filter)
                continue;
            const auto scope = filter->getScope();
            if (scope == FilterScope::Loudspeaker) {
                taken = true;
                const auto type = filter->getType();
                auto slot = std::find_if(activeEQs.begin(), activeEQs.end(),
                                         [&](const std::shared_ptr<UniversalFilter>& held) {
                                             return held && held->getType() == type;
                                         });
                if (slot == activeEQs.end()) {
                    activeEQs.push_back(filter);
                    ++changes;
                } else if (*slot != filter) {
                    *slot = filter;
                    ++changes;
                }
            } else if (scope == FilterScope::AmpChannel) {
                taken = true;
                const auto type = filter->getType();
                for (const auto& channel : getChildren<AmpChanImpl>()) {
                    if (channel && std::equalIgnoreCase(channel->getConnectionName(), type)) {
                        forChannels.emplace_back(channel, filter);
                        break;
                    }
                }
            }
        }
    }
    // One message per change counted above, so two changes send two.
    for (; changes > 0; --changes)
        notifyEQChange();
    for (auto& [channel, filter] : forChannels)
        channel->setActiveEQs({ std::move(filter) }, replace);
    return taken;
}

void LoudspeakerImpl::removeActiveEQs(std::string scope, std::string type, std::string preset)
{
    // For loudspeaker scope, the first filter matching type and preset, both ignoring case, is
    // removed with one message. For amp-channel scope, type names the channel by connection name
    // and that channel removes the filter. Other scopes do nothing.
    const auto which = acoustics::filterScopeFromString(scope);
    if (which == FilterScope::Loudspeaker) {
        {
            Guard guard(getLock());
            const auto found = std::find_if(activeEQs.begin(), activeEQs.end(),
                                            [&](const std::shared_ptr<UniversalFilter>& f) {
                                                return f && std::equalIgnoreCase(f->getType(), type)
                                                    && std::equalIgnoreCase(f->getPreset(), preset);
                                            });
            if (found == activeEQs.end())
                return;
            activeEQs.erase(found);
        }
        notifyEQChange();
    } else if (which == FilterScope::AmpChannel) {
        for (const auto& channel : getChildren<AmpChanImpl>()) {
            if (channel && std::equalIgnoreCase(channel->getConnectionName(), type)) {
                channel->removeActiveEQ(type, preset);
                return;
            }
        }
    }
}

std::vector<std::shared_ptr<UniversalFilter>> LoudspeakerImpl::getActiveEQs() const
{
    Guard guard(getLock());
    return activeEQs;
}

void LoudspeakerImpl::combineWithActiveEqs(CepstralBasis& basis) const
{
    // The basis is turned into magnitude, keeping its time unit, then multiplied by each
    // loudspeaker-scope filter; channel filters are not applied here.
    CepstralBasis::convert(basis, CepstralBasis::magnitude, basis.getTimeUnit());
    for (const auto& filter : getActiveEQs())
        if (filter)
            CepstralBasis::math(basis, CepstralBasis::Multiply, filter->getFilter());
}

CepstralBasis LoudspeakerImpl::getBeamEQ(uint64_t beam, uint64_t channelIndex) const
{
    Guard guard(getLock());
    static const CepstralBasis cbNone(CepstralBasis::decibel, CepstralBasis::delay, 0.0, 0.0);
    // A channel index above the 32-bit range, or one with no channel, gives the fixed cbNone
    // basis.
    if (channelIndex > UINT32_MAX)
        return cbNone;
    const auto channel = channelOfIndex(static_cast<uint32_t>(channelIndex));
    return channel ? channel->getBeamEQ(beam, channelIndex) : cbNone;
}

} // namespace velmora::hardware
