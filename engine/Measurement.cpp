/*
 * Every method takes the measurement's lock, so the type, spec, run records and counters change
 * one caller at a time. A start reads cancelCount, installs its run with installJobIds, registers
 * flags with addCancelFlag, brackets the run with setBusy and finally drops its records with
 * dropJobIds. raiseCancelFlags reaches every run installed so far, and through the counter it also
 * reaches runs installed later.
 */
#include "engine/Measurement.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora {

Measurement::Measurement(MeasurementType measurementType)
    : type(measurementType)
{
}

Measurement::~Measurement() = default;

MeasurementType Measurement::getType() const
{
    std::lock_guard<const Lock> guard(lock);
    return type;
}

MeasurementSpec Measurement::getSpec() const
{
    std::lock_guard<const Lock> guard(lock);
    return spec;
}

void Measurement::setSpec(MeasurementSpec value)
{
    std::lock_guard<const Lock> guard(lock);
    spec = std::move(value);
}

bool Measurement::isBusy() const
{
    std::lock_guard<const Lock> guard(lock);
    return liveRuns > 0;
}

void Measurement::setBusy(bool value)
{
    std::lock_guard<const Lock> guard(lock);
    // Overlapping runs are counted: two begins and one end leave 1, so the measurement stays busy.
    // An end when the count is already 0 is ignored.
    if (value)
        ++liveRuns;
    else if (liveRuns > 0)
        --liveRuns;
}

uint64_t Measurement::cancelCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return cancels;
}

std::shared_ptr<SaferVector<uint64_t>> Measurement::installJobIds(uint64_t cancelsSeen)
{
    std::lock_guard<const Lock> guard(lock);
    Run run;
    run.jobIds = std::make_shared<SaferVector<uint64_t>>();
    // Example: a start reads 3, and a cancel raises the count to 4 before this call, so the run is
    // installed already cancelled.
    run.cancelled = cancels != cancelsSeen;
    runs.push_back(run);
    // This is the same list the stored record holds, so the pointer identifies the run in
    // addCancelFlag and dropJobIds.
    return run.jobIds;
}

std::vector<uint64_t> Measurement::copyJobIds() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> ids;
    for (const Run& run : runs)
    {
        const std::vector<uint64_t> own = run.jobIds->snapshot();
        // The ids are concatenated run by run, in the order the runs were installed.
        ids.insert(ids.end(), own.begin(), own.end());
    }
    return ids;
}

void Measurement::addCancelFlag(const std::shared_ptr<SaferVector<uint64_t>>& run,
                                std::shared_ptr<std::atomic<bool>> flag)
{
    std::lock_guard<const Lock> guard(lock);
    for (Run& r : runs)
        if (r.jobIds == run)
        {
            // A null flag is stored but never raised.
            if (r.cancelled && flag)
                flag->store(true);
            r.cancelFlags.push_back(std::move(flag));
            return;
        }
}

void Measurement::raiseCancelFlags()
{
    std::lock_guard<const Lock> guard(lock);
    ++cancels;
    for (Run& run : runs)
    {
        run.cancelled = true;
        for (const auto& flag : run.cancelFlags)
            if (flag)
                flag->store(true);
    }
}

void Measurement::dropJobIds(const std::shared_ptr<SaferVector<uint64_t>>& run)
{
    std::lock_guard<const Lock> guard(lock);
    // Runs are matched by pointer identity, so an unknown list removes nothing.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [&run](const Run& r) { return r.jobIds == run; }), runs.end());
}

void Measurement::clearJobIds()
{
    std::lock_guard<const Lock> guard(lock);
    runs.clear();
}

} // namespace velmora
