#pragma once

#include "core/Lock.h"
#include "core/SaferVector.h"
#include "engine/Measurement.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora {

// The engine's measurements by UID. Unknown UIDs are never an error: queries answer false, 0,
// the zero spec or empty, and changes are ignored.
//
// Lock order: the container's lock, then a measurement's lock, then the lock of one of its
// parts. The result store's lock is never taken under the container's lock.
class Simulation
{
public:
    Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
    ~Simulation();

    uint64_t createMeasurement(MeasurementType type);
    void removeMeasurements(const std::vector<uint64_t>& ids);
    void removeAllMeasurements();

    bool hasMeasurement(uint64_t id) const;
    std::size_t size() const;
    // All UIDs, or with a filter those of that type, in the map's own order.
    std::vector<uint64_t> getMeasurementsList(const MeasurementType* filter) const;

    // Adds every UID to the member group; false for an unknown measurement.
    bool addMembers(uint64_t id, const std::vector<uint64_t>& groups);
    // True when the member group became smaller.
    bool removeMembers(uint64_t id, const std::vector<uint64_t>& groups);
    std::vector<uint64_t> getMeasurementGroupList(uint64_t id) const;

    MeasurementType getMeasurementType(uint64_t id) const;
    MeasurementSpec getMeasurementSpec(uint64_t id) const;
    void setMeasurementSpec(uint64_t id, MeasurementSpec spec);
    bool isBusy(uint64_t id) const;
    // A run of the measurement begins (true) or ends (false); see Measurement::setBusy.
    void setBusy(uint64_t id, bool busy);

    // Job records of one run of the calculation (Measurement). cancelCount is 0 and installJobIds
    // returns null for an unknown measurement.
    uint64_t cancelCount(uint64_t id) const;
    std::shared_ptr<SaferVector<uint64_t>> installJobIds(uint64_t id, uint64_t cancelsSeen);
    void addCancelFlag(uint64_t id, const std::shared_ptr<SaferVector<uint64_t>>& run,
                       std::shared_ptr<std::atomic<bool>> flag);
    void dropJobIds(uint64_t id, const std::shared_ptr<SaferVector<uint64_t>>& run);
    std::vector<uint64_t> copyJobIds(uint64_t id) const;
    void raiseCancelFlags(uint64_t id);
    void clearJobIds(uint64_t id);

private:
    // The caller holds lock.
    Measurement* find(uint64_t id) const;

    Lock lock;
    // Held through unique_ptr: a measurement is never copied or moved once made.
    std::unordered_map<uint64_t, std::unique_ptr<Measurement>> measurements;
};

} // namespace velmora
