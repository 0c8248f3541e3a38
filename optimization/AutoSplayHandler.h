#pragma once

#include "core/Lock.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/AutoSplayResult.h"
#include "optimization/CurveAlongS.h"
#include "optimization/EngineCallbacks.h"
#include "optimization/LevelAtXZ.h"
#include "optimization/ModelUIDs.h"
#include "optimization/OptimizationParams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
}

namespace velmora::optimization {

class AcousticOptimizer;
class CoverageTarget;
class GeometricOptimizer;

// Carries out one auto-splay request for a line-array cluster and, when there is one, its mirror
// twin: a geometric pass, a measurement of it, a second geometric pass against the measured level
// deviation and the choice of near-field corrections. The clusters carry the working
// configurations only while levels are measured; the run puts back what they had and hands its
// choices to the caller in the result. The model is seen only through the engine's callbacks.
//
// Every public operation holds the handler's lock. Lock order: the handler, then the optimisers
// and the parameters, then the coverage target, the coverage areas and the cross segments; the
// clusters' own locks are taken inside the model's operations.
class AutoSplayHandler
{
public:
    // Keeps the ids and the callbacks and fetches the cluster through getCluster.
    AutoSplayHandler(ClusterUidPair uids, ModelUIDs model, std::shared_ptr<EngineCallbacks> callbacks);
    AutoSplayHandler(const AutoSplayHandler&) = delete;
    AutoSplayHandler& operator=(const AutoSplayHandler&) = delete;
    ~AutoSplayHandler();

    // Prepares a run: the parameters for the cluster, the tuning file, target levels relative to
    // the reference one, the coverage line, the twin and both optimisers with their probe points.
    // False, with nothing changed, without callbacks or cluster, with fewer than 3 targets, or a
    // reference index not below their count.
    bool setOptimization(OptimizationParams params, std::pair<std::vector<LevelAtXZ>, uint64_t> targets);
    // Runs the prepared optimisation on the caller's thread and returns its result; "not run" for
    // a handler that was not prepared. The clusters are restored on every way out, exceptions
    // included; an exception of the passes or of the restore itself goes on to the caller.
    AutoSplayResult runAutoSplay();
    // Replaces the cross segments with the cuts of the audience surfaces by the cluster's
    // vertical plane, which stands upright along the cluster's heading whatever its roll; nothing
    // without cluster or callbacks.
    void computeCrossSegments();

    // For callers that read the members below under the handler's lock.
    const Lock& getLock() const { return lock; }
    std::shared_ptr<model::LoudspeakerCluster> getCluster() const;
    AreaCrossSegments getCrossSegments() const;
    uint64_t getPartnerUid() const;
    OptimizationParams getParams() const;
    std::shared_ptr<CoverageTarget> getCoverageTarget() const;
    std::shared_ptr<AcousticOptimizer> getAcousticOptimizer() const;
    std::shared_ptr<GeometricOptimizer> getGeometricOptimizer() const;

    // The level deviation the second geometric pass corrects by: all levels less the mean of own,
    // the levels of the cluster and its twin alone. The mean sums the levels that are not NaN over
    // all samples; it is 0 for no samples or a zero sum.
    static CurveAlongS levelDeviation(const CurveAlongS& all, const CurveAlongS& own);

    // The name of the optional tuning file, looked for in the working directory.
    static constexpr const char* tuningFileName = "MOParams.ini";
    // The user coefficient of the tuning file at path; unchanged when the file or the key is
    // missing or its value is no finite number.
    static double readUserCoefficient(const std::string& path, double current);

private:
    // Callers hold the lock.
    bool isMirrorTwin(const std::shared_ptr<model::LoudspeakerCluster>& candidate) const;
    void findMirrorTwin();
    void buildOptimizers(const std::vector<LevelAtXZ>& relative, uint64_t referenceIndex);
    AutoSplayResult runPasses();
    // The passes from the first engagement on; they leave their outcome in result.
    void runAcousticPasses();
    // Puts the clusters back; a restore that throws is written as one line to standard error and
    // its exception goes on to the caller, the clusters keeping what it managed.
    void restoreClusters();

    uint64_t clusterUid = 0;
    uint64_t partnerUid = 0;
    ModelUIDs modelUids;
    std::shared_ptr<EngineCallbacks> callbacks;
    OptimizationParams params;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    std::shared_ptr<CoverageTarget> coverageTarget;
    std::shared_ptr<GeometricOptimizer> geometricOptimizer;
    std::shared_ptr<AcousticOptimizer> acousticOptimizer;
    AutoSplayResult result;
    AreaCrossSegments crossSegments;
    mutable Lock lock;
};

} // namespace velmora::optimization
