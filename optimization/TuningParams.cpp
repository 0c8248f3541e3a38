/*
 * Copies the optimiser's tuning constants between instances under both objects' locks.
 */
#include "optimization/TuningParams.h"

#include "core/ScopedLockPair.h"

namespace velmora::optimization {

TuningParams::TuningParams(const TuningParams& other)
{
    // The new object's lock is default-constructed before it is taken, and only the constant
    // fields are copied, by copyFrom.
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
}

TuningParams& TuningParams::operator=(const TuningParams& other)
{
    // Assignment replaces every value, so a userCoefficient read from the tuning file travels with
    // the copy.
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
    return *this;
}

void TuningParams::copyFrom(const TuningParams& other)
{
    // Every field except the lock is listed here by hand; a field added to the struct but not here
    // keeps its default in every copy, including the copies getTuningParams returns.
    splayWindowFarUp = other.splayWindowFarUp;
    splayWindowFarDown = other.splayWindowFarDown;
    splayWindowMidUp = other.splayWindowMidUp;
    splayWindowMidDown = other.splayWindowMidDown;
    splayWindowNearUp = other.splayWindowNearUp;
    splayWindowNearDown = other.splayWindowNearDown;
    aimWeightScale = other.aimWeightScale;
    aimWeightFloor = other.aimWeightFloor;
    farAimDistance = other.farAimDistance;
    nearAimDistance = other.nearAimDistance;
    farBlendWeight = other.farBlendWeight;
    nearBlendWeight = other.nearBlendWeight;
    undershootGain = other.undershootGain;
    undershootRelaxation = other.undershootRelaxation;
    undershootTarget = other.undershootTarget;
    undershootRounding = other.undershootRounding;
    undershootTolerance = other.undershootTolerance;
    undershootMaxIterations = other.undershootMaxIterations;
    findMirrorTwin = other.findMirrorTwin;
    initialAimPointCount = other.initialAimPointCount;
    nfcSensitivityThreshold = other.nfcSensitivityThreshold;
    nfcProbeValue = other.nfcProbeValue;
    maxDeviationBoost = other.maxDeviationBoost;
    userCoefficient = other.userCoefficient;
    maxTargetTilt = other.maxTargetTilt;
}

} // namespace velmora::optimization
