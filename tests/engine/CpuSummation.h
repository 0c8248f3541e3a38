#pragma once

// Pins an engine's calculations to the CPU. A calculation sums on a GPU whenever one is usable,
// in single precision; a test that compares levels at the CPU's tolerance, or counts the CPU's
// jobs, must not depend on whether the machine has a GPU or the environment admits a CPU
// implementation of Vulkan. The engine keeps its own view for everything else; only the GPUs are
// hidden from its calculations. (The process-wide Vulkan back end may still hold devices: no
// group of this engine is offered to them.)

#include "core/concurrency/JobWrapper.h"
#include "engine/CalcModelView.h"
#include "engine/GPUDevices.h"
#include "engine/TAVOImpl.h"

#include <memory>
#include <utility>

namespace velmora::testing {

// The engine's own view, without GPUs.
class CpuOnlyCalcModel : public measurement::CalcModelView
{
public:
    explicit CpuOnlyCalcModel(std::shared_ptr<measurement::CalcModelView> engineView) : own(std::move(engineView)) {}

    bool isLive() const override { return own->isLive(); }
    std::vector<std::shared_ptr<measurement::ArrivalSource>> getSources() const override { return own->getSources(); }
    bool isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const override
    {
        return own->isOccluded(from, to);
    }
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        return own->addJob(std::move(job));
    }
    int getPoolThreads() const override { return own->getPoolThreads(); }
    int getGPUCount() const override { return 0; }
    std::shared_ptr<measurement::GPUDevices> getGPUDevices() const override { return nullptr; }
    concurrency::IGPUJobScheduler* getGPUScheduler() const override { return own->getGPUScheduler(); }
    void addGPUJob(std::unique_ptr<concurrency::JobWrapper> job) override { own->addGPUJob(std::move(job)); }
    measurement::DataSetList& getResultStore() override { return own->getResultStore(); }

private:
    const std::shared_ptr<measurement::CalcModelView> own;
};

// From now on the engine's calculations sum on the CPU; pinning twice changes nothing.
inline void pinCpuSummation(TAVOImpl& engine)
{
    const auto current = engine.getCalcModel();
    if (!std::dynamic_pointer_cast<CpuOnlyCalcModel>(current))
        engine.setCalcModel(std::make_shared<CpuOnlyCalcModel>(current));
}

} // namespace velmora::testing
