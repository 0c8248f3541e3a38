/*
 * Keeps the published field-point results of calculations, keyed by measurement and field id,
 * together with a set of calc listeners and a count of open calculation steps. Steps bracket their
 * work with onCalcStepStart and onCalcStepEnd: the first start of a run clears the done flag and
 * announces OnCalcStart, and the last end announces OnCalcEnd and wakes every waitUntilDone
 * caller. Results enter through setData or publishData, which refuse ids the measurement check
 * rejects, and leave through takeData and its wrappers. The listeners and results share one lock,
 * while the done flag has its own mutex and condition.
 */
#include "engine/DataSetList.h"

#include "engine/FieldPointsData.h"

#include <algorithm>
#include <utility>

namespace velmora::measurement {

// An empty check accepts every measurement id in setData.
DataSetList::DataSetList(MeasurementCheck check) : isMeasurement(std::move(check)) {}

void DataSetList::addListener(CalcListener* listener)
{
    std::lock_guard<const Lock> guard(lock);
    listeners.insert(listener);
}

void DataSetList::removeListener(CalcListener* listener)
{
    std::lock_guard<const Lock> guard(lock);
    listeners.erase(listener);
}

void DataSetList::removeAllListeners()
{
    std::lock_guard<const Lock> guard(lock);
    listeners.clear();
}

std::size_t DataSetList::listenerCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return listeners.size();
}

// Nothing is announced when no step is open; steps is not reset here, so the closing onCalcStepEnd
// still announces OnCalcEnd(false).
void DataSetList::notifyCalcEndIfRunning(bool canceled)
{
    std::lock_guard<const Lock> guard(lock);
    if (steps.load() > 0)
        for (CalcListener* listener : listeners)
            listener->OnCalcEnd(canceled);
}

void DataSetList::notifyMeasurementComplete(uint64_t measurementId, bool canceled)
{
    std::lock_guard<const Lock> guard(lock);
    for (CalcListener* listener : listeners)
        listener->OnMeasurementComplete(measurementId, canceled);
}

void DataSetList::onCalcStepStart()
{
    std::lock_guard<const Lock> guard(lock);
    // Only the step that opens a run (steps at 0) clears done and announces the start; three
    // overlapping steps give one OnCalcStart.
    if (steps.load() == 0)
    {
        {
            std::lock_guard<std::mutex> doneGuard(mutex);
            done = false;
        }
        for (CalcListener* listener : listeners)
            listener->OnCalcStart();
    }
    ++steps;
}

void DataSetList::onCalcStepEnd()
{
    std::lock_guard<const Lock> guard(lock);
    // Other steps are still open, so the run is not over.
    if (--steps >= 1)
        return;
    // Resets a count that an unmatched end drove below zero, so the next start opens a new run.
    steps.store(0);
    for (CalcListener* listener : listeners)
        listener->OnCalcEnd(false);
    {
        std::lock_guard<std::mutex> doneGuard(mutex);
        done = true;
    }
    // Every waiter, not one: more than one caller may wait for the same run.
    condition.notify_all();
}

void DataSetList::waitUntilDone()
{
    std::unique_lock<std::mutex> doneGuard(mutex);
    condition.wait(doneGuard, [this] { return done; });
}

// Returns false when limit passes before the run ends, and true at once if done is already set.
bool DataSetList::waitUntilDone(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> doneGuard(mutex);
    return condition.wait_for(doneGuard, limit, [this] { return done; });
}

bool DataSetList::isDone() const
{
    std::lock_guard<std::mutex> doneGuard(mutex);
    return done;
}

std::shared_ptr<simulation::FieldPointsData> DataSetList::getData(uint64_t measurementId, uint64_t fieldId) const
{
    std::lock_guard<const Lock> guard(lock);
    const auto it = results.find(Key{ measurementId, fieldId });
    return it != results.end() ? it->second : nullptr;
}

bool DataSetList::setData(uint64_t measurementId, uint64_t fieldId, std::shared_ptr<simulation::FieldPointsData> data)
{
    std::shared_ptr<simulation::FieldPointsData> replaced; // destroyed after the lock is released
    std::lock_guard<const Lock> guard(lock);
    // A measurement the check refuses stores nothing and returns false; an existing entry for the
    // same pair is replaced.
    if (isMeasurement && !isMeasurement(measurementId))
        return false;
    auto& slot = results[Key{ measurementId, fieldId }];
    replaced = std::exchange(slot, std::move(data));
    return true;
}

bool DataSetList::publishData(uint64_t measurementId, uint64_t fieldId,
                              std::shared_ptr<simulation::FieldPointsData> data, const std::atomic<bool>* cancel,
                              std::atomic<bool>* stored)
{
    std::lock_guard<const Lock> guard(lock);
    // Cancellation is checked under the lock, so a canceled job stores nothing and notifies no
    // one; stored is set before the listeners hear OnCalcData.
    if ((cancel && cancel->load()) || !setData(measurementId, fieldId, std::move(data)))
        return false;
    if (stored)
        stored->store(true);
    for (CalcListener* listener : listeners)
        listener->OnCalcData(fieldId);
    return true;
}

std::vector<std::shared_ptr<simulation::FieldPointsData>>
DataSetList::takeData(uint64_t measurementId, const std::function<bool(uint64_t)>& drop)
{
    // The removed data goes to the caller, so it is released only after the lock is.
    std::vector<std::shared_ptr<simulation::FieldPointsData>> taken;
    std::lock_guard<const Lock> guard(lock);
    // Keys order by measurement, then field, so field 0 finds this measurement's first entry and
    // the loop walks only its contiguous range.
    auto it = results.lower_bound(Key{ measurementId, 0 });
    while (it != results.end() && std::get<0>(it->first) == measurementId)
    {
        if (drop(std::get<1>(it->first)))
        {
            taken.push_back(std::move(it->second));
            it = results.erase(it);
        }
        else
            ++it;
    }
    return taken;
}

void DataSetList::removeData(uint64_t measurementId)
{
    takeData(measurementId, [](uint64_t) { return true; });
}

void DataSetList::retainData(uint64_t measurementId, const std::vector<uint64_t>& fieldIds)
{
    takeData(measurementId, [&fieldIds](uint64_t field) {
        // Drops every field not listed; a listed field with no stored result changes nothing.
        return std::find(fieldIds.begin(), fieldIds.end(), field) == fieldIds.end();
    });
}

void DataSetList::removeAllData()
{
    // Swapping under the lock lets taken release all the data after the lock is released, when it
    // goes out of scope.
    std::map<Key, std::shared_ptr<simulation::FieldPointsData>> taken;
    {
        std::lock_guard<const Lock> guard(lock);
        taken.swap(results);
    }
}

std::size_t DataSetList::resultCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return results.size();
}

} // namespace velmora::measurement
