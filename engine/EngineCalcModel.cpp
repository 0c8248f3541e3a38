/*
 * Implements the engine's calculation view by reading the engine's holders at call time. Each
 * query returns an empty, false or zero answer when its holder is null, so a stage running after
 * the engine dropped one of them gets that answer.
 */
#include "engine/EngineCalcModel.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/concurrency/EngineThread.h"
#include "engine/ClusterArrivalSource.h"
#include "engine/Surfaces.h"
#include "hardware/model/ClusterSystemImpl.h"

namespace velmora::measurement {

EngineCalcModel::EngineCalcModel(const std::unique_ptr<model::ClusterSystemImpl>& root,
                                 const std::unique_ptr<model::Surfaces>& surfaceHolder,
                                 const std::unique_ptr<concurrency::EngineThread>& threadHolder,
                                 DataSetList& resultStore, int threads)
    : modelRoot(root), surfaces(surfaceHolder), engineThread(threadHolder), store(resultStore), poolThreads(threads)
{
}

bool EngineCalcModel::isLive() const
{
    return modelRoot && surfaces && engineThread;
}

std::vector<std::shared_ptr<ArrivalSource>> EngineCalcModel::getSources() const
{
    std::vector<std::shared_ptr<ArrivalSource>> sources;
    if (!modelRoot)
        return sources;
    // A null cluster still gets a null entry, so each position matches the child the root
    // returned.
    for (auto& cluster : modelRoot->getChildren<model::LoudspeakerClusterImpl>())
        sources.push_back(cluster ? std::make_shared<ClusterArrivalSource>(std::move(cluster)) : nullptr);
    return sources;
}

bool EngineCalcModel::isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const
{
    return surfaces && surfaces->isOccluded(from, to);
}

concurrency::JobId EngineCalcModel::addJob(std::unique_ptr<concurrency::JobWrapper> job)
{
    // Without an engine thread nothing is queued and 0 is returned.
    return engineThread ? engineThread->addJob(std::move(job), true) : 0;
}

int EngineCalcModel::getPoolThreads() const
{
    // Reports 0 once the engine thread is gone, although poolThreads keeps its constructor value.
    return engineThread ? poolThreads : 0;
}

int EngineCalcModel::getGPUCount() const
{
    return 0;
}

DataSetList& EngineCalcModel::getResultStore()
{
    return store;
}

} // namespace velmora::measurement
