#pragma once

#include "core/Lock.h"
#include "optimization/AutoSplayResult.h"
#include "optimization/CurveAlongS.h"
#include "optimization/Keel.h"
#include "optimization/PointXZ.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
}

namespace velmora::optimization {

class ArrayKeel;
class CoverageTarget;
class OptimizationParams;
class OvershootKeel;

// Chooses the splay of every joint of a line array and the array's pitch so that the array's front
// outline follows a theoretical keel aimed at the audience. Purely geometric: cabinet rays are cut
// with the audience, splays are picked from the top cabinet's allowed names. It never writes into
// the cluster; its decisions are the result and the parameters' undershoot (and, with a locked top,
// the top overshoot).
//
// Lock order: the optimiser's lock, then the parameters'; or a keel's lock, then its placement's;
// or the coverage target's, then its coverage areas', then their cross segments'.
class GeometricOptimizer
{
public:
    // The keel is placed at keelOrigin (x 0, z the cluster's height). Starts with an empty
    // overshoot keel.
    GeometricOptimizer(std::shared_ptr<OptimizationParams> params, std::shared_ptr<CoverageTarget> coverageTarget,
                       std::shared_ptr<model::LoudspeakerCluster> cluster, PointXZ keelOrigin);
    GeometricOptimizer(const GeometricOptimizer&) = delete;
    GeometricOptimizer& operator=(const GeometricOptimizer&) = delete;

    // One full pass: overshoot keel, splay floor, a core run without undershoot, the undershoot
    // loop. Ends in state 1 with the cabinets filled, state 30 when the theoretical keel cannot be
    // reached, or state 0 for any other failure. Never throws.
    void runOptimization();
    // A copy of the last pass's result, taken under the optimiser's lock.
    AutoSplayResult getResult() const;
    // The level deviation along the audience that a second pass raises the target by.
    void setSplDeviation(CurveAlongS deviation);

    // The steps of a pass; runOptimization calls them in order.
    void runUndershootLoop();
    // Aim points, theoretical keel, then the array keel with one splay chosen per cabinet below the
    // top overshoot. False without coverage target or parameters, when the theoretical keel
    // cannot be built (state 30), when no loudspeaker is left, or when no allowed splay fits a
    // joint.
    bool coreRunner();
    // In cabinets, how far the array's lowest coverage falls short of (positive) or beyond
    // (negative) the start of the audience, to 1/undershootRounding cabinet. NaN without an array
    // keel, coverage areas or parameters; -0.5 when the lowest hitting cabinet or the one above it
    // does not reach the audience.
    double computeActualUndershoot();
    // The keel the array ought to have below its top overshoot: samples aimed at the aim points,
    // as long as the target level there asks. State 30 when an aim point cannot be faced, when
    // there are no aim points, or fewer than 7 samples to build.
    void constructTheoreticalKeel();

    // A splay name with its angle in degrees.
    struct NamedAngle
    {
        std::string name;
        double degrees = 0.0;
    };
    // The widest candidate when the desired angle is wider still, the narrowest when it is
    // narrower still, else the nearest; on a tie the one examined first. Candidates must not be
    // empty.
    static const NamedAngle& chooseSplay(const std::vector<NamedAngle>& candidates, double desiredDegrees);
    // The undershoot of the tried pair (undershoot, actual undershoot) whose actual undershoot lies
    // closest to the goal; a later pair wins a tie. 0 for no history.
    static double bestUndershoot(const std::vector<std::pair<double, double>>& history, double goal);
    // The next change of the undershoot: the gain times how far the actual undershoot is from the
    // goal, cut so that at least two cabinets stay between top overshoot and undershoot.
    static double undershootStep(double actual, double goal, double gain, double between);

    // What a pass built, for the handler and for inspection.
    std::shared_ptr<OvershootKeel> getOvershootKeel() const;
    void setOvershootKeel(std::shared_ptr<OvershootKeel> keel);
    std::shared_ptr<ArrayKeel> getArrayKeel() const;
    std::vector<Keel::KeelPoint> getTheoreticalKeel() const;
    std::vector<Keel::KeelPoint> getUniformKeel() const;
    std::optional<CurveAlongS> getAimAngles() const;
    std::optional<CurveAlongS> getAimDistances() const;
    std::vector<std::string> getExcludedSplays() const;

private:
    // Steps of runOptimization; callers hold the lock.
    void runPass();
    // False when the cluster has no loudspeaker to start the keel with.
    bool buildOvershootKeel();
    // The floor is the narrowest splay the top overshoot keeps, or else the current splay of the
    // cabinet after the top one; a floor wider than 1 degree is 1 degree. Excluded are the names
    // whose angle lies below the floor's, however they are spelt.
    void excludeSplaysBelowFloor();
    void fillResult();

    std::shared_ptr<OptimizationParams> params;
    std::shared_ptr<CoverageTarget> coverageTarget;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    CurveAlongS splDeviation; // empty on a first pass
    PointXZ keelOrigin;
    AutoSplayResult result;
    Keel theoreticalKeel; // points with their running chord length
    Keel uniformKeel; // the theoretical keel resampled to equal spacing: the splay choice's targets
    std::shared_ptr<OvershootKeel> overshootKeel; // the top cabinets whose splays a pass keeps
    std::shared_ptr<ArrayKeel> arrayKeel; // null until a core run completes
    std::optional<CurveAlongS> aimAngles; // per theoretical-keel sample, radians
    std::optional<CurveAlongS> aimDistances; // per theoretical-keel sample, metres
    std::vector<std::string> excludedSplays; // below the splay floor, never chosen
    mutable Lock lock;
};

} // namespace velmora::optimization
