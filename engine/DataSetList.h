#pragma once

#include "core/Lock.h"
#include "engine/CalcListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>

namespace velmora::simulation {
class FieldPointsData;
}

namespace velmora::measurement {

// The engine's result store and listener hub. Every call of a listener happens under lock, so
// removeListener ends all calls to that listener. lock is never taken under the measurement
// container's lock. done (under mutex) is false from the first step of a run until its last step
// ends.
class DataSetList
{
public:
    using Key = std::tuple<uint64_t, uint64_t>; // (measurement UID, field-point-set UID)

    DataSetList() = default;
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
    bool isDone() const;

    std::shared_ptr<simulation::FieldPointsData> getData(uint64_t measurementId, uint64_t fieldId) const;
    void setData(uint64_t measurementId, uint64_t fieldId, std::shared_ptr<simulation::FieldPointsData> data);

    const Lock& getLock() const { return lock; }

private:
    std::map<Key, std::shared_ptr<simulation::FieldPointsData>> results;
    std::unordered_set<CalcListener*> listeners;
    std::atomic<int32_t> steps{ 0 };
    Lock lock;
    mutable std::mutex mutex;
    std::condition_variable condition;
    bool done = true;
};

} // namespace velmora::measurement
