#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "core/NodeIndex.h"
#include "engine/DataSetList.h"
#include "engine/EnginePoints.h"
#include "engine/GroupMgr.h"
#include "engine/ITAVO.h"
#include "engine/Simulation.h"
#include "engine/Transducer2UIDs.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora {

namespace concurrency {
class EngineThread;
}
namespace optimization {
struct AutoSplayFieldpoint;
struct EngineCallbacks;
}
namespace measurement {
class CalcModelView;
}
namespace model {
class ClusterSystemImpl;
class Surfaces;
class System;
}

// The engine behind ITAVO, one per process (EngineFactory). It owns the model root (clusters and
// amp racks), the surfaces, the groups, the field points and the result store, and the engine
// thread with its CPU pool. It listens, with all aspects, to itself, the acoustic environment,
// the model root, the surface container and every cluster it adds: any change of the model
// cancels the calculations.
//
// Commands that need more than ITAVO (the field-point store, the result store) convert the engine
// to TAVOImpl; it stays the class behind the interface.
//
// Lock order: no two of the containers' locks are held at once by an engine operation; a
// change message reaches OnChangeMsg inside the locks of the broadcasters that forwarded it.
// Cancelling a measurement removes its jobs holding none of the engine's own locks; a job that is
// destroyed ends its share of the calculation (busy flag, step, events) inside the engine
// thread's lock, so no engine lock is ever held while the engine thread's lock is taken. The
// loudspeakers of a removed cluster (RemoveCluster, Clear) are unlinked from their amplifiers
// after the removal, with no container lock held.
class TAVOImpl : public ITAVO, public IChangeListener, public ChangeSelfBroadcaster
{
public:
    // Builds the engine thread (not started) with a CPU pool of cpuPoolSize threads, sets up the
    // compute back end, then the containers, and subscribes. Throws std::bad_alloc when a part is
    // missing.
    TAVOImpl();
    ~TAVOImpl() override;

    TAVOImpl(const TAVOImpl&) = delete;
    TAVOImpl& operator=(const TAVOImpl&) = delete;

    // The CPU pool's thread count for L logical and P physical processors: P when L > P + 1,
    // otherwise P - 1 when P >= 2, otherwise 1.
    static int cpuPoolSize(int logicalProcessors, int physicalProcessors);

    std::string GetLibVersion() const override;
    void StartEngine() override;
    void StopEngine() override;

    void AddSurface(std::shared_ptr<model::Surface> surface) override;
    void RemoveSurface(std::shared_ptr<model::Surface> surface) override;
    void RemoveAllSurfaces() override;
    uint64_t GetSurfaceCount() const override;
    std::shared_ptr<model::Surface> GetSurface(uint64_t uid) const override;
    std::vector<uint64_t> GetSurfaceList() const override;

    uint64_t CreateCluster() override;
    void AddCluster(std::shared_ptr<model::LoudspeakerCluster> cluster) override;
    void RemoveCluster(std::shared_ptr<model::LoudspeakerCluster> cluster) override;
    void RemoveAllClusters() override;
    uint64_t GetClusterCount() const override;
    std::shared_ptr<model::LoudspeakerCluster> GetCluster(uint64_t uid) const override;
    bool HasCluster(uint64_t uid) const override;
    uint64_t GetTotalArrivals() const override;
    std::vector<uint64_t> GetClusterList() const override;

    uint64_t CreateAmpRack() override;
    void AddAmpRack(std::shared_ptr<hardware::AmpRack> rack) override;
    bool RemoveAmpRack(std::shared_ptr<hardware::AmpRack> rack) override;
    void RemoveAllAmpRacks() override;
    uint64_t GetAmpRackCount() const override;
    std::shared_ptr<hardware::AmpRack> GetAmpRack(uint64_t uid) const override;
    std::shared_ptr<hardware::Amplifier> GetAmpFromRacks(uint64_t uid) const override;
    std::shared_ptr<model::ComponentCluster> GetComponentCluster(uint64_t uid) const override;
    bool HasAmpRack(uint64_t uid) const override;
    std::vector<uint64_t> GetAmpRackList() const override;

    bool AddSystemFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> ListSystemFilters() override;
    bool RemoveSystemFilter(std::string name) override;
    void RemoveAllSystemFilters() override;

    std::shared_ptr<hardware::HardwareComponent> GetHWComponentFromClusters(uint64_t uid) const override;
    std::shared_ptr<hardware::Loudspeaker> GetLoudspeakerFromClusters(uint64_t uid) const override;
    std::shared_ptr<Placement> GetPlacementFromClusters(uint64_t uid) const override;
    std::shared_ptr<Node> GetNodeFromClusters(uint64_t uid) const override;

    uint64_t CreateGroup() override;
    void RemoveGroup(std::vector<uint64_t> uids) override;
    bool HasGroup(uint64_t uid) const override;
    void AddToGroup(uint64_t uid, std::vector<uint64_t> members) override;
    void RemoveFromGroup(uint64_t uid, std::vector<uint64_t> members) override;
    std::vector<uint64_t> GetGroupList(uint64_t uid) const override;
    std::vector<uint64_t> GetGroupsList() const override;
    void RemoveAllGroups() override;

    bool AddFieldPoints(uint64_t uid, std::shared_ptr<simulation::FieldPoints> set) override;
    void RemoveFieldPoints(uint64_t uid) override;
    void RemoveAllFieldPoints() override;
    bool HasField(uint64_t uid) const override;
    uint64_t GetFieldCount() const override;
    std::tuple<std::vector<math::Vector3T<double>>, std::vector<uint64_t>, bool>
    GetLinePoints(std::vector<math::Segment> segments, std::vector<uint64_t> uids, std::vector<double> earHeights,
                  double resolution, double startOffset, double endOffset) const override;

    uint64_t CreateMeasurement(MeasurementType type) override;
    void RemoveMeasurements(std::vector<uint64_t> uids) override;
    bool HasMeasurement(uint64_t uid) const override;
    std::vector<uint64_t> GetMeasurementsList(MeasurementType* filter) const override;
    bool AddGroupsToMeasurement(uint64_t uid, std::vector<uint64_t> groups) override;
    bool RemoveGroupsFromMeasurement(uint64_t uid, std::vector<uint64_t> groups) override;
    std::vector<uint64_t> GetMeasurementGroupList(uint64_t uid) const override;
    void RemoveAllMeasurements() override;
    MeasurementType GetMeasurementType(uint64_t uid) const override;
    bool IsMeasurementBusy(uint64_t uid) const override;
    void SetMeasurementSpec(uint64_t uid, MeasurementSpec spec) override;
    MeasurementSpec GetMeasurementSpec(uint64_t uid) const override;

    void SetAccelMode(int mode) override;
    int GetAccelMode() const override;
    void SetCollectStats(bool collect) override;
    bool GetCollectStats() const override;

    void SetStimulus(std::string name) override;
    std::string GetStimulus() const override;
    void SetDriveLeveldBu(double dBu) override;
    double GetDriveLeveldBu() const override;

    void Calculate(bool wait, std::vector<uint64_t>* compute, std::vector<uint64_t>* cancel) override;
    std::shared_ptr<simulation::FieldPointsData> GetData(uint64_t measurementId, uint64_t fieldId) const override;
    void AddListener(measurement::CalcListener* listener) override;
    void RemoveListener(measurement::CalcListener* listener) override;

    void Clear() override;
    bool AnyJobsRunning() const override;
    hardware::TransducerCacheData GetTransducerUIDData(math::Vector3T<double> position) const override;
    HitTestMode getHitTestMode() const override;
    void setHitTestMode(HitTestMode mode) override;

    optimization::AutoSplayResult RunAutoSplay(const optimization::AutoSplayArguments& args) override;

    // Any change message of the model cancels every measurement; source and tag are not read.
    void OnChangeMsg(ChangeMsg* msg) override;

    // Removes the recorded jobs of one measurement and raises its cancel flags. The busy flag
    // stays until the calculation's end of the measurement clears it.
    void cancelMeasurement(uint64_t id);
    // Called by the calculation when a run of a measurement begins (true) and ends (false): the
    // measurement is busy while any of its runs is live. Each run drops its own job records.
    void setMeasurementBusy(uint64_t id, bool busy);

    // Callbacks for the auto-splay optimiser: a cluster by UID, a surface by UID, and the level
    // probe (computeLevels), each calling this engine, which lives for the whole process.
    std::shared_ptr<optimization::EngineCallbacks> getBoundOptimizationCallbacks();
    // The level probe: runs a band-level measurement of the clusters at the points, waits for
    // it, and writes each point's A-weighted level over the third-octave bands 800 Hz to 5 kHz.
    // A point keeps its level when no result comes back. Leaves nothing behind: its field-point
    // set, its two groups and its measurement with its results are removed after reading.
    void computeLevels(std::vector<uint64_t> clusterIds, std::vector<optimization::AutoSplayFieldpoint>& points);

    // The parts the calculation and the commands reach beyond ITAVO.
    const simulation::EnginePoints& getEnginePoints() const { return fieldPoints; }
    measurement::DataSetList& getDataSetList() { return dataSets; }
    Simulation& getSimulation() { return measurements; }
    model::System* getModelRoot() const;
    model::Surfaces* getSurfaces() const { return surfaces.get(); }
    concurrency::EngineThread* getEngineThread() const { return engineThread.get(); }
    hardware::Transducer2UIDs* getTransducerMap() const { return transducers.get(); }
    int getCpuPoolSize() const { return poolSize; }
    // What calculations see of this engine. Replaceable for tests (set before calculating; a
    // running calculation keeps the view it started with).
    std::shared_ptr<measurement::CalcModelView> getCalcModel() const;
    void setCalcModel(std::shared_ptr<measurement::CalcModelView> view);

private:
    // Ends every calculation: OnCalcEnd(true) to the listeners while steps run, then every job of
    // the engine thread is cancelled. Shared by Clear, the destructor and RemoveCluster.
    void cancelAllCalculations();
    // cancelMeasurement, then OnMeasurementComplete(id, true) to every listener.
    void cancelAndNotify(uint64_t id);
    std::shared_ptr<Node> findInModel(uint64_t uid) const;
    // A direct child of the model root (a cluster, an amp rack) found through the index, so that a
    // caller holding a cluster or component lock never waits for the model root's lock.
    std::shared_ptr<Node> findRootChild(uint64_t uid) const;
    bool modelRootIsEmpty() const;

    std::atomic<bool> calculating{ false };
    int poolSize = 1;
    std::unique_ptr<concurrency::EngineThread> engineThread;
    std::unique_ptr<model::Surfaces> surfaces;
    std::unique_ptr<GroupMgr> groups;
    std::unique_ptr<model::ClusterSystemImpl> modelRoot;
    // Every node below the model root by UID (clusters, amp racks and all their components),
    // kept current by the node tree itself: the lookups anywhere in the model read it.
    std::shared_ptr<NodeIndex> modelIndex;
    std::unique_ptr<hardware::Transducer2UIDs> transducers;
    // Its records belong to the measurements: it stores none for a measurement that is gone.
    measurement::DataSetList dataSets{ [this](uint64_t id) { return measurements.hasMeasurement(id); } };
    // The three settings are read by calculation threads while commands may set them.
    std::atomic<int32_t> accelMode{ 0 };
    std::atomic<bool> collectStats{ false };
    simulation::EnginePoints fieldPoints;
    Simulation measurements;
    std::atomic<HitTestMode> hitTestMode{ HitTestMode::None };
    std::shared_ptr<measurement::CalcModelView> calcModel; // std::atomic_load / atomic_store
};

} // namespace velmora
