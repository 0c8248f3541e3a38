/*
 * Implements a loudspeaker cluster that keeps its hardware components as ordered children and
 * hands mechanical rules to a swappable configuration object (default, flown or ground). Most
 * aggregate queries (options, pick points, masses, accessories) walk the children in child order
 * and either merge their answers or take the first one. installConfig swaps the shared
 * configuration pointer atomically and keeps a few replaced ones alive, and setConfigurationName
 * builds on it by activating the matching option on each component and re-applying the active
 * assembly, whose option supplies the assembly orientation and offset. Scope guards pause internal
 * updates or safety checks during batches; on exit they run updateInternalState or isItSafe. Copy
 * construction shares the beams and moves component listeners from the source over to the copy.
 */
#include "cluster/model/LoudspeakerClusterImpl.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/mechanical/ClusterConfigDefault.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/mechanical/ClusterConfigGround.h"
#include "cluster/model/ClusterAssemblyFactory.h"
#include "hardware/model/BeamSteerImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/Loudspeaker.h"
#include "options/AssemblyOrientationOption.h"
#include "options/tree/OptionConstants.h"
#include "options/tree/OptionPath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>

namespace velmora::model {

namespace {

using Guard = std::lock_guard<const Lock>;
using hardware::ComponentType;
using hardware::HardwareComponent;
using hardware::HardwareComponentImpl;

// Lower-cases through juce::String. setAssembly uses it to build the assembly option name from the
// configuration name, so "Flown" becomes "flown".
std::string lowerCase(std::string_view text)
{
    return juce::String(std::string(text)).toLowerCase().toStdString();
}

// Yields null when the component does not broadcast changes, and the callers then skip that
// component.
ChangeSelfBroadcaster* broadcasterOf(const std::shared_ptr<HardwareComponent>& component)
{
    return dynamic_cast<ChangeSelfBroadcaster*>(component.get());
}

template <typename T>
std::shared_ptr<T> firstOf(const std::deque<std::shared_ptr<T>>& list)
{
    // An empty list gives nullptr, so each has* accessor below reduces to a null test on its
    // getter.
    return list.empty() ? nullptr : list.front();
}

// The first non-empty answer of the components, in child order.
template <typename Query>
LoudspeakerCluster::OptionPtr firstOption(const std::deque<std::shared_ptr<HardwareComponent>>& components, Query query)
{
    // Stops at the first truthy answer, so components after it are never queried.
    for (const auto& component : components)
        if (auto option = query(component))
            return option;
    return nullptr;
}

} // namespace

std::shared_ptr<LoudspeakerCluster> LoudspeakerCluster::create()
{
    return std::make_shared<LoudspeakerClusterImpl>();
}

// Lifecycle.

LoudspeakerClusterImpl::LoudspeakerClusterImpl()
{
    // The default configuration is installed before anything else runs. mode is then set under the
    // Placement lock, and syncMatrix runs while that lock is still held.
    installConfig(std::make_unique<mechanical::ClusterConfigDefault>(this));
    Guard guard(Placement::lock);
    mode = 1;
    syncMatrix();
}

LoudspeakerClusterImpl::LoudspeakerClusterImpl(const LoudspeakerClusterImpl& other)
    : LoudspeakerCluster(other),
      IChangeListener(),
      ChangeSelfBroadcaster(),
      std::enable_shared_from_this<LoudspeakerClusterImpl>()
{
    // The source's node lock stays held while its fields are read, so the copy reflects one
    // consistent state of the source.
    Guard guard(other.Node::lock);
    bom = other.bom;
    // The weight is an atomic, so it is transferred by load and store instead of being copied.
    weight.store(other.weight.load());
    setCachedBounds(other.getBounds());
    mute = other.mute;
    gain = other.gain;
    delay = other.delay;
    activeEqs = other.activeEqs;
    // The beams are shared, not copied: the copy neither subscribes to them nor lists its own
    // loudspeakers in them.
    beams = other.beams;
    beamEqBasis = other.beamEqBasis;
    // sharedBeams records which beams came from the source. Null beam entries are skipped.
    for (const auto& beam : beams)
        if (beam)
            sharedBeams.insert(beam.get());
    safetyLevel = other.safetyLevel;
    safetyWarnings = other.safetyWarnings;
    {
        // rollBasis is guarded by the Placement lock, which is taken here nested inside the node
        // lock of the source.
        std::lock_guard<const Lock> placementGuard(other.Placement::lock);
        rollBasis = other.rollBasis;
    }
    if (const auto source = other.currentConfig())
    {
        // The cloned configuration is re-pointed with setCluster, so its queries read this cluster
        // instead of the source.
        std::unique_ptr<mechanical::ClusterConfig> copy(source->clone());
        copy->setCluster(this);
        installConfig(std::move(copy));
    }
    // The copied components listen to the copy, not to the source (their own copies took the
    // source's listeners along).
    for (const auto& broadcaster : getDescendants<ChangeSelfBroadcaster>())
    {
        // Only broadcasters that listened to the source are moved over; the others are left
        // untouched. The const_cast is needed because the listener API takes a non-const pointer.
        if (!broadcaster->HasListener(const_cast<LoudspeakerClusterImpl*>(&other)))
            continue;
        broadcaster->RemoveListener(const_cast<LoudspeakerClusterImpl*>(&other));
        broadcaster->AddListener(this, ChangeAspect::DefaultChangeAspect());
    }
    // Every child is recorded in subscribed so the destructor can unsubscribe from it even after
    // it has left the children.
    for (const auto& component : getChildren<HardwareComponent>())
        subscribed.push_back(component);
}

LoudspeakerClusterImpl::~LoudspeakerClusterImpl()
{
    // Components and beams may outlive the cluster: none may notify it once it is gone.
    for (const auto& component : getChildren<HardwareComponent>())
        if (auto* broadcaster = broadcasterOf(component))
            broadcaster->RemoveListener(this);
    for (const auto& weakComponent : subscribed)
        if (const auto component = weakComponent.lock())
            if (auto* broadcaster = broadcasterOf(component))
                broadcaster->RemoveListener(this);
    for (const auto& beam : beams)
        if (beam)
            beam->RemoveListener(this);
    // The configuration is released only after every listener link has been removed; the retired
    // configurations go with the members.
    config = nullptr;
}

LoudspeakerClusterImpl* LoudspeakerClusterImpl::clone(bool pauseSafetyChecks) const
{
    // Returns an owning raw pointer that the caller must delete. With pauseSafetyChecks set,
    // evaluateSafety on the copy returns the copied level and warnings without recomputing them.
    auto* copy = new LoudspeakerClusterImpl(*this);
    copy->safetyChecksPaused = pauseSafetyChecks;
    return copy;
}

uint64_t LoudspeakerClusterImpl::getNumComponents() const
{
    return getChildren<HardwareComponent>().size();
}

void LoudspeakerClusterImpl::notify(uint64_t tag)
{
    // The tag is wrapped as a ChangeAspect, and the cluster itself is the sender of the message.
    ChangeMsg msg{ this, ChangeAspect(tag) };
    NotifyListeners(&msg);
}

void LoudspeakerClusterImpl::withdrawFrom(const ComponentPtr& component)
{
    Guard guard(Node::lock);
    if (auto* broadcaster = broadcasterOf(component))
    {
        // withdrawing is raised only for the duration of the RemoveListener call. Because it is a
        // counter, nested withdrawals stay balanced.
        ++withdrawing;
        broadcaster->RemoveListener(this);
        --withdrawing;
    }
    // Removes the given component from subscribed and also drops any entries that have already
    // expired.
    subscribed.erase(std::remove_if(subscribed.begin(), subscribed.end(),
                                    [&](const std::weak_ptr<HardwareComponent>& entry) {
                                        const auto held = entry.lock();
                                        return !held || held == component;
                                    }),
                     subscribed.end());
}

// Cached physical-object values.

double LoudspeakerClusterImpl::getWeight() const
{
    // An atomic read with no lock.
    return weight.load();
}

math::BBoxT<double> LoudspeakerClusterImpl::getBounds() const
{
    // Cached values use cacheLock, a mutex separate from the node lock, so these reads never wait
    // on the node lock.
    std::lock_guard<std::mutex> guard(cacheLock);
    return bounds;
}

double LoudspeakerClusterImpl::getHeight() const
{
    const auto box = getBounds();
    // Height is the z extent, width the y extent and depth the x extent. For example, a box from
    // (0,-1,0) to (0.5,1,3) gives a height of 3, a width of 2 and a depth of 0.5.
    return box.max.z - box.min.z;
}

double LoudspeakerClusterImpl::getWidth() const
{
    const auto box = getBounds();
    return box.max.y - box.min.y;
}

double LoudspeakerClusterImpl::getDepth() const
{
    const auto box = getBounds();
    return box.max.x - box.min.x;
}

void LoudspeakerClusterImpl::setCachedBounds(const math::BBoxT<double>& box)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    bounds = box;
}

void LoudspeakerClusterImpl::setRollPitch(const math::Matrix4x4T<double>& matrix)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    rollPitch = matrix;
}

math::Matrix4x4T<double> LoudspeakerClusterImpl::getRollPitch() const
{
    std::lock_guard<std::mutex> guard(cacheLock);
    return rollPitch;
}

// Bill of materials, running masses, accessories.

BOM LoudspeakerClusterImpl::getBom() const
{
    Guard guard(Node::lock);
    BOM copy;
    // Only the item list is copied; every other BOM field keeps its default value.
    copy.items = bom.items;
    return copy;
}

double LoudspeakerClusterImpl::getRunningMass(uint64_t index) const
{
    const auto components = getChildren<HardwareComponent>();
    double sum = 0.0;
    // The sum includes the component at index. With weights 10, 20 and 30, index 1 gives 30; an
    // index past the end sums all components.
    for (uint64_t i = 0; i < components.size() && i <= index; ++i)
        sum += components[i]->getWeight();
    return sum;
}

double LoudspeakerClusterImpl::getReverseRunningMass(uint64_t index) const
{
    const auto components = getChildren<HardwareComponent>();
    double sum = 0.0;
    // The sum also includes the component at index. With weights 10, 20 and 30, index 1 gives 50;
    // an index at or past the size gives 0.
    for (uint64_t i = index; i < components.size(); ++i)
        sum += components[i]->getWeight();
    return sum;
}

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getPullbackBar() const
{
    ComponentPtr last;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        const auto type = component->getComponentType();
        // The last match wins, and a quillbox counts as a pullback. getAmpRack, by contrast, takes
        // the first match and also counts a quillbox, so a single quillbox is returned by both.
        if (type == ComponentType::pullback || type == ComponentType::quillbox)
            last = component;
    }
    return last;
}

bool LoudspeakerClusterImpl::hasPullbackBar() const
{
    return getPullbackBar() != nullptr;
}

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getGrid() const
{
    return firstOf(getComponentsBySubtype<HardwareComponent>(ComponentType::topgrid));
}

bool LoudspeakerClusterImpl::hasGrid() const
{
    return getGrid() != nullptr;
}

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getGroundStackWedge() const
{
    return firstOf(getComponentsBySubtype<HardwareComponent>(ComponentType::groundstackwedge));
}

bool LoudspeakerClusterImpl::hasGroundStackWedge() const
{
    return getGroundStackWedge() != nullptr;
}

std::shared_ptr<hardware::CompressionStrap> LoudspeakerClusterImpl::getCompressionStrap() const
{
    return firstOf(getComponentsBySubtype<hardware::CompressionStrap>(ComponentType::compressionstrap));
}

bool LoudspeakerClusterImpl::hasCompressionStrap() const
{
    return getCompressionStrap() != nullptr;
}

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getSlider() const
{
    return firstOf(getComponentsBySubtype<HardwareComponent>(ComponentType::slider));
}

bool LoudspeakerClusterImpl::hasSlider() const
{
    return getSlider() != nullptr;
}

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getAmpRack() const
{
    for (const auto& component : getChildren<HardwareComponent>())
    {
        const auto type = component->getComponentType();
        if (type == ComponentType::amprack || type == ComponentType::quillbox)
            return component;
    }
    return nullptr;
}

bool LoudspeakerClusterImpl::hasAmpRack() const
{
    return getAmpRack() != nullptr;
}

// Centre of gravity and safety.

math::Vector3T<double> LoudspeakerClusterImpl::getClusterCenterOfGravity() const
{
    const uint64_t count = getNumComponents();
    const auto current = currentConfig();
    // Returns the zero vector when there are no components or no configuration. Otherwise it asks
    // for the running centre of gravity up to the last index, count - 1.
    if (count == 0 || current == nullptr)
        return {};
    return current->getRunningCenterOfGravity(count - 1, false);
}

bool LoudspeakerClusterImpl::isItSafe() const
{
    // Level 0 means safe. The call also refreshes the cached level and warnings.
    return evaluateSafety().level == 0;
}

LoudspeakerClusterImpl::SafetyResult LoudspeakerClusterImpl::evaluateSafety() const
{
    Guard guard(Node::lock);
    // The method is const but rewrites safetyLevel and safetyWarnings. While checks are paused, it
    // returns the last stored result unchanged.
    if (!safetyChecksPaused.load())
    {
        safetyWarnings.clear();
        const auto current = currentConfig();
        // A point source, or a cluster with no configuration, reports level 0 with no warnings.
        if (current == nullptr || isPointSource)
        {
            safetyLevel = 0;
        }
        else
        {
            safetyLevel = current->isItSafe();
            for (const auto code : current->getWarnings())
                safetyWarnings.push_back(code);
        }
    }
    return SafetyResult{ safetyLevel, safetyWarnings };
}

// Active pick points.

LoudspeakerCluster::PickPointNames LoudspeakerClusterImpl::getActivePickPointNames() const
{
    Guard guard(Node::lock);
    PickPointNames result;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        std::vector<std::string> names;
        // Duplicate names are dropped within each component, in first-seen order. Components with
        // no active points get no entry in the map.
        for (const auto& point : component->getActivePickPoints())
            if (std::find(names.begin(), names.end(), point.name) == names.end())
                names.push_back(point.name);
        if (!names.empty())
            result[component->Node::getUid()] = std::move(names);
    }
    return result;
}

LoudspeakerCluster::PickPointLists LoudspeakerClusterImpl::getActivePickPoints() const
{
    Guard guard(Node::lock);
    PickPointLists result;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        auto points = component->getActivePickPoints();
        if (points.empty())
            continue;
        const auto transform = component->getTransform();
        // Each point's location is passed through its own component's transform before it is
        // returned.
        for (auto& point : points)
            point.location = transform.transformPoint(point.location);
        result[component->Node::getUid()] = std::move(points);
    }
    return result;
}

uint64_t LoudspeakerClusterImpl::getNumActivePickPoints() const
{
    uint64_t count = 0;
    // Counts every point, including points whose names repeat, unlike getActivePickPointNames.
    for (const auto& [uid, points] : getActivePickPoints())
        count += points.size();
    return count;
}

// Configuration.

mechanical::ClusterConfig* LoudspeakerClusterImpl::getConfigPtr()
{
    // The pointer is read without the lock. installConfig keeps replaced configurations alive for
    // a few swaps, so the object stays valid for a short while.
    return currentConfig().get();
}

mechanical::ConnectionPosition LoudspeakerClusterImpl::buildDirection() const
{
    const auto current = currentConfig();
    return current != nullptr ? current->getBuildDirection() : mechanical::None;
}

bool LoudspeakerClusterImpl::setConfigurationName(std::string_view name)
{
    Guard guard(Node::lock);
    std::unique_ptr<mechanical::ClusterConfig> fresh;
    // Names are matched exactly and case-sensitively. An unknown name returns false and leaves the
    // configuration unchanged.
    if (name == "Flown")
        fresh = std::make_unique<mechanical::ClusterConfigFlown>(this);
    else if (name == "Ground")
        fresh = std::make_unique<mechanical::ClusterConfigGround>(this);
    else if (name == "Default")
        fresh = std::make_unique<mechanical::ClusterConfigDefault>(this);
    else
        return false;
    installConfig(std::move(fresh));

    // The path uses the lower-cased name, so "Ground" selects the "ground" option under the
    // cluster configuration type path. Components without that option keep their current one.
    const juce::String path = data::options::CreatePath(
        { data::options::CLUSTER_CONFIG_OPTION_TYPE_PATH, juce::String(std::string(name)).toLowerCase() });
    for (const auto& component : getChildren<HardwareComponent>())
        if (const auto option = component->getOption(path.toStdString()))
            component->setActiveOption(option);
    // Re-applying the assembly makes its option name, which is the configuration name plus the
    // assembly word, match the new configuration. isItSafe then refreshes the cached safety
    // result.
    setAssembly(activeAssembly);
    isItSafe();
    return true;
}

void LoudspeakerClusterImpl::installConfig(std::unique_ptr<mechanical::ClusterConfig> fresh)
{
    Guard guard(Node::lock);
    // The configuration replaced stays among the last few retired ones: a caller still holding
    // the pointer that getConfigPtr gave (read without the lock) keeps a live object, and the
    // readers inside the cluster hold their own reference while they use one.
    std::shared_ptr<mechanical::ClusterConfig> replaced = std::atomic_exchange(
        &config, std::shared_ptr<mechanical::ClusterConfig>(std::move(fresh)));
    if (replaced)
    {
        retiredConfigs.push_back(std::move(replaced));
        // Once the queue grows past retainedConfigs, the oldest retired configuration is released.
        if (retiredConfigs.size() > retainedConfigs)
            retiredConfigs.pop_front();
    }
}

std::string_view LoudspeakerClusterImpl::getConfigurationName() const
{
    Guard guard(Node::lock);
    const auto current = currentConfig();
    // Returns "Unknown" when no configuration is installed.
    return current != nullptr ? current->name() : std::string_view("Unknown");
}

int64_t LoudspeakerClusterImpl::getMaxSpeakerCount() const
{
    const auto current = currentConfig();
    // Returns -1 when no configuration is installed.
    return current != nullptr ? current->getMaxSpeakerCount() : -1;
}

bool LoudspeakerClusterImpl::getConfigFlownInfo(mechanical::FlownInfo& out) const
{
    Guard guard(Node::lock);
    const auto grids = getComponentsBySubtype<HardwareComponentImpl>(ComponentType::topgrid);
    // Only the first top grid supplies the flown info. With no grid the method returns false and
    // out is left untouched.
    if (grids.empty())
        return false;
    out = grids.front()->getFlownInfo();
    return true;
}

bool LoudspeakerClusterImpl::getGroundStackInfo(mechanical::GroundstackInfo& out) const
{
    Guard guard(Node::lock);
    if (getNumComponents() == 0)
        return false;
    std::shared_ptr<HardwareComponentImpl> chosen;
    const auto wedges = getComponentsBySubtype<HardwareComponentImpl>(ComponentType::groundstackwedge);
    // The first ground-stack wedge is preferred; otherwise the first child is used. On false, out
    // is left untouched.
    if (!wedges.empty())
        chosen = wedges.front();
    else
        chosen = getChildByIndex<HardwareComponentImpl>(0);
    if (!chosen)
        return false;
    out = chosen->getGroundstackInfo();
    return true;
}

// Splay mode.

hardware::SplayMode LoudspeakerClusterImpl::getSplayMode() const
{
    Guard guard(Node::lock);
    return splayMode;
}

bool LoudspeakerClusterImpl::canSetSplayMode(hardware::SplayMode mode) const
{
    // Any component that takes the mode will do: the others keep theirs.
    for (const auto& component : getChildren<HardwareComponent>())
        if (component->canSetSplayMode(mode))
            return true;
    return false;
}

void LoudspeakerClusterImpl::setSplayMode(hardware::SplayMode mode)
{
    Guard guard(Node::lock);
    if (!canSetSplayMode(mode))
        return;
    // Listeners are notified only when the mode actually changes, but the components below are set
    // again in every case.
    if (mode != splayMode)
    {
        splayMode = mode;
        notify(ASPECT_CLUSTER_SPLAY_MODE);
    }
    // Declared after the lock guard, so it is destroyed first. The single updateInternalState it
    // runs on exit therefore happens while the node lock is still held.
    ScopePauseInternalUpdates pause(this);
    for (const auto& component : getChildren<HardwareComponent>())
        if (component->canSetSplayMode(mode))
            component->setSplayMode(mode);
}

// Options.

LoudspeakerCluster::OptionPtr LoudspeakerClusterImpl::getOption(const std::string& path) const
{
    Guard guard(Node::lock);
    // The first component in child order that has the path supplies the answer.
    return firstOption(getChildren<HardwareComponent>(), [&](const auto& component) { return component->getOption(path); });
}

LoudspeakerCluster::OptionPtr LoudspeakerClusterImpl::getOption(const std::string& path, OptionFilter filter,
                                                                bool recursive) const
{
    Guard guard(Node::lock);
    return firstOption(getChildren<HardwareComponent>(),
                       [&](const auto& component) { return component->getOption(path, filter, recursive); });
}

LoudspeakerCluster::OptionPtr LoudspeakerClusterImpl::getOption(const std::string& path, OptionSiblingsFilter filter,
                                                                bool recursive) const
{
    Guard guard(Node::lock);
    return firstOption(getChildren<HardwareComponent>(),
                       [&](const auto& component) { return component->getOption(path, filter, recursive); });
}

namespace {

// Appends the options not yet listed (by object identity), keeping first-seen order.
void appendOnce(std::vector<LoudspeakerCluster::OptionPtr>& result, std::set<const data::options::Option*>& seen,
                const std::vector<LoudspeakerCluster::OptionPtr>& options)
{
    // Options are compared by identity and nulls are skipped. For example, components giving [x,
    // y] and [y, z] produce [x, y, z].
    for (const auto& option : options)
        if (option && seen.insert(option.get()).second)
            result.push_back(option);
}

} // namespace

std::vector<LoudspeakerCluster::OptionPtr> LoudspeakerClusterImpl::getOptions(const std::string& path, OptionFilter filter,
                                                                              bool recursive) const
{
    Guard guard(Node::lock);
    std::vector<OptionPtr> result;
    std::set<const data::options::Option*> seen;
    for (const auto& component : getChildren<HardwareComponent>())
        appendOnce(result, seen, component->getOptions(path, filter, recursive));
    return result;
}

std::vector<LoudspeakerCluster::OptionPtr>
LoudspeakerClusterImpl::getOptions(const std::string& path, OptionSiblingsFilter filter, bool recursive) const
{
    Guard guard(Node::lock);
    std::vector<OptionPtr> result;
    std::set<const data::options::Option*> seen;
    for (const auto& component : getChildren<HardwareComponent>())
        appendOnce(result, seen, component->getOptions(path, filter, recursive));
    return result;
}

std::vector<LoudspeakerCluster::OptionPtr> LoudspeakerClusterImpl::getActiveOptions(const std::string& path) const
{
    std::vector<OptionPtr> result;
    std::set<const data::options::Option*> seen;
    for (const auto& component : getChildren<HardwareComponent>())
        appendOnce(result, seen, component->getActiveOptions(path));
    return result;
}

bool LoudspeakerClusterImpl::setActiveOption(const std::string& path)
{
    Guard guard(Node::lock);
    // The flag is set directly rather than through ScopePauseInternalUpdates, so no
    // updateInternalState runs afterwards.
    internalUpdatesPaused = true;
    bool accepted = false;
    for (const auto& component : getChildren<HardwareComponent>())
        if (const auto option = component->getOption(path))
            accepted = component->setActiveOption(option) || accepted;
    internalUpdatesPaused = false;
    return accepted;
}

// Assemblies.

std::vector<LoudspeakerCluster::OptionPtr> LoudspeakerClusterImpl::getAssemblies(bool validOnly) const
{
    Guard guard(Node::lock);
    const std::string path = data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    // With validOnly, leaves are checked against the active options through the sibling filter;
    // otherwise any leaf option counts. Both searches are recursive.
    if (validOnly)
        return getOptions(path,
                          OptionSiblingsFilter([](const OptionPtr& option, const std::vector<OptionPtr>& active) {
                              return data::options::Option::IsValidLeafOption(option, active);
                          }),
                          true);
    return getOptions(path, OptionFilter([](const OptionPtr& option) { return data::options::Option::IsLeafOption(option); }),
                      true);
}

loudspeaker::ClusterAssembly LoudspeakerClusterImpl::getActiveAssembly() const
{
    Guard guard(Node::lock);
    return activeAssembly;
}

namespace {

std::string assemblyWord(loudspeaker::ClusterAssembly assembly)
{
    switch (assembly)
    {
    case loudspeaker::ClusterAssembly::Row: return "row";
    case loudspeaker::ClusterAssembly::Column: return "column";
    // None, and any other value, maps to "unknown".
    default: return "unknown";
    }
}

} // namespace

std::string LoudspeakerClusterImpl::getActiveAssemblyName() const
{
    Guard guard(Node::lock);
    return assemblyWord(activeAssembly);
}

bool LoudspeakerClusterImpl::canSetAssembly(loudspeaker::ClusterAssembly assembly) const
{
    Guard guard(Node::lock);
    // None is never allowed. An empty cluster accepts any other assembly; otherwise some valid
    // assembly option must parse to the requested one.
    if (assembly == loudspeaker::ClusterAssembly::None)
        return false;
    if (getNumComponents() == 0)
        return true;
    for (const auto& option : getAssemblies(true))
    {
        const auto assemblyOption = std::dynamic_pointer_cast<data::options::AssemblyOrientationOption>(option);
        if (assemblyOption
            && loudspeaker::ClusterAssemblyFactory::ParseClusterAssembly(assemblyOption->getAssemblyConfig()) == assembly)
            return true;
    }
    return false;
}

namespace {

// The offset of an assembly option: its placement offset, with half the cluster's extent added
// when it asks for the ground pivot.
math::Vector3T<double> assemblyOffsetOf(const data::options::AssemblyOrientationOption& option,
                                        const math::Vector3T<double>& pivotOffset)
{
    auto offset = option.getLocationOffset();
    // The pivot offset comes from getAssemblyPivotOffset.
    if (option.getCalculateGroundPivot())
        offset = offset + pivotOffset;
    return offset;
}

bool differs(const math::Vector3T<double>& a, const math::Vector3T<double>& b)
{
    // Each axis has a tolerance of 1e-12. A move smaller than that on all three axes counts as no
    // change.
    return std::abs(a.x - b.x) >= 1e-12 || std::abs(a.y - b.y) >= 1e-12 || std::abs(a.z - b.z) >= 1e-12;
}

} // namespace

bool LoudspeakerClusterImpl::setAssembly(loudspeaker::ClusterAssembly assembly)
{
    Guard guard(Node::lock);
    std::string wanted;
    if (const auto current = currentConfig();
        current != nullptr && assembly != loudspeaker::ClusterAssembly::None)
        wanted = lowerCase(current->name()) + assemblyWord(assembly);
    const std::string typePath = data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    const std::string path = data::options::CreatePath({ data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH,
                                                         juce::String(wanted) })
                                 .toStdString();

    const auto active = getActiveOptions(typePath);
    // If exactly one assembly option is active and findIgnoreCase matches its name against wanted,
    // the method returns true without touching activeAssembly or the offsets.
    if (active.size() == 1 && std::dynamic_pointer_cast<data::options::AssemblyOrientationOption>(active.front())
        && std::findIgnoreCase(wanted, active.front()->getName().toStdString()))
        return true;
    if (!canSetAssembly(assembly))
        return false;
    // activeAssembly is stored before the option is activated, so it stays changed even when the
    // method then returns false.
    activeAssembly = assembly;
    const bool accepted = setActiveOption(path);

    std::shared_ptr<data::options::AssemblyOrientationOption> assemblyOption;
    // The offsets are read from the first component that has the option.
    for (const auto& component : getChildren<HardwareComponent>())
    {
        assemblyOption = std::dynamic_pointer_cast<data::options::AssemblyOrientationOption>(component->getOption(path));
        if (assemblyOption)
            break;
    }
    if (!assemblyOption || !accepted)
        return false;

    const auto offset = assemblyOffsetOf(*assemblyOption, getAssemblyPivotOffset());
    const Orientation rotation = assemblyOption->getRotationOffset();
    if (rotation != assemblyOrientation)
        assemblyOrientation = rotation;
    if (differs(offset, assemblyOffset))
        assemblyOffset = offset;
    // updateInternalState runs unconditionally here, and syncAssemblyOffset then recomputes the
    // values from the option that is now active.
    updateInternalState();
    syncAssemblyOffset();
    return true;
}

Orientation LoudspeakerClusterImpl::getAssemblyOrientation() const
{
    Guard guard(Node::lock);
    return assemblyOrientation;
}

void LoudspeakerClusterImpl::syncAssemblyOffset()
{
    Guard guard(Node::lock);
    const auto active = getActiveOptions(data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString());
    // Acts only when exactly one assembly option is active. A change of rotation alone does not
    // call updateInternalState; only a moved offset does.
    if (active.size() != 1)
        return;
    const auto option = std::dynamic_pointer_cast<data::options::AssemblyOrientationOption>(active.front());
    if (!option)
        return;
    const auto offset = assemblyOffsetOf(*option, getAssemblyPivotOffset());
    const Orientation rotation = option->getRotationOffset();
    if (rotation != assemblyOrientation)
        assemblyOrientation = rotation;
    if (differs(offset, assemblyOffset))
    {
        assemblyOffset = offset;
        updateInternalState();
    }
}

math::Vector3T<double> LoudspeakerClusterImpl::getAssemblyPivotOffset() const
{
    Guard guard(Node::lock);
    const auto box = getBounds();
    // Takes half the width, negated on y, and half the height on z. For example, width 2 and
    // height 3 give (0, -1, 1.5).
    return { 0.0, -(box.max.y - box.min.y) / 2.0, (box.max.z - box.min.z) / 2.0 };
}

bool LoudspeakerClusterImpl::getIsPointSource() const
{
    Guard guard(Node::lock);
    return isPointSource;
}

void LoudspeakerClusterImpl::setIsPointSource(bool pointSource)
{
    Guard guard(Node::lock);
    // Safety is not re-evaluated here; the next call to evaluateSafety takes the new value into
    // account.
    isPointSource = pointSource;
}

// Joint lookup.

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getConnectedComponent(const ComponentPtr& component,
                                                                               mechanical::ConnectionPosition position) const
{
    if (!component)
        return nullptr;
    std::size_t index = 0;
    bool found = false;
    // Finds the index by identity among the Node children. That index is then used in the
    // HardwareComponent list, so the two lists agree when every child is a hardware component.
    for (; index < getChildren<Node>().size(); ++index)
    {
        if (getChildByIndex<Node>(index).get() == dynamic_cast<Node*>(component.get()))
        {
            found = true;
            break;
        }
    }
    if (!found || currentConfig() == nullptr)
        return nullptr;
    const auto direction = buildDirection();
    int64_t selected = 0;
    // The build direction selects the next child and the opposite direction selects the previous
    // one. For example, index 2 gives 3 or 1, and stepping past either end gives null. Any other
    // position throws.
    if (position == direction)
        selected = static_cast<int64_t>(index) + 1;
    else if (position == mechanical::oppositePosition(direction))
        selected = static_cast<int64_t>(index) - 1;
    else
        throw std::runtime_error("Invalid connection position");
    const auto components = getChildren<HardwareComponent>();
    if (selected < 0 || selected >= static_cast<int64_t>(components.size()))
        return nullptr;
    return components[static_cast<std::size_t>(selected)];
}

std::pair<mechanical::Connections, mechanical::Connections>
LoudspeakerClusterImpl::getConnections(const ComponentPtr& a, const ComponentPtr& b, mechanical::ConnectionPosition position,
                                       mechanical::Connection::State acceptedStates, const std::string& connectionId)
{
    using mechanical::Connection;
    using mechanical::Connections;
    if (!a || !b)
        return {};
    // a looks toward b on the side opposite position, and b looks back on position itself.
    const auto opposite = mechanical::oppositePosition(position);
    const Connections aAll = a->getConnections();
    const Connections bAll = b->getConnections();
    const Connections aFacing = aAll.getConnectionsByPosition(opposite, Connection::AnyState);
    const Connections bFacing = bAll.getConnectionsByPosition(position, Connection::AnyState);
    // A connection lies outside when its state has any bit beyond acceptedStates. One such
    // connection on either facing side yields an empty pair.
    const auto outside = [acceptedStates](const Connections& list) {
        return std::any_of(list.connections.begin(), list.connections.end(),
                           [acceptedStates](const Connection& c) { return (c.state & ~acceptedStates) != 0; });
    };
    if (outside(aFacing) || outside(bFacing))
        return {};
    // Keeps only the connections that name the other component and connectionId on the facing
    // sides. Unequal counts on the two sides yield an empty pair.
    Connections aNamed = aAll.getConnectionsByName(b->getName(), connectionId, Connection::AnyState)
                             .getConnectionsByPosition(opposite, Connection::AnyState);
    Connections bNamed = bAll.getConnectionsByName(a->getName(), connectionId, Connection::AnyState)
                             .getConnectionsByPosition(position, Connection::AnyState);
    if (aNamed.connections.size() != bNamed.connections.size())
        return {};
    std::size_t prefix = 0;
    // Keeps the longest leading run in which both sides match acceptedStates. For example, states
    // accepted, accepted, rejected keep 2.
    while (prefix < aNamed.connections.size() && (aNamed.connections[prefix].state & acceptedStates) != 0
           && (bNamed.connections[prefix].state & acceptedStates) != 0)
        ++prefix;
    aNamed.connections.erase(aNamed.connections.begin() + static_cast<std::ptrdiff_t>(prefix), aNamed.connections.end());
    bNamed.connections.erase(bNamed.connections.begin() + static_cast<std::ptrdiff_t>(prefix), bNamed.connections.end());
    return { aNamed, bNamed };
}

// Batch guards.

ScopePauseInternalUpdates::ScopePauseInternalUpdates(LoudspeakerClusterImpl* pausedCluster) : cluster(pausedCluster)
{
    // A null cluster makes both this guard and its end a no-op.
    if (cluster != nullptr)
        cluster->internalUpdatesPaused = true;
}

ScopePauseInternalUpdates::~ScopePauseInternalUpdates()
{
    if (cluster == nullptr)
        return;
    // The flag is a plain bool, not a count: the first guard to end clears it and runs
    // updateInternalState, even if another guard is still open.
    cluster->internalUpdatesPaused = false;
    cluster->updateInternalState();
}

ScopePauseSafetyChecks::ScopePauseSafetyChecks(LoudspeakerClusterImpl* pausedCluster) : cluster(pausedCluster)
{
    if (cluster != nullptr)
        cluster->safetyChecksPaused = true;
}

ScopePauseSafetyChecks::~ScopePauseSafetyChecks()
{
    if (cluster == nullptr)
        return;
    cluster->safetyChecksPaused = false;
    // Ending the pause recomputes and stores the safety level and warnings.
    cluster->isItSafe();
}

} // namespace velmora::model
