#pragma once

#include "core/math/Segment.h"
#include "core/math/Vector3T.h"
#include "engine/MeasurementSpec.h"
#include "engine/Transducer2UIDs.h"
#include "hardware/model/FilterData.h"
#include "hardware/model/ModelLookup.h"
#include "optimization/AutoSplayArguments.h"
#include "optimization/AutoSplayResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {

class Node;
class Placement;

namespace model {
class Surface;
class LoudspeakerCluster;
}
namespace hardware {
class AmpRack;
class Amplifier;
class HardwareComponent;
class Loudspeaker;
}
namespace simulation {
class FieldPoints;
class FieldPointsData;
}
namespace measurement {
class CalcListener;
}

// The engine: the one object through which every command reaches the model of the design.
// Obtained anew for each use from EngineFactory::GetEngine. Unknown UIDs, objects of the wrong
// kind and empty pointers never fail: queries answer false, 0, empty or a zero record, and
// changes are ignored.
class ITAVO : public IModelLookup
{
public:
    enum class HitTestMode : int32_t
    {
        None = 0,
        ClusterMid = 1,
        PerCabinet = 2,
    };

    virtual ~ITAVO() = default;

    // Engine version text "major.minor.patch+build".
    virtual std::string GetLibVersion() const = 0;
    // Starts the engine thread on first use; wakes it when paused.
    virtual void StartEngine() = 0;
    // Pauses the engine thread; it stays alive.
    virtual void StopEngine() = 0;

    // Surfaces, in insertion order.
    virtual void AddSurface(std::shared_ptr<model::Surface> surface) = 0;
    virtual void RemoveSurface(std::shared_ptr<model::Surface> surface) = 0;
    virtual void RemoveAllSurfaces() = 0;
    virtual uint64_t GetSurfaceCount() const = 0;
    virtual std::shared_ptr<model::Surface> GetSurface(uint64_t uid) const = 0;
    virtual std::vector<uint64_t> GetSurfaceList() const = 0;

    // Clusters: children of the model root; the engine listens to each.
    virtual uint64_t CreateCluster() = 0;
    virtual void AddCluster(std::shared_ptr<model::LoudspeakerCluster> cluster) = 0;
    virtual void RemoveCluster(std::shared_ptr<model::LoudspeakerCluster> cluster) = 0;
    virtual void RemoveAllClusters() = 0;
    virtual uint64_t GetClusterCount() const = 0;
    virtual std::shared_ptr<model::LoudspeakerCluster> GetCluster(uint64_t uid) const = 0;
    virtual bool HasCluster(uint64_t uid) const = 0;
    // Sum of the clusters' arrival counts per field point.
    virtual uint64_t GetTotalArrivals() const = 0;
    virtual std::vector<uint64_t> GetClusterList() const = 0;

    // Amp racks: children of the model root, not listened to.
    virtual uint64_t CreateAmpRack() = 0;
    virtual void AddAmpRack(std::shared_ptr<hardware::AmpRack> rack) = 0;
    virtual bool RemoveAmpRack(std::shared_ptr<hardware::AmpRack> rack) = 0;
    virtual void RemoveAllAmpRacks() = 0;
    virtual uint64_t GetAmpRackCount() const = 0;
    virtual std::shared_ptr<hardware::AmpRack> GetAmpRack(uint64_t uid) const = 0;
    // An amplifier anywhere below the model root.
    virtual std::shared_ptr<hardware::Amplifier> GetAmpFromRacks(uint64_t uid) const = 0;
    virtual bool HasAmpRack(uint64_t uid) const = 0;
    virtual std::vector<uint64_t> GetAmpRackList() const = 0;

    // System-level filters, held by the model root.
    virtual bool AddSystemFilter(acoustics::FilterDataSet set) = 0;
    virtual std::vector<acoustics::FilterDataCore> ListSystemFilters() = 0;
    virtual bool RemoveSystemFilter(std::string name) = 0;
    virtual void RemoveAllSystemFilters() = 0;

    // Lookups anywhere below the model root (clusters with their components, amp racks with their
    // amplifiers); surfaces, groups, field points and measurements are never found here.
    virtual std::shared_ptr<hardware::HardwareComponent> GetHWComponentFromClusters(uint64_t uid) const = 0;
    virtual std::shared_ptr<hardware::Loudspeaker> GetLoudspeakerFromClusters(uint64_t uid) const = 0;
    virtual std::shared_ptr<Placement> GetPlacementFromClusters(uint64_t uid) const = 0;
    virtual std::shared_ptr<Node> GetNodeFromClusters(uint64_t uid) const = 0;

    // Groups of UIDs.
    virtual uint64_t CreateGroup() = 0;
    virtual void RemoveGroup(std::vector<uint64_t> uids) = 0;
    virtual bool HasGroup(uint64_t uid) const = 0;
    virtual void AddToGroup(uint64_t uid, std::vector<uint64_t> members) = 0;
    virtual void RemoveFromGroup(uint64_t uid, std::vector<uint64_t> members) = 0;
    virtual std::vector<uint64_t> GetGroupList(uint64_t uid) const = 0;
    virtual std::vector<uint64_t> GetGroupsList() const = 0;
    virtual void RemoveAllGroups() = 0;

    // Field-point sets, stored under client-chosen UIDs.
    virtual bool AddFieldPoints(uint64_t uid, std::shared_ptr<simulation::FieldPoints> set) = 0;
    virtual void RemoveFieldPoints(uint64_t uid) = 0;
    virtual void RemoveAllFieldPoints() = 0;
    virtual bool HasField(uint64_t uid) const = 0;
    virtual uint64_t GetFieldCount() const = 0;
    // Points along segments at ear height: (points, surface UID of each point, any point made).
    virtual std::tuple<std::vector<math::Vector3T<double>>, std::vector<uint64_t>, bool>
    GetLinePoints(std::vector<math::Segment> segments, std::vector<uint64_t> uids, std::vector<double> earHeights,
                  double resolution, double startOffset, double endOffset) const = 0;

    // Measurements.
    virtual uint64_t CreateMeasurement(MeasurementType type) = 0;
    virtual void RemoveMeasurements(std::vector<uint64_t> uids) = 0;
    virtual bool HasMeasurement(uint64_t uid) const = 0;
    // All measurements, or with a filter those of one type.
    virtual std::vector<uint64_t> GetMeasurementsList(MeasurementType* filter) const = 0;
    virtual bool AddGroupsToMeasurement(uint64_t uid, std::vector<uint64_t> groups) = 0;
    virtual bool RemoveGroupsFromMeasurement(uint64_t uid, std::vector<uint64_t> groups) = 0;
    virtual std::vector<uint64_t> GetMeasurementGroupList(uint64_t uid) const = 0;
    virtual void RemoveAllMeasurements() = 0;
    virtual MeasurementType GetMeasurementType(uint64_t uid) const = 0;
    virtual bool IsMeasurementBusy(uint64_t uid) const = 0;
    virtual void SetMeasurementSpec(uint64_t uid, MeasurementSpec spec) = 0;
    virtual MeasurementSpec GetMeasurementSpec(uint64_t uid) const = 0;

    // Settings the calculation reads when it starts; stored unchecked.
    virtual void SetAccelMode(int mode) = 0;
    virtual int GetAccelMode() const = 0;
    virtual void SetCollectStats(bool collect) = 0;
    virtual bool GetCollectStats() const = 0;

    // Stimulus name and drive level (dBu) of the model root.
    virtual void SetStimulus(std::string name) = 0;
    virtual std::string GetStimulus() const = 0;
    virtual void SetDriveLeveldBu(double dBu) = 0;
    virtual double GetDriveLeveldBu() const = 0;

    // Starts (and with wait, waits for) the measurements to compute and cancels those to cancel;
    // either list may be null.
    virtual void Calculate(bool wait, std::vector<uint64_t>* compute, std::vector<uint64_t>* cancel) = 0;
    virtual std::shared_ptr<simulation::FieldPointsData> GetData(uint64_t measurementId, uint64_t fieldId) const = 0;
    virtual void AddListener(measurement::CalcListener* listener) = 0;
    virtual void RemoveListener(measurement::CalcListener* listener) = 0;

    // Drains the engine and empties the whole model; the settings stay.
    virtual void Clear() = 0;
    // Whether the engine thread or its pool holds jobs.
    virtual bool AnyJobsRunning() const = 0;
    virtual hardware::TransducerCacheData GetTransducerUIDData(math::Vector3T<double> position) const = 0;
    virtual HitTestMode getHitTestMode() const = 0;
    virtual void setHitTestMode(HitTestMode mode) = 0;

    virtual optimization::AutoSplayResult RunAutoSplay(const optimization::AutoSplayArguments& args) = 0;
};

} // namespace velmora
