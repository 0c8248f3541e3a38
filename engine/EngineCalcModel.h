#pragma once

#include "engine/CalcModelView.h"

#include <memory>

namespace velmora::concurrency {
class EngineThread;
}
namespace velmora::model {
class ClusterSystemImpl;
class Surfaces;
}

namespace velmora::measurement {

// The engine's own view for its calculations. It refers to the engine's holders of its model
// root, surfaces and engine thread (not to copies of their pointers), so a stage that runs after
// the engine dropped one of them sees the null; the engine outlives every calculation it starts.
class EngineCalcModel : public CalcModelView
{
public:
    EngineCalcModel(const std::unique_ptr<model::ClusterSystemImpl>& modelRoot,
                    const std::unique_ptr<model::Surfaces>& surfaces,
                    const std::unique_ptr<concurrency::EngineThread>& engineThread, DataSetList& resultStore,
                    int poolThreads);

    bool isLive() const override;
    std::vector<std::shared_ptr<ArrivalSource>> getSources() const override;
    bool isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const override;
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override;
    int getPoolThreads() const override;
    // No GPU summation is offered yet.
    int getGPUCount() const override;
    DataSetList& getResultStore() override;

private:
    const std::unique_ptr<model::ClusterSystemImpl>& modelRoot;
    const std::unique_ptr<model::Surfaces>& surfaces;
    const std::unique_ptr<concurrency::EngineThread>& engineThread;
    DataSetList& store;
    const int poolThreads;
};

} // namespace velmora::measurement
