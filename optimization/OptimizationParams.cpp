/*
 * Holds one optimisation's parameters behind a single lock: setters write under it, getters return
 * copies under it, and copies take both objects' locks through ScopedLockPair before copyFrom
 * runs. The keel sample counts are derived state, rebuilt by computeSamples only from
 * setCabinetCount and setUndershoot. A top constraint set afterwards therefore reaches the counts
 * only at the next of those two calls.
 */
#include "optimization/OptimizationParams.h"

#include "core/ScopedLockPair.h"
#include "optimization/KeelSamplesPerCabinet.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace velmora::optimization {

OptimizationParams::OptimizationParams(const OptimizationParams& other)
{
    ScopedLockPair both(other.lock, lock);
    // The derived sample counts are copied as they stand rather than recomputed, so the copy keeps
    // whatever counts the source held, even ones made before a later setTopConstraint.
    copyFrom(other);
}

OptimizationParams& OptimizationParams::operator=(const OptimizationParams& other)
{
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
    return *this;
}

void OptimizationParams::copyFrom(const OptimizationParams& other)
{
    tuning = other.tuning;
    topOvershootCabinets = other.topOvershootCabinets;
    lockTop = other.lockTop;
    undershootCabinets = other.undershootCabinets;
    grouping = other.grouping;
    cabinetCount = other.cabinetCount;
    totalSamples = other.totalSamples;
    topSamples = other.topSamples;
    undershootSamples = other.undershootSamples;
    remainingSamples = other.remainingSamples;
}

void OptimizationParams::setTopConstraint(bool lockTopValue, double overshoot)
{
    std::lock_guard<const Lock> guard(lock);
    lockTop = lockTopValue;
    topOvershootCabinets = overshoot;
}

void OptimizationParams::setGrouping(std::vector<uint64_t> value)
{
    std::lock_guard<const Lock> guard(lock);
    grouping = std::move(value);
}

void OptimizationParams::setCabinetCount(uint64_t count)
{
    std::lock_guard<const Lock> guard(lock);
    cabinetCount = count;
    // A new cabinet count invalidates any undershoot found for the old one, so the undershoot is
    // cleared before the counts are derived.
    undershootCabinets = 0.0;
    computeSamples();
}

void OptimizationParams::setUndershoot(double value)
{
    std::lock_guard<const Lock> guard(lock);
    if (!std::isfinite(value))
        return;
    undershootCabinets = value;
    computeSamples();
}

void OptimizationParams::computeSamples()
{
    // Each count comes from cabinetsToSamples on its own cabinet figure; the remainder is plain
    // signed subtraction, so 300 total, 15 top and 30 undershoot samples leave 255, and 30, 15 and
    // 30 leave -15.
    totalSamples = cabinetsToSamples(static_cast<double>(cabinetCount));
    topSamples = cabinetsToSamples(topOvershootCabinets);
    undershootSamples = cabinetsToSamples(undershootCabinets);
    remainingSamples = totalSamples - topSamples - undershootSamples;
}

TuningParams OptimizationParams::getTuningParams() const
{
    std::lock_guard<const Lock> guard(lock);
    return tuning;
}

bool OptimizationParams::getLockTop() const
{
    std::lock_guard<const Lock> guard(lock);
    return lockTop;
}

double OptimizationParams::getTopOvershootCabinets() const
{
    std::lock_guard<const Lock> guard(lock);
    return topOvershootCabinets;
}

double OptimizationParams::getUndershootCabinets() const
{
    std::lock_guard<const Lock> guard(lock);
    return undershootCabinets;
}

std::vector<uint64_t> OptimizationParams::getGrouping() const
{
    std::lock_guard<const Lock> guard(lock);
    return grouping;
}

uint64_t OptimizationParams::getCabinetCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return cabinetCount;
}

// Each getter locks on its own, so reading total and remaining in two calls can straddle a setter;
// copying the whole object gives one consistent set.
int64_t OptimizationParams::getTotalSamples() const
{
    std::lock_guard<const Lock> guard(lock);
    return totalSamples;
}

int64_t OptimizationParams::getTopSamples() const
{
    std::lock_guard<const Lock> guard(lock);
    return topSamples;
}

int64_t OptimizationParams::getUndershootSamples() const
{
    std::lock_guard<const Lock> guard(lock);
    return undershootSamples;
}

int64_t OptimizationParams::getRemainingSamples() const
{
    std::lock_guard<const Lock> guard(lock);
    return remainingSamples;
}

} // namespace velmora::optimization
