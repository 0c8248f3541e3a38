#pragma once

#include "core/Lock.h"
#include "engine/CalcListener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace velmora::simulation {
class FieldPointsData;
}

namespace velmora::measurement {

// The engine's result store and listener hub. Every call of a listener happens under lock, so
// removeListener ends all calls to that listener. lock is never taken under the measurement
// container's lock. done (under mutex) is false from the first step of a run until its last step
// ends.
//
// A result record belongs to its measurement: it is dropped when the measurement is removed or
// recalculated without that field-point set, and a record of a measurement that no longer
// exists is never stored.
class DataSetList
{
public:
    using Key = std::tuple<uint64_t, uint64_t>; // (measurement UID, field-point-set UID)
    // Whether the engine still holds the measurement; asked under lock, so an owner that removes a
    // measurement first and drops its records second leaves no record behind.
    using MeasurementCheck = std::function<bool(uint64_t measurementId)>;

    // Without a check every record is stored.
    explicit DataSetList(MeasurementCheck isMeasurement = nullptr);
    DataSetList(const DataSetList&) = delete;
    DataSetList& operator=(const DataSetList&) = delete;

    void addListener(CalcListener* listener);
    void removeListener(CalcListener* listener);
    void removeAllListeners();
    std::size_t listenerCount() const;

    // OnCalcEnd(canceled) to every listener when a calculation step is running.
    void notifyCalcEndIfRunning(bool canceled);
    void notifyMeasurementComplete(uint64_t measurementId, bool canceled);

    // Step accounting of a calculation run: the first step sends OnCalcStart, the last
    // OnCalcEnd(false) and wakes a waiter.
    void onCalcStepStart();
    void onCalcStepEnd();
    int32_t getSteps() const { return steps.load(); }

    // Blocks until no run is in progress; returns at once when none is.
    void waitUntilDone();
    // The same, for at most `limit`; false when a run was still in progress then.
    bool waitUntilDone(std::chrono::milliseconds limit);
    bool isDone() const;

    std::shared_ptr<simulation::FieldPointsData> getData(uint64_t measurementId, uint64_t fieldId) const;
    // False, storing nothing, when the measurement is gone.
    bool setData(uint64_t measurementId, uint64_t fieldId, std::shared_ptr<simulation::FieldPointsData> data);
    // setData, then, when stored, OnCalcData(fieldId) to every listener, all under lock. Nothing
    // is stored while cancel (when given) is raised, tested under lock: a reader that takes the
    // lock after raising it never sees the cancelled result appear. stored (when given) is raised
    // under lock when the data is stored, so that a reader under lock sees the mark and the
    // record together.
    bool publishData(uint64_t measurementId, uint64_t fieldId, std::shared_ptr<simulation::FieldPointsData> data,
                     const std::atomic<bool>* cancel = nullptr, std::atomic<bool>* stored = nullptr);
    // Drop the records of one measurement, all of its records except those of the listed
    // field-point sets, or every record. The records are destroyed outside lock.
    void removeData(uint64_t measurementId);
    void retainData(uint64_t measurementId, const std::vector<uint64_t>& fieldIds);
    void removeAllData();
    std::size_t resultCount() const;

    const Lock& getLock() const { return lock; }

private:
    // Moves the records of the measurement for which drop(field UID) holds out of results.
    std::vector<std::shared_ptr<simulation::FieldPointsData>>
    takeData(uint64_t measurementId, const std::function<bool(uint64_t)>& drop);

    const MeasurementCheck isMeasurement;
    std::map<Key, std::shared_ptr<simulation::FieldPointsData>> results;
    std::unordered_set<CalcListener*> listeners;
    std::atomic<int32_t> steps{ 0 };
    Lock lock;
    mutable std::mutex mutex;
    std::condition_variable condition;
    bool done = true;
};

} // namespace velmora::measurement
