#pragma once

#include "core/Lock.h"
#include "optimization/TuningParams.h"

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The parameters of one optimisation: the tuning values, the request's constraints and the keel
// sample counts derived from the cabinet count. Sample counts are signed: the undershoot loop may
// drive the undershoot negative, and an overshoot or undershoot larger than the cluster leaves a
// negative remainder rather than a wrapped count.
class OptimizationParams
{
public:
    OptimizationParams() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument.
    OptimizationParams(const OptimizationParams& other);
    OptimizationParams& operator=(const OptimizationParams& other);

    // Stores both; the sample counts are not recomputed.
    void setTopConstraint(bool lockTop, double topOvershootCabinets);
    void setGrouping(std::vector<uint64_t> grouping);
    // Stores the count, sets the undershoot to 0 and recomputes the sample counts.
    void setCabinetCount(uint64_t count);
    // Stores the undershoot and recomputes the sample counts; a non-finite value changes nothing.
    void setUndershoot(double undershootCabinets);
    TuningParams getTuningParams() const;

    bool getLockTop() const;
    double getTopOvershootCabinets() const;
    double getUndershootCabinets() const;
    std::vector<uint64_t> getGrouping() const;
    uint64_t getCabinetCount() const;
    // Keel samples: the whole array, the top overshoot, the undershoot, and what is left between.
    int64_t getTotalSamples() const;
    int64_t getTopSamples() const;
    int64_t getUndershootSamples() const;
    int64_t getRemainingSamples() const;

private:
    void copyFrom(const OptimizationParams& other);
    // Caller holds the lock.
    void computeSamples();

    TuningParams tuning;
    double topOvershootCabinets = 0.5;
    bool lockTop = false;
    double undershootCabinets = 0.0;
    std::vector<uint64_t> grouping;
    uint64_t cabinetCount = 0;
    int64_t totalSamples = 0;
    int64_t topSamples = 0;
    int64_t undershootSamples = 0;
    int64_t remainingSamples = 0;
    Lock lock;
};

} // namespace velmora::optimization
