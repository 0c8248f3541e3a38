#pragma once

#include "core/concurrency/JobId.h"
#include "core/math/Vector3T.h"

#include <memory>
#include <vector>

namespace velmora::concurrency {
class JobWrapper;
}

namespace velmora::measurement {

class ArrivalSource;
class DataSetList;

// What the stages of a calculation see of the engine: the clusters as arrival sources, the
// surfaces' occlusion test, where jobs are queued, and the result store. Nothing else of the
// engine is reached from a calculation thread.
class CalcModelView
{
public:
    virtual ~CalcModelView() = default;

    // False once the engine has let go of its model root, its surfaces or its engine thread: a
    // stage that finds it so stops.
    virtual bool isLive() const = 0;
    // The model's clusters in child order.
    virtual std::vector<std::shared_ptr<ArrivalSource>> getSources() const = 0;
    // Whether a surface lies on the segment between the two world positions.
    virtual bool isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const = 0;
    // Queues a job on the engine's CPU pool; 0 when it was refused (and destroyed).
    virtual concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) = 0;
    // Worker threads of the CPU pool; 0 without a pool.
    virtual int getPoolThreads() const = 0;
    // GPUs that can sum for the calculation now starting; 0 where GPU summation is not offered.
    virtual int getGPUCount() const = 0;
    virtual DataSetList& getResultStore() = 0;
};

} // namespace velmora::measurement
