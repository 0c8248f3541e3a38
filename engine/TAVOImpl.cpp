#include "engine/TAVOImpl.h"

#include "acoustics/Environment.h"
#include "acoustics/StimulusFactory.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/ChangeMsg.h"
#include "core/HeapRelease.h"
#include "core/concurrency/EngineThread.h"
#include "core/platform/MachineInfo.h"
#include "engine/CollectAndSum.h"
#include "engine/DataSet.h"
#include "engine/EngineCalcModel.h"
#include "engine/FieldPointsData.h"
#include "engine/LineInPlan.h"
#include "engine/LinePoints.h"
#include "engine/Polygon.h"
#include "engine/ScopedBool.h"
#include "engine/Surfaces.h"
#include "gpu/DynVulkan.h"
#include "gpu/GPUScheduler.h"
#include "hardware/model/AmpRackImpl.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/ModelLookup.h"
#include "optimization/AutoSplayHandler.h"
#include "optimization/KeelSamplesPerCabinet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace velmora {

namespace {

constexpr int versionMajor = 8;
constexpr int versionMinor = 5;
constexpr int versionPatch = 0;
constexpr int versionBuild = 0;

// Clear waits this long for the engine thread to drain, and as long again for the cancelled
// calculation's last step to end.
constexpr int drainTimeoutMs = 10000;
// The destructor polls the running calculation steps this often, 10 ms apart.
constexpr int shutdownPolls = 6001;

// The nominal third-octave bands (Hz) whose A-weighted sum is the level probe's level.
std::vector<double> levelProbeFrequencies()
{
    return { 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000 };
}

} // namespace

int TAVOImpl::cpuPoolSize(int logicalProcessors, int physicalProcessors)
{
    return concurrency::EngineThread::cpuPoolSize(physicalProcessors, logicalProcessors);
}

TAVOImpl::TAVOImpl()
{
    calculating.store(false);

    // The engine thread and its GPU scheduler come first; devices for every GPU only afterwards.
    poolSize = cpuPoolSize(platform::MachineInfo::logicalProcessorCount(), platform::MachineInfo::physicalProcessorCount());
    engineThread = std::make_unique<concurrency::EngineThread>(poolSize, std::make_unique<gpu::GPUScheduler>());

    if (const auto backEnd = gpu::DynVulkan::getSingletonPtr())
        backEnd->createComputeInstances(false);

    surfaces = std::make_unique<model::Surfaces>();
    groups = std::make_unique<GroupMgr>();
    modelRoot = std::make_unique<model::ClusterSystemImpl>();
    modelIndex = std::make_shared<NodeIndex>();
    if (modelRoot)
        modelRoot->setIndex(modelIndex);
    transducers = std::make_unique<hardware::Transducer2UIDs>();
    calcModel = std::make_shared<measurement::EngineCalcModel>(modelRoot, surfaces, engineThread, dataSets, poolSize);

    if (!engineThread || !surfaces || !modelRoot || !modelIndex || !groups || !transducers)
        throw std::bad_alloc();

    const ChangeAspect& all = ChangeAspect::DefaultChangeAspect();
    ChangeSelfBroadcaster::AddListener(this, all);
    acoustics::Environment::instance().AddListener(this, all);
    modelRoot->AddListener(this, all);
    surfaces->AddListener(this, all);
}

TAVOImpl::~TAVOImpl()
{
    if (modelRoot)
        modelRoot->RemoveListener(this);
    ChangeSelfBroadcaster::RemoveListener(this);
    acoustics::Environment::instance().RemoveListener(this);

    Clear();

    if (engineThread)
    {
        cancelAllCalculations();
        for (int poll = 0; poll < shutdownPolls && dataSets.getSteps() > 0; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engineThread->pause();
    }
    // Nodes that outlive the engine (held by a caller) leave its index.
    if (modelRoot)
        modelRoot->setIndex(nullptr);
}

std::string TAVOImpl::GetLibVersion() const
{
    return std::to_string(versionMajor) + "." + std::to_string(versionMinor) + "." + std::to_string(versionPatch) + "+"
           + std::to_string(versionBuild);
}

void TAVOImpl::StartEngine()
{
    engineThread->start();
}

void TAVOImpl::StopEngine()
{
    engineThread->pause();
}

// Surfaces

void TAVOImpl::AddSurface(std::shared_ptr<model::Surface> surface)
{
    if (surface)
        surfaces->addSurface(surface);
}

void TAVOImpl::RemoveSurface(std::shared_ptr<model::Surface> surface)
{
    if (surface)
        surfaces->removeSurface(surface);
}

void TAVOImpl::RemoveAllSurfaces()
{
    surfaces->clearAll();
}

uint64_t TAVOImpl::GetSurfaceCount() const
{
    return surfaces->getChildrenIds<Node>().size();
}

std::shared_ptr<model::Surface> TAVOImpl::GetSurface(uint64_t uid) const
{
    return surfaces->getChild<model::Surface>(uid);
}

std::vector<uint64_t> TAVOImpl::GetSurfaceList() const
{
    return surfaces->getChildrenIds<Node>();
}

// Clusters

uint64_t TAVOImpl::CreateCluster()
{
    const auto cluster = model::LoudspeakerCluster::create();
    if (!cluster)
        return 0;
    AddCluster(cluster);
    return cluster->Node::getUid();
}

void TAVOImpl::AddCluster(std::shared_ptr<model::LoudspeakerCluster> cluster)
{
    const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster);
    if (!impl)
        return;
    impl->AddListener(this, ChangeAspect::DefaultChangeAspect());
    modelRoot->addChild(cluster);
}

void TAVOImpl::RemoveCluster(std::shared_ptr<model::LoudspeakerCluster> cluster)
{
    const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster);
    if (!impl)
        return;
    if (modelRoot->removeChild(cluster->getUid()))
        hardware::unlinkLeavingLoudspeakers(impl);
    impl->RemoveListener(this);
    if (modelRootIsEmpty() && engineThread)
        cancelAllCalculations();
}

void TAVOImpl::RemoveAllClusters()
{
    for (const auto& cluster : modelRoot->getChildren<model::LoudspeakerCluster>())
        RemoveCluster(cluster);
}

uint64_t TAVOImpl::GetClusterCount() const
{
    return modelRoot->getChildrenIds<model::LoudspeakerCluster>().size();
}

std::shared_ptr<model::LoudspeakerCluster> TAVOImpl::GetCluster(uint64_t uid) const
{
    return std::dynamic_pointer_cast<model::LoudspeakerCluster>(findRootChild(uid));
}

std::shared_ptr<model::ComponentCluster> TAVOImpl::GetComponentCluster(uint64_t uid) const
{
    return GetCluster(uid);
}

bool TAVOImpl::HasCluster(uint64_t uid) const
{
    return GetCluster(uid) != nullptr;
}

uint64_t TAVOImpl::GetTotalArrivals() const
{
    uint64_t total = 0;
    for (const auto& cluster : modelRoot->getChildren<model::LoudspeakerCluster>())
        total += cluster->getNumArrivals();
    return total;
}

std::vector<uint64_t> TAVOImpl::GetClusterList() const
{
    return modelRoot->getChildrenIds<model::LoudspeakerCluster>();
}

// Amp racks

uint64_t TAVOImpl::CreateAmpRack()
{
    const std::shared_ptr<hardware::AmpRack> rack = std::make_shared<hardware::AmpRackImpl>();
    AddAmpRack(rack);
    return rack->getUid();
}

void TAVOImpl::AddAmpRack(std::shared_ptr<hardware::AmpRack> rack)
{
    if (rack)
        modelRoot->addChild(rack);
}

bool TAVOImpl::RemoveAmpRack(std::shared_ptr<hardware::AmpRack> rack)
{
    return rack && modelRoot->removeChild(rack->getUid());
}

void TAVOImpl::RemoveAllAmpRacks()
{
    for (const auto& rack : modelRoot->getChildren<hardware::AmpRack>())
        RemoveAmpRack(rack);
}

uint64_t TAVOImpl::GetAmpRackCount() const
{
    return modelRoot->getChildrenIds<hardware::AmpRack>().size();
}

std::shared_ptr<hardware::AmpRack> TAVOImpl::GetAmpRack(uint64_t uid) const
{
    return std::dynamic_pointer_cast<hardware::AmpRack>(findRootChild(uid));
}

std::shared_ptr<hardware::Amplifier> TAVOImpl::GetAmpFromRacks(uint64_t uid) const
{
    return std::dynamic_pointer_cast<hardware::Amplifier>(findInModel(uid));
}

bool TAVOImpl::HasAmpRack(uint64_t uid) const
{
    return GetAmpRack(uid) != nullptr;
}

std::vector<uint64_t> TAVOImpl::GetAmpRackList() const
{
    return modelRoot->getChildrenIds<hardware::AmpRack>();
}

// System filters

bool TAVOImpl::AddSystemFilter(acoustics::FilterDataSet set)
{
    return modelRoot->addFilter(set);
}

std::vector<acoustics::FilterDataCore> TAVOImpl::ListSystemFilters()
{
    return modelRoot->listFilters();
}

bool TAVOImpl::RemoveSystemFilter(std::string name)
{
    return modelRoot->removeFilter(name);
}

void TAVOImpl::RemoveAllSystemFilters()
{
    modelRoot->removeAllFilters();
}

// Lookups

std::shared_ptr<Node> TAVOImpl::findInModel(uint64_t uid) const
{
    // One probe of the index that the model root's subtree keeps current; no tree lock is taken.
    return modelIndex ? modelIndex->find(uid) : nullptr;
}

std::shared_ptr<Node> TAVOImpl::findRootChild(uint64_t uid) const
{
    auto node = findInModel(uid);
    if (!modelRoot || !node || node->getParent() != static_cast<const Node*>(modelRoot.get()))
        return nullptr;
    return node;
}

bool TAVOImpl::modelRootIsEmpty() const
{
    return modelRoot->getChildByIndex<Node>(0) == nullptr;
}

std::shared_ptr<hardware::HardwareComponent> TAVOImpl::GetHWComponentFromClusters(uint64_t uid) const
{
    return std::dynamic_pointer_cast<hardware::HardwareComponent>(findInModel(uid));
}

std::shared_ptr<hardware::Loudspeaker> TAVOImpl::GetLoudspeakerFromClusters(uint64_t uid) const
{
    return std::dynamic_pointer_cast<hardware::Loudspeaker>(findInModel(uid));
}

std::shared_ptr<Placement> TAVOImpl::GetPlacementFromClusters(uint64_t uid) const
{
    return std::dynamic_pointer_cast<Placement>(findInModel(uid));
}

std::shared_ptr<Node> TAVOImpl::GetNodeFromClusters(uint64_t uid) const
{
    return findInModel(uid);
}

// Groups

uint64_t TAVOImpl::CreateGroup()
{
    return groups->createGroup();
}

void TAVOImpl::RemoveGroup(std::vector<uint64_t> uids)
{
    groups->removeGroups(uids);
}

bool TAVOImpl::HasGroup(uint64_t uid) const
{
    return groups->hasGroup(uid);
}

void TAVOImpl::AddToGroup(uint64_t uid, std::vector<uint64_t> members)
{
    groups->addToGroup(uid, members);
}

void TAVOImpl::RemoveFromGroup(uint64_t uid, std::vector<uint64_t> members)
{
    groups->removeFromGroup(uid, members);
}

std::vector<uint64_t> TAVOImpl::GetGroupList(uint64_t uid) const
{
    return groups->getGroupList(uid);
}

std::vector<uint64_t> TAVOImpl::GetGroupsList() const
{
    return groups->getGroupsList();
}

void TAVOImpl::RemoveAllGroups()
{
    groups->removeAllGroups();
}

// Field points

bool TAVOImpl::AddFieldPoints(uint64_t uid, std::shared_ptr<simulation::FieldPoints> set)
{
    return fieldPoints.addPoints(uid, set);
}

void TAVOImpl::RemoveFieldPoints(uint64_t uid)
{
    fieldPoints.removePoints(uid);
}

void TAVOImpl::RemoveAllFieldPoints()
{
    fieldPoints.removeAllPoints();
}

bool TAVOImpl::HasField(uint64_t uid) const
{
    return fieldPoints.hasPoints(uid);
}

uint64_t TAVOImpl::GetFieldCount() const
{
    return fieldPoints.size();
}

std::tuple<std::vector<math::Vector3T<double>>, std::vector<uint64_t>, bool>
TAVOImpl::GetLinePoints(std::vector<math::Segment> segments, std::vector<uint64_t> uids, std::vector<double> earHeights,
                        double resolution, double startOffset, double endOffset) const
{
    return simulation::computeLinePoints(std::move(segments), uids, earHeights, resolution, startOffset, endOffset);
}

// Measurements

uint64_t TAVOImpl::CreateMeasurement(MeasurementType type)
{
    return measurements.createMeasurement(type);
}

void TAVOImpl::RemoveMeasurements(std::vector<uint64_t> uids)
{
    // The measurements go first: a job still running for one of them then finds it gone and
    // stores nothing after its records were dropped.
    measurements.removeMeasurements(uids);
    for (const uint64_t uid : uids)
        dataSets.removeData(uid);
}

bool TAVOImpl::HasMeasurement(uint64_t uid) const
{
    return measurements.hasMeasurement(uid);
}

std::vector<uint64_t> TAVOImpl::GetMeasurementsList(MeasurementType* filter) const
{
    return measurements.getMeasurementsList(filter);
}

bool TAVOImpl::AddGroupsToMeasurement(uint64_t uid, std::vector<uint64_t> groupIds)
{
    // Checked before anything is added, holding none of the measurement locks: the expansion
    // reads the groups, the model root and the field points under their own locks.
    for (const uint64_t group : groupIds)
    {
        if (!HasGroup(group))
            return false;
        if (GetMeasurementType(uid) != MeasurementType::CoverageLine)
            continue;
        std::vector<uint64_t> sources;
        std::vector<uint64_t> fields;
        measurement::CollectAndSum::getSourcesAndFieldsFromMembers(this, { group }, sources, fields);
        for (const uint64_t field : fields)
            if (!simulation::liesOnLineInPlan(*fieldPoints.getPoints(field)))
                return false;
    }
    return measurements.addMembers(uid, groupIds);
}

bool TAVOImpl::RemoveGroupsFromMeasurement(uint64_t uid, std::vector<uint64_t> groupIds)
{
    return measurements.removeMembers(uid, groupIds);
}

std::vector<uint64_t> TAVOImpl::GetMeasurementGroupList(uint64_t uid) const
{
    return measurements.getMeasurementGroupList(uid);
}

void TAVOImpl::RemoveAllMeasurements()
{
    measurements.removeAllMeasurements();
    dataSets.removeAllData();
}

MeasurementType TAVOImpl::GetMeasurementType(uint64_t uid) const
{
    return measurements.getMeasurementType(uid);
}

bool TAVOImpl::IsMeasurementBusy(uint64_t uid) const
{
    return measurements.isBusy(uid);
}

void TAVOImpl::SetMeasurementSpec(uint64_t uid, MeasurementSpec spec)
{
    measurements.setMeasurementSpec(uid, std::move(spec));
}

MeasurementSpec TAVOImpl::GetMeasurementSpec(uint64_t uid) const
{
    return measurements.getMeasurementSpec(uid);
}

void TAVOImpl::cancelMeasurement(uint64_t id)
{
    // The flags go up first, so that no stage queues more work while the jobs are taken back.
    // Each step takes its own locks; none of them is held while jobs are removed, since a removed
    // job ends its share of the calculation on this thread (busy flag, step, events). The records
    // stay with their runs until each run ends: a run started meanwhile keeps its own, so a later
    // cancel still reaches it.
    measurements.raiseCancelFlags(id);
    for (const uint64_t jobId : measurements.copyJobIds(id))
        engineThread->removeJob(jobId);
}

void TAVOImpl::setMeasurementBusy(uint64_t id, bool busy)
{
    measurements.setBusy(id, busy);
}

// Settings

void TAVOImpl::SetAccelMode(int mode)
{
    accelMode.store(mode);
}

int TAVOImpl::GetAccelMode() const
{
    return accelMode.load();
}

void TAVOImpl::SetCollectStats(bool collect)
{
    collectStats.store(collect);
}

bool TAVOImpl::GetCollectStats() const
{
    return collectStats.load();
}

ITAVO::HitTestMode TAVOImpl::getHitTestMode() const
{
    return hitTestMode.load();
}

void TAVOImpl::setHitTestMode(HitTestMode mode)
{
    hitTestMode.store(mode);
}

void TAVOImpl::SetStimulus(std::string name)
{
    const auto names = measurement::StimulusFactory::getNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
        modelRoot->setStimulus(name);
}

std::string TAVOImpl::GetStimulus() const
{
    return modelRoot->getStimulus();
}

void TAVOImpl::SetDriveLeveldBu(double dBu)
{
    if (modelRoot)
        modelRoot->setDriveLeveldBu(dBu);
}

double TAVOImpl::GetDriveLeveldBu() const
{
    return modelRoot ? modelRoot->getDriveLeveldBu() : 0.0;
}

model::System* TAVOImpl::getModelRoot() const
{
    return modelRoot.get();
}

std::shared_ptr<measurement::CalcModelView> TAVOImpl::getCalcModel() const
{
    return std::atomic_load(&calcModel);
}

void TAVOImpl::setCalcModel(std::shared_ptr<measurement::CalcModelView> view)
{
    std::atomic_store(&calcModel, std::move(view));
}

// Calculation

void TAVOImpl::Calculate(bool wait, std::vector<uint64_t>* compute, std::vector<uint64_t>* cancel)
{
    if (modelRootIsEmpty() || measurements.size() == 0)
        return;
    StartEngine();
    auto calculatingFlag = std::make_shared<ScopedBool>(calculating, true);

    const bool cancelAll = !compute && (!cancel || cancel->empty());
    std::vector<uint64_t> start;
    if (compute)
        start = *compute;
    else if (!cancel)
        start = GetMeasurementsList(nullptr); // taken before anything is cancelled

    if (cancelAll)
    {
        for (const uint64_t id : GetMeasurementsList(nullptr))
            cancelAndNotify(id);
        dataSets.notifyCalcEndIfRunning(true);
    }
    else if (cancel)
    {
        // Every listed UID is reported, known or not.
        for (const uint64_t id : *cancel)
            cancelAndNotify(id);
    }

    measurement::CollectAndSum::maybeCalcWorker(this, calculatingFlag, start);

    if (wait)
        dataSets.waitUntilDone();
}

void TAVOImpl::cancelAndNotify(uint64_t id)
{
    cancelMeasurement(id);
    dataSets.notifyMeasurementComplete(id, true);
}

std::shared_ptr<simulation::FieldPointsData> TAVOImpl::GetData(uint64_t measurementId, uint64_t fieldId) const
{
    return dataSets.getData(measurementId, fieldId);
}

void TAVOImpl::AddListener(measurement::CalcListener* listener)
{
    dataSets.addListener(listener);
}

void TAVOImpl::RemoveListener(measurement::CalcListener* listener)
{
    dataSets.removeListener(listener);
}

void TAVOImpl::OnChangeMsg(ChangeMsg* msg)
{
    if (!msg)
        return;
    dataSets.notifyCalcEndIfRunning(true);
    for (const uint64_t id : GetMeasurementsList(nullptr))
        cancelAndNotify(id);
}

// Engine-wide operations

void TAVOImpl::cancelAllCalculations()
{
    if (!engineThread)
        return;
    // The parts' flags go up too: a GPU summation job is in no job list, and one waiting for a
    // device sees only its part's flag.
    for (const uint64_t id : measurements.getMeasurementsList(nullptr))
        measurements.raiseCancelFlags(id);
    dataSets.notifyCalcEndIfRunning(true);
    engineThread->cancelAllJobs();
}

void TAVOImpl::Clear()
{
    engineThread->waitForJobs(drainTimeoutMs);
    dataSets.removeAllListeners();
    fieldPoints.removeAllPoints();
    surfaces->clearAll();
    const auto clusters = modelRoot->getChildren<model::LoudspeakerClusterImpl>();
    for (const auto& cluster : clusters)
        cluster->RemoveListener(this);
    modelRoot->clearAll();
    for (const auto& cluster : clusters)
        hardware::unlinkLeavingLoudspeakers(cluster);
    cancelAllCalculations();
    // Cancelling raises the flags but waits for no job, and the drain above does not cover the GPU
    // pool: a summation job there may still hold its part, and with it the calculation's step,
    // until it sees its flag. Its end would reach a listener registered after the reset, and every
    // change made meanwhile would be reported as cancelling it.
    dataSets.waitUntilDone(std::chrono::milliseconds(drainTimeoutMs));
    RemoveAllMeasurements();
    RemoveAllGroups();
    RemoveAllSystemFilters();
    // A reset frees the model in bulk, most of it on this thread: the heap hands it back now.
    HeapRelease::trimNow();
}

bool TAVOImpl::AnyJobsRunning() const
{
    return engineThread->hasJobs();
}

hardware::TransducerCacheData TAVOImpl::GetTransducerUIDData(math::Vector3T<double> position) const
{
    return transducers->find(position);
}

// Auto-splay

optimization::AutoSplayResult TAVOImpl::RunAutoSplay(const optimization::AutoSplayArguments& args)
{
    using namespace optimization;
    AutoSplayResult result;
    if (!modelRoot || !surfaces)
        return result;

    const auto refuse = [&result](AutoSplayResultCode state) {
        result.setState(state);
        return result;
    };
    if (GetSurfaceCount() == 0)
        return refuse(noSurfaces);
    // A NaN or infinite overshoot would pass the bound and later size the keel.
    if (!std::isfinite(args.topOvershootCabinets) || args.topOvershootCabinets < 0.5)
        return refuse(topOvershootTooSmall);
    if (args.uids.empty() || args.uids.size() > 2)
        return refuse(invalidClusterUids);
    if (args.targetLevels.size() < 3)
        return refuse(tooFewTargetLevels);
    const uint64_t clusterUid = args.uids[0];
    const uint64_t partnerUid = args.uids.size() == 2 ? args.uids[1] : 0;
    if (clusterUid == partnerUid)
        return refuse(invalidClusterUids);
    const auto cluster = GetCluster(clusterUid);
    if (!cluster)
        return refuse(clusterNotFound);
    const auto loudspeakers = cluster->getChildren<hardware::Loudspeaker>();
    if (loudspeakers.size() <= 2)
        return refuse(tooFewCabinets);
    const auto firstComponent = std::dynamic_pointer_cast<hardware::HardwareComponent>(loudspeakers.front());
    // Only line arrays can be splayed automatically.
    if (!firstComponent || firstComponent->getComponentType() != hardware::ComponentType::linearray)
        return refuse(notLineArray);
    if (partnerUid != 0 && !GetCluster(partnerUid))
        return refuse(partnerClusterNotFound);
    // The overshoot must leave the keel below it at least a few samples to aim.
    constexpr double fewestRemainingSamples = 7.0;
    const double samples = static_cast<double>(KeelSamplesPerCabinet);
    if (samples * static_cast<double>(loudspeakers.size()) - std::round(samples * args.topOvershootCabinets) <
        fewestRemainingSamples)
        return refuse(topOvershootTooSmall);

    ModelUIDs modelUids;
    modelUids.clusterIds = modelRoot->getChildrenIds<model::LoudspeakerCluster>();
    modelUids.surfaceIds = surfaces->getChildrenIds<Node>();
    AutoSplayHandler handler(ClusterUidPair{ clusterUid, partnerUid }, modelUids, getBoundOptimizationCallbacks());

    std::vector<LevelAtXZ> targets = args.targetLevels;
    OptimizationParams params;
    params.setTopConstraint(args.lockTop, args.topOvershootCabinets);
    params.setGrouping(args.grouping);
    if (!handler.setOptimization(params, { std::move(targets), args.referenceIndex }))
        return result;
    result = handler.runAutoSplay();
    return result;
}

std::shared_ptr<optimization::EngineCallbacks> TAVOImpl::getBoundOptimizationCallbacks()
{
    auto callbacks = std::make_shared<optimization::EngineCallbacks>();
    callbacks->getCluster = [this](uint64_t uid) { return GetCluster(uid); };
    callbacks->getSurface = [this](uint64_t uid) { return surfaces->getChild<model::Surface>(uid); };
    callbacks->getSurfaceOutline = [this](uint64_t uid) -> std::optional<optimization::SurfaceOutline> {
        const auto polygon = surfaces->getChild<model::Polygon>(uid);
        if (!polygon)
            return std::nullopt;
        return optimization::SurfaceOutline{ polygon->getVertices(true), polygon->getSurfaceType(),
                                             polygon->getAudienceHeight() };
    };
    callbacks->computeLevels = [this](std::vector<uint64_t> clusterIds,
                                      std::vector<optimization::AutoSplayFieldpoint>& points) {
        computeLevels(std::move(clusterIds), points);
    };
    return callbacks;
}

void TAVOImpl::computeLevels(std::vector<uint64_t> clusterIds, std::vector<optimization::AutoSplayFieldpoint>& points)
{
    if (points.empty())
        return;

    auto set = std::make_shared<simulation::FieldPoints>();
    measurement::DataSet::PointLevels levels;
    for (const auto& point : points)
    {
        set->emplace_back(point.position.x, point.position.y, point.position.z, point.id);
        levels.emplace_back(point.id, std::vector<double>{});
    }
    const uint64_t setUid = set->getUid();
    clusterIds.erase(std::remove(clusterIds.begin(), clusterIds.end(), uint64_t{ 0 }), clusterIds.end());

    const uint64_t clusterGroup = CreateGroup();
    const uint64_t pointGroup = CreateGroup();
    // Plain band levels: a line measurement would refuse points whose plan slopes differ by
    // rounding (a cluster aimed near +-90 degrees of yaw), and no level would come back.
    const uint64_t measurementId = CreateMeasurement(MeasurementType::Coverage);
    AddFieldPoints(setUid, set);
    AddToGroup(pointGroup, { setUid });
    AddToGroup(clusterGroup, clusterIds);
    AddGroupsToMeasurement(measurementId, { pointGroup });
    AddGroupsToMeasurement(measurementId, { clusterGroup });

    std::vector<uint64_t> start{ measurementId };
    Calculate(true, &start, nullptr);

    const auto record = GetData(measurementId, setUid);
    const auto dataSet = record ? record->getDataSet() : nullptr;
    if (dataSet && dataSet->GetSPL(levels, acoustics::Bandwidth::ThirdOctave, levelProbeFrequencies(), "", "A", true))
        for (std::size_t i = 0; i < points.size() && i < levels.size(); ++i)
            if (!levels[i].second.empty())
                points[i].level = levels[i].second.front();

    // A run makes tens of probes: none of them may stay in the client's lists, nor be
    // recalculated by a later "calculate all". The measurement leaves with its results.
    RemoveFieldPoints(setUid);
    RemoveMeasurements({ measurementId });
    RemoveGroup({ clusterGroup, pointGroup });
}

} // namespace velmora
