#pragma once

#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/FieldPoint.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "core/ChangeAspect.h"
#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "core/math/BBoxT.h"
#include "hardware/model/mechanical/Connections.h"
#include "hardware/model/mechanical/FlownInfo.h"
#include "hardware/model/mechanical/GroundstackInfo.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora::acoustics {
class ArrivalRows;
class UniversalFilter;
class BeamSteerImpl;
}

namespace velmora::hardware {
class AmpChanImpl;
class LoudspeakerImpl;
class Transducer;
} // namespace velmora::hardware

namespace velmora::model {

// The tags a cluster sends to its listeners (the component tags it passes on are those of the
// hardware model).
constexpr uint64_t ASPECT_CLUSTER_COMPONENT_ADDED = changeTag("lsc");
constexpr uint64_t ASPECT_CLUSTER_COMPONENT_REMOVED = changeTag("lsd");
constexpr uint64_t ASPECT_CLUSTER_BEAM_REMOVED = changeTag("lsf");
constexpr uint64_t ASPECT_CLUSTER_MUTE = changeTag("lsg");
constexpr uint64_t ASPECT_CLUSTER_GAIN = changeTag("lsh");
constexpr uint64_t ASPECT_CLUSTER_DELAY = changeTag("lsi");
constexpr uint64_t ASPECT_CLUSTER_PLACEMENT = changeTag("lsj");
constexpr uint64_t ASPECT_CLUSTER_BEAM_EQ = changeTag("lsk");
constexpr uint64_t ASPECT_CLUSTER_STATE = changeTag("lsl");
constexpr uint64_t ASPECT_CLUSTER_EQ = changeTag("lsm");
constexpr uint64_t ASPECT_CLUSTER_SPLAY_MODE = changeTag("lsn");

// The cluster implementation, the only cluster class the engine accepts. Its changes reach its
// listeners (the engine among them) through its own broadcaster; it listens to its components.
//
// Locks. The cluster lock is its node's recursive lock: operations that read or change the
// cluster's own members hold it throughout; those that only walk the components take it inside
// each child query. The cached physical-object values (weight, bounds), the roll-and-pitch matrix
// and the two pause flags are read without the cluster lock: they are atomics or sit behind a
// leaf lock of their own that is never held while anything else is taken. A removed loudspeaker
// is unlinked from its amplifier under the cluster lock (cluster lock, then the link mutex); no
// link change takes a cluster lock.
//
// Listeners. The cluster subscribes to every component it takes in and withdraws from every
// component that leaves it and, when destroyed, from all it still holds, so a component kept
// elsewhere never notifies a destroyed cluster.
class LoudspeakerClusterImpl : public LoudspeakerCluster,
                               public IChangeListener,
                               public ChangeSelfBroadcaster,
                               public std::enable_shared_from_this<LoudspeakerClusterImpl>
{
public:
    LoudspeakerClusterImpl();
    // A copy with new component objects, listening to them; see clone.
    LoudspeakerClusterImpl(const LoudspeakerClusterImpl& other);
    LoudspeakerClusterImpl& operator=(const LoudspeakerClusterImpl&) = delete;
    ~LoudspeakerClusterImpl() override;

    void onPlacementChange() override;

    // A copy (new UID, cloned components, cloned configuration) with safety checks paused as
    // asked. It starts with no listeners: it notifies only whoever subscribes to it later.
    LoudspeakerClusterImpl* clone(bool pauseSafetyChecks) const override;
    uint64_t getNumComponents() const override;

    bool canAddComponent(ComponentPtr component) const override;
    bool canAddComponent(ComponentPtr component, std::optional<std::string> connectionOption) const override;
    bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                         bool insert) const override;
    bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                         std::optional<std::string> connectionOption, std::optional<std::string> tailConnectionOption,
                         bool insert) const override;
    bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                         std::optional<std::string> connectionOption, std::optional<std::string> tailConnectionOption,
                         std::string connectionId, bool insert) const override;
    bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                         std::optional<std::string> connectionOption, bool insert) const override;
    bool addComponent(ComponentPtr component) override;
    bool addComponent(ComponentPtr component, std::optional<std::string> connectionOption) override;
    bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                      bool insert) override;
    bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                      std::optional<std::string> connectionOption, std::optional<std::string> tailConnectionOption,
                      bool insert) override;
    bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                      std::optional<std::string> connectionOption, std::optional<std::string> tailConnectionOption,
                      std::string connectionId, bool insert) override;
    bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                      std::optional<std::string> connectionOption, bool insert) override;

    bool canChangeComponentConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position,
                                            std::string& name) override;
    bool SetActiveComponentConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position,
                                            std::string name) override;
    // The next (build side) or previous (other side) module; throws std::runtime_error
    // "Invalid connection position" for any other side.
    ComponentPtr getConnectedComponent(const ComponentPtr& component,
                                       mechanical::ConnectionPosition position) const override;
    bool clearComponentActiveConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position) override;

    bool canRemoveComponent(uint64_t uid) override;
    bool canRemoveComponent(ComponentPtr component) override;
    bool canRemoveComponentByIndex(uint64_t index) override;
    bool canRemoveComponent(uint64_t uid, const ReconnectionOptions& options,
                            mechanical::ConnectionPosition position) const override;
    bool canRemoveComponent(ComponentPtr component, const ReconnectionOptions& options,
                            mechanical::ConnectionPosition position) const override;
    bool canRemoveComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                   mechanical::ConnectionPosition position) const override;
    bool removeComponent(uint64_t uid) override;
    bool removeComponent(ComponentPtr component) override;
    bool removeComponentByIndex(uint64_t index) override;
    bool removeComponent(uint64_t uid, const ReconnectionOptions& options, mechanical::ConnectionPosition position) override;
    bool removeComponent(ComponentPtr component, const ReconnectionOptions& options,
                         mechanical::ConnectionPosition position) override;
    bool removeComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                mechanical::ConnectionPosition position) override;
    void removeAllComponents() override;
    uint64_t numHWCsBeforeLoudspeaker() override;

    // ---- Acoustic controls and arrivals (LoudspeakerClusterAcoustics.cpp) ----------------
    // Gain, delay, mute and the cluster EQs act on every loudspeaker of the cluster and reach the
    // sound through getArrivals; each is guarded by the cluster lock.
    void setMute(bool mute) override;
    bool getMute() const override;
    // Only finite descriptions of cluster scope make a filter (setActiveEQs).
    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    bool removeFilter(std::string name) override;
    void removeAllFilters() override;
    // Clamped below at -60 dB; a value that is not finite, or whose factor is not (above about
    // 6165 dB), changes nothing and answers the gain kept.
    double setGain(double gainDb) override;
    double getGain() const override;
    // dB of gain left before the first amp channel of the cluster runs out, less the gain.
    double getHeadroom() const override;
    // Clamped to 0 ... 10000 ms; a value that is not finite changes nothing and answers the
    // delay kept.
    double setDelay(double delayMs) override;
    double getDelay() const override;
    // Cluster-scope filters replace the active EQ of the same type name (letter case counts) or
    // are appended; true when one was applied. The flag never empties the list.
    bool setActiveEQs(std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters, bool replace);
    // The active cluster EQs in activation order, copied under the cluster lock.
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getActiveEQs() const;
    // Erases the first active EQ whose type and preset name equal the given ones ignoring letter
    // case and notifies ASPECT_CLUSTER_EQ; false (no message) when none matched.
    bool removeActiveEQ(const std::string& type, const std::string& name);
    // Converts response to magnitude units and multiplies the cluster EQs into it.
    void combineWithActiveEqs(acoustics::CepstralBasis& response) const;

    using ArrivalList = std::vector<std::shared_ptr<acoustics::Arrival>>;
    using ArrivalSlots = std::vector<std::shared_ptr<ArrivalList>>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    static constexpr uint64_t allPoints = UINT64_MAX;
    // The arrivals of every transducer of every unmuted loudspeaker at the points first ...
    // first + count - 1 (only those that exist; allPoints: to the end): one slot per point, null
    // until the point's first arrival; a point with a coordinate that is not finite gets none. A
    // null or set cancel flag skips every transducer reached after it. Runs on calculation
    // threads and holds each lock for one read only.
    ArrivalSlots getArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                             uint64_t first = 0, uint64_t count = allPoints) const;
    // The arrivals at one point; an empty list when it receives none.
    std::shared_ptr<ArrivalList> getArrivals(simulation::FieldPoint point, CancelFlag cancel) const;
    // The arrivals getArrivals(points, cancel, first, count) gives, in the same order, as rows of
    // `rows` (row point i for point first + i) with the figures their Arrival objects would
    // compute, without making the objects. A point whose entry of `visible` is 0 gets none (an
    // empty `visible` leaves every point in). A response that is not of 28 bands makes no row.
    void getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel, uint64_t first,
                        uint64_t count, const std::vector<char>& visible, acoustics::ArrivalRows& rows) const;
    // Where the arrival computation puts each arrival (LoudspeakerClusterAcoustics.cpp).
    struct ArrivalSink;

    bool isBeamSteerable() const override;
    bool addBeam(std::shared_ptr<acoustics::BeamSteer> beam) override;
    bool replaceBeam(std::shared_ptr<acoustics::BeamSteer> beam, unsigned long index) override;
    void removeBeam(std::shared_ptr<acoustics::BeamSteer> beam) override;
    void removeBeam(unsigned long index) override;
    void removeAllBeams() override;
    std::shared_ptr<acoustics::BeamSteer> getBeam(unsigned long index) const override;
    unsigned long getNumBeams() const override;
    uint32_t getMaxBeamsAllowed() const override;

    // Transducers of the unmuted loudspeakers; 0 for a muted cluster.
    uint64_t getNumArrivals() const override;
    // Mean band delay (s) over the excess-phase bands of the named transducer of the loudspeaker
    // aimed closest at location; 0 without a loudspeaker, bands or a finite location. Throws
    // std::out_of_range("Invalid index for sum") when the start band lies past the bands.
    double getPropagationDelay(math::Vector3T<double> location) const override;
    // The beam algorithms every loudspeaker offers, ascending.
    std::vector<acoustics::BeamSteer::BeamAlgorithm> getAlgorithmTypes() const override;
    // ---- end of acoustic controls and arrivals ------------------------------------------

    BOM getBom() const override;
    double getRunningMass(uint64_t index) const override;
    double getReverseRunningMass(uint64_t index) const override;
    ComponentPtr getPullbackBar() const override;
    bool hasPullbackBar() const override;
    ComponentPtr getGrid() const override;
    bool hasGrid() const override;
    ComponentPtr getGroundStackWedge() const override;
    bool hasGroundStackWedge() const override;
    std::shared_ptr<hardware::CompressionStrap> getCompressionStrap() const override;
    bool hasCompressionStrap() const override;
    ComponentPtr getSlider() const override;
    bool hasSlider() const override;
    ComponentPtr getAmpRack() const override;
    bool hasAmpRack() const override;

    math::Vector3T<double> getClusterCenterOfGravity() const override;
    bool isItSafe() const override;
    double getTotalAngle() const override;
    double getMaxTotalAngle() const override;
    double getMinTotalAngle() const override;
    double getBottomAngle() const override;
    double getTopAngle() const override;

    mechanical::ClusterConfig* getConfigPtr() override;
    bool setConfigurationName(std::string_view name) override;
    std::string_view getConfigurationName() const override;
    bool updateConfig(uint64_t action, std::optional<math::Angle> pitch, PickPointNames pickPoints) override;

    void syncClusterPivotpoint() override;
    void rollIfNecessary() override;
    math::Matrix4x4T<double> getRollPitch() const override;
    void syncNeighborTransforms() override;
    std::vector<math::Matrix4x4T<double>> pullActiveConnectionOffsets() const override;

    PickPointNames getActivePickPointNames() const override;
    PickPointLists getActivePickPoints() const override;
    void clearActivePickPoints() override;
    bool setPickPointsActive(const PickPointMaps& points, bool clearFirst) override;
    bool setPickPointsActive(const PickPointNames& names, bool clearFirst) override;
    PickPointMaps getPickPoints(bool includeMasked) const override;
    mechanical::ForcePoint getPickPoint(uint64_t uid, std::string name, bool& found, bool* masked) const override;
    uint64_t getNumTotalPickPoints(bool includeMasked) const override;
    uint64_t getNumActivePickPoints() const override;
    PickPointNames getDefaultPickPoints() const override;
    bool setActivePickPoints(PickPointNames& names) override;
    PickPointNames getAvailablePickPoints(bool includeMasked) const override;
    bool getPickPointActiveState(uint64_t uid, std::string name, bool* available) const override;

    int64_t getMaxSpeakerCount() const override;
    hardware::SplayMode getSplayMode() const override;
    bool canSetSplayMode(hardware::SplayMode mode) const override;
    void setSplayMode(hardware::SplayMode mode) override;

    OptionPtr getOption(const std::string& path) const override;
    OptionPtr getOption(const std::string& path, OptionFilter filter, bool recursive) const override;
    OptionPtr getOption(const std::string& path, OptionSiblingsFilter filter, bool recursive) const override;
    std::vector<OptionPtr> getOptions(const std::string& path, OptionFilter filter, bool recursive) const override;
    std::vector<OptionPtr> getOptions(const std::string& path, OptionSiblingsFilter filter, bool recursive) const override;
    std::vector<OptionPtr> getActiveOptions(const std::string& path) const override;
    bool setActiveOption(const std::string& path) override;

    std::vector<OptionPtr> getAssemblies(bool validOnly) const override;
    loudspeaker::ClusterAssembly getActiveAssembly() const override;
    std::string getActiveAssemblyName() const override;
    bool canSetAssembly(loudspeaker::ClusterAssembly assembly) const override;
    bool setAssembly(loudspeaker::ClusterAssembly assembly) override;
    Orientation getAssemblyOrientation() const override;
    void syncAssemblyOffset() override;
    math::Vector3T<double> getAssemblyPivotOffset() const override;
    bool getIsPointSource() const override;
    void setIsPointSource(bool pointSource) override;

    // The cached physical-object values: no lock of the cluster is taken.
    double getWeight() const override;
    math::BBoxT<double> getBounds() const override;
    double getHeight() const override;
    double getWidth() const override;
    double getDepth() const override;

    void OnChangeMsg(ChangeMsg* msg) override;

    // The full rebuild: bill of materials, weight, bounds, joints, offsets, layout, loudspeaker
    // numbering, flown pick-point re-check, roll, beams, safety. Nothing while paused.
    void updateInternalState();

    // The level and warnings of one safety evaluation, read together (the safety command).
    struct SafetyResult
    {
        int32_t level = 0;
        std::vector<uint64_t> warnings;
    };
    SafetyResult evaluateSafety() const;

    // The beam level: in every band the one factor that the beam arrivals carry.
    acoustics::CepstralBasis beamEqBasisCopy() const;

    // The joint between a and b when a attaches at b's position: a's facing connections, then
    // b's, pairwise; empty lists when none fit.
    static std::pair<mechanical::Connections, mechanical::Connections>
    getConnections(const ComponentPtr& a, const ComponentPtr& b, mechanical::ConnectionPosition position,
                   mechanical::Connection::State acceptedStates, const std::string& connectionId);

    // The full-form admissibility test of this cluster; false for a null cluster.
    static bool canAddStatic(const LoudspeakerClusterImpl* cluster, ComponentPtr component, ComponentPtr neighbour,
                             mechanical::ConnectionPosition position, std::optional<std::string> connectionOption,
                             std::optional<std::string> tailConnectionOption, std::string connectionId, bool insert);

    // The last component of the stack, empty for an empty stack.
    ComponentPtr getDefaultAddToComponent() const;

    // Rigging limits of the grid / the ground-stack component; false (out unchanged) without one.
    bool getConfigFlownInfo(mechanical::FlownInfo& out) const;
    bool getGroundStackInfo(mechanical::GroundstackInfo& out) const override;

private:
    friend class ScopePauseInternalUpdates;

    // The current configuration; never null between construction and destruction.
    std::shared_ptr<mechanical::ClusterConfig> currentConfig() const { return std::atomic_load(&config); }
    // Makes fresh the current configuration and retires the one it replaces (see retiredConfigs).
    void installConfig(std::unique_ptr<mechanical::ClusterConfig> fresh);

    // Beams: lists the cluster's loudspeakers in the beam; the same for every beam this cluster
    // owns; the per-beam EQs of the amp channels and the beam level, then 'lsk'.
    void updateBeam(const std::shared_ptr<acoustics::BeamSteerImpl>& beam);
    void updateOwnBeams();
    void recomputeBeamEQs();
    // Under the cluster lock.
    double beamLevel() const;
    // The change hub's answer to a splay change: the transforms follow; a cluster hung from one
    // pick point re-levels; a flown cluster rolls back to rest.
    void followSplayChange();
    // Everything a configuration request may change that a client can read, directly or through
    // later requests: the placement's orientation and pivot, the kept roll, each component's
    // active pick points and connection options, the configuration's update type and the safety
    // last found. A refused request puts it back (LoudspeakerClusterRigging.cpp). Under the
    // cluster lock.
    struct RiggingState;
    RiggingState keepRiggingState(const mechanical::ClusterConfig& current) const;
    void restoreRiggingState(mechanical::ClusterConfig& current, const RiggingState& state);
    // True when the message came from this cluster's own layout pass and was put off until it
    // ends.
    bool deferDuringLayout(uint64_t tag);
    void handleDeferredLayoutMessages();
    // Angles: the total angle of a private copy with every splay at its largest or smallest; the
    // bottom or top edge of the last or first loudspeaker.
    double totalAngleWithSplaysAt(bool largest) const;
    double edgeAngle(bool bottom) const;
    friend class ScopePauseSafetyChecks;

    mechanical::ConnectionPosition buildDirection() const;
    void notify(uint64_t tag);
    // Runs the removal check on the given reconnection side and options (already derived and
    // mirrored by the caller where needed).
    bool checkRemoval(const ComponentPtr& component, ReconnectionOptions options,
                      mechanical::ConnectionPosition position) const;
    // Clears the options of the owner's connections of the kind (and of those clearOnly selects)
    // and activates on each connection of the kind the given name, its cardioid choice or its
    // default.
    void chooseAndActivate(const ComponentPtr& owner, const std::function<bool(const mechanical::Connection&)>& kind,
                           const std::function<bool(const mechanical::Connection&)>& clearOnly,
                           const std::optional<std::string>& given);
    // The connection options of the joint that component forms at position of neighbour: its own
    // side always, the neighbour's when head names an option or the connection has a default.
    void configureHeadJoint(const ComponentPtr& component, const ComponentPtr& neighbour,
                            mechanical::ConnectionPosition position, const std::optional<std::string>& head);
    // After a removal: the joints that join the removed component's former neighbours (joined, by
    // the side they were on) to the one at side, configured as an addition configures them.
    void closeGap(const std::vector<std::pair<mechanical::ConnectionPosition, ComponentPtr>>& joined,
                  mechanical::ConnectionPosition side, const ReconnectionOptions& options);
    // The connection options of the joints a new component forms with its neighbour and follower.
    void configureJoints(const ComponentPtr& component, const ComponentPtr& neighbour, const ComponentPtr& follower,
                         mechanical::ConnectionPosition position, mechanical::ConnectionPosition opposite,
                         const std::optional<std::string>& head, const std::optional<std::string>& tail);
    void setCachedBounds(const math::BBoxT<double>& box);
    void setRollPitch(const math::Matrix4x4T<double>& matrix);
    // Stops listening to component (and to nothing else), under the cluster lock; returns once no
    // message of the component is being handled here on another thread.
    void withdrawFrom(const ComponentPtr& component);
    // Takes the cluster lock for a component's message, or answers false (lock not taken) when
    // this cluster is withdrawing from a component meanwhile (see the .cpp).
    bool lockUnlessWithdrawing(std::unique_lock<const Lock>& guard);

    // Arrivals (LoudspeakerClusterAcoustics.cpp).
    struct ArrivalContext;
    uint64_t collectArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel, uint64_t first,
                             uint64_t count, ArrivalSink& sink) const;
    void collectTransducerArrivals(const ArrivalContext& context, const hardware::LoudspeakerImpl& speaker,
                                   const std::shared_ptr<hardware::Loudspeaker>& source,
                                   const hardware::AmpChanImpl& channel, const hardware::Transducer& transducer,
                                   ArrivalSink& sink) const;
    double gainFactor() const;
    double delaySeconds() const;
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> activeEqsCopy() const;

    // Members in the order of their meaning: composition caches, acoustic controls, beams,
    // configuration and safety, layout, assembly.
    BOM bom;
    std::atomic<double> weight{ 0.0 };
    math::BBoxT<double> bounds; // behind cacheLock

    // --- Acoustic state (gain, delay, mute, filters and EQs) ---------------------------------
    bool mute = false;
    double gain = 1.0;        // linear factor
    int32_t gainUnit = 0;     // magnitude
    double delay = 0.0;
    int32_t delayUnit = 0;    // seconds
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> activeEqs;
    // --- end of acoustic state ---------------------------------------------------------------

    // --- Rigging and beam state (beams, beam EQ) ---------------------------------------------
    // The beams in order (a beam's position is its index in the amp channels' beam EQ stores),
    // and the beam level: every band the one factor that keeps the summed beams within the
    // headroom.
    std::vector<std::shared_ptr<acoustics::BeamSteerImpl>> beams;
    acoustics::CepstralBasis beamEqBasis{ acoustics::CepstralBasis::magnitude, 1.0 };
    // Beams a copy shares with the cluster it was copied from: the copy neither lists its own
    // loudspeakers in them nor empties them (their loudspeakers are the source's).
    std::unordered_set<const acoustics::BeamSteerImpl*> sharedBeams;
    // Under the cluster lock: a layout pass is running on the thread holding it, and the
    // component messages its own steps caused (a splay reset), handled once it is over.
    int layoutPassDepth = 0;
    bool deferredComponentChange = false;
    bool deferredSplayChange = false;
    // --- end of rigging and beam state -------------------------------------------------------

    // The current rigging configuration: replaced only under the cluster lock, read without it
    // by getConfigPtr, the centre of gravity, the joint lookup and getMaxSpeakerCount.
    // Accessed only through std::atomic_load / std::atomic_exchange; a reader holds its own
    // reference for as long as it uses the configuration.
    std::shared_ptr<mechanical::ClusterConfig> config;
    // The configurations replaced most recently, oldest first (under the cluster lock): a caller
    // may still hold the plain pointer getConfigPtr gave before a change. Bounded, so a client
    // that switches configurations all day does not make the cluster grow.
    static constexpr std::size_t retainedConfigs = 8;
    std::deque<std::shared_ptr<mechanical::ClusterConfig>> retiredConfigs;
    mutable int32_t safetyLevel = 0; // written by the const safety evaluation
    mutable std::vector<uint64_t> safetyWarnings;
    std::atomic<bool> internalUpdatesPaused{ false };
    // Set while withdrawFrom waits in RemoveListener (under the cluster lock).
    std::atomic<int> withdrawing{ 0 };
    std::atomic<bool> safetyChecksPaused{ false };
    hardware::SplayMode splayMode = static_cast<hardware::SplayMode>(0);
    math::Matrix4x4T<double> rollPitch; // behind cacheLock
    // The hang that last set the roll, kept so that a stack that later hangs from points that do
    // not fix its roll (a lateral pair) keeps the roll that hang gives the stack as it is now, as
    // if the stack had been built so and hung again. Behind the placement lock.
    struct RollBasis
    {
        // One anchor, or the two rows' centres; stack frame.
        std::vector<math::Vector3T<double>> anchors;
        // The pitch at which the line through two anchors was hung.
        double pitch = 0.0;
        // The roll last solved from it: a roll that differs was set by someone else, and ends it.
        double roll = 0.0;
    };
    std::optional<RollBasis> rollBasis;
    loudspeaker::ClusterAssembly activeAssembly = loudspeaker::ClusterAssembly::Row;
    Orientation assemblyOrientation;
    math::Vector3T<double> assemblyOffset;
    bool isPointSource = false;

    // Leaf lock of bounds and rollPitch: held only for the copy in or out.
    mutable std::mutex cacheLock;
    // The components this cluster listens to (each once), so it can withdraw from all of them.
    std::vector<std::weak_ptr<hardware::HardwareComponent>> subscribed;
};

// Batch guards over one cluster: construction pauses the internal updates (the safety checks);
// destruction clears the flag and runs updateInternalState (isItSafe) once. Guards do not nest:
// the inner one's end un-pauses the cluster.
class ScopePauseInternalUpdates
{
public:
    explicit ScopePauseInternalUpdates(LoudspeakerClusterImpl* cluster);
    ~ScopePauseInternalUpdates();
    ScopePauseInternalUpdates(const ScopePauseInternalUpdates&) = delete;
    ScopePauseInternalUpdates& operator=(const ScopePauseInternalUpdates&) = delete;

private:
    LoudspeakerClusterImpl* cluster;
};

class ScopePauseSafetyChecks
{
public:
    explicit ScopePauseSafetyChecks(LoudspeakerClusterImpl* cluster);
    ~ScopePauseSafetyChecks();
    ScopePauseSafetyChecks(const ScopePauseSafetyChecks&) = delete;
    ScopePauseSafetyChecks& operator=(const ScopePauseSafetyChecks&) = delete;

private:
    LoudspeakerClusterImpl* cluster;
};

} // namespace velmora::model
