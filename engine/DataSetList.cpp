#include "engine/DataSetList.h"

namespace velmora::measurement {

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
    if (--steps >= 1)
        return;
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

void DataSetList::setData(uint64_t measurementId, uint64_t fieldId, std::shared_ptr<simulation::FieldPointsData> data)
{
    std::lock_guard<const Lock> guard(lock);
    results[Key{ measurementId, fieldId }] = std::move(data);
}

} // namespace velmora::measurement
