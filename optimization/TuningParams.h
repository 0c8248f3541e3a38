#pragma once

#include "core/Lock.h"

#include <cstdint>

namespace velmora::optimization {

// The fixed constants of the optimiser's algorithms. Every instance starts with these values;
// only userCoefficient is ever replaced (from the tuning file). Readers work on a copy
// (OptimizationParams::getTuningParams); the lock guards copying.
struct TuningParams
{
    TuningParams() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument.
    TuningParams(const TuningParams& other);
    TuningParams& operator=(const TuningParams& other);

    // Splay steps allowed above and below the previous joint's splay, by the largest aim distance:
    // beyond farAimDistance, beyond nearAimDistance only, and otherwise.
    int64_t splayWindowFarUp = 1;
    int64_t splayWindowFarDown = -1;
    int64_t splayWindowMidUp = 2;
    int64_t splayWindowMidDown = -1;
    int64_t splayWindowNearUp = 3;
    int64_t splayWindowNearDown = -2;
    double aimWeightScale = 2.0; // factor of the aim-point weights
    double aimWeightFloor = 0.15; // lower bound of the aim-point weights
    double farAimDistance = 100.0; // metres
    double nearAimDistance = 50.0; // metres
    double farBlendWeight = 0.0;
    double nearBlendWeight = 0.5;
    double undershootGain = 0.3;
    double undershootRelaxation = 0.3;
    double undershootTarget = 0.0; // cabinets
    double undershootRounding = 1000.0; // the actual undershoot is rounded to 1/1000 cabinet
    double undershootTolerance = 0.02; // cabinets
    int64_t undershootMaxIterations = 50;
    bool findMirrorTwin = true; // look for a mirrored twin when the request names none
    int64_t initialAimPointCount = 60; // aim points of the acoustic pass
    double nfcSensitivityThreshold = 0.4; // dB per correction step a group must reach to be searched
    double nfcProbeValue = -1.0; // correction set on a group to measure its sensitivity
    double maxDeviationBoost = 6.0; // dB, largest raise of the target from the level deviation
    double userCoefficient = 1.0; // of the target tilt; "MOParams.ini" may replace it
    double maxTargetTilt = 3.0; // dB, largest tilt across the target

private:
    void copyFrom(const TuningParams& other);

    Lock lock;
};

} // namespace velmora::optimization
