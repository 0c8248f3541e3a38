#pragma once

// A calculation over arrivals made once: synthetic arrival lists of a cluster of a given size,
// handed out cyclically over the points by a source that the engine's own view offers as its one
// cluster, so that a benchmark times the summation and not the arrivals.

#include "acoustics/Arrival.h"
#include "acoustics/PointArrivals.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/ArrivalSource.h"
#include "engine/CalcModelView.h"
#include "engine/FieldPoints.h"
#include "engine/GPUDevices.h"
#include "engine/TAVOImpl.h"

#include <cmath>
#include <map>
#include <utility>
#include <memory>
#include <vector>

namespace velmora::bench {

constexpr std::size_t precomputedBands = 28;
constexpr std::size_t distinctPoints = 64; // arrival lists reused cyclically over the points

// Arrival lists of one cluster of the given size at distinctPoints points.
inline const std::vector<std::shared_ptr<acoustics::ArrivalList>>& listsFor(std::size_t cabinets)
{
    static std::map<std::size_t, std::vector<std::shared_ptr<acoustics::ArrivalList>>> made;
    auto& lists = made[cabinets];
    if (lists.empty())
        for (std::size_t p = 0; p < distinctPoints; ++p)
        {
            auto list = std::make_shared<acoustics::ArrivalList>();
            for (std::size_t i = 0; i < 3 * cabinets; ++i)
            {
                const double d = static_cast<double>(i + 7 * p);
                acoustics::CepstralBasis response(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
                for (std::size_t k = 0; k < precomputedBands; ++k)
                {
                    response.getGains()[k] = 0.05 + 0.5 * (1.0 + std::sin(0.37 * d + 0.2 * static_cast<double>(k)));
                    response.getTimes()[k] = 0.012 + 0.00019 * static_cast<double>(i) + 0.0004 * std::sin(0.9 * d);
                }
                list->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>{}, math::Vector3T<double>{},
                                                                     response, i, "", nullptr));
            }
            lists.push_back(std::move(list));
        }
    return lists;
}

// A cluster that hands out precomputed lists: point i gets list i mod distinctPoints.
class PrecomputedSource : public measurement::ArrivalSource
{
public:
    explicit PrecomputedSource(std::vector<std::shared_ptr<acoustics::ArrivalList>> precomputed)
        : lists(std::move(precomputed))
    {
    }
    uint64_t getUid() const override { return 1; }
    bool getMute() const override { return false; }
    math::Vector3T<double> getCentre() const override { return {}; }
    std::vector<math::Vector3T<double>> getCabinetPositions() const override { return {}; }
    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint&, CancelFlag) const override { return {}; }
    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>&, CancelFlag,
                                                          std::size_t first, std::size_t count) const override
    {
        std::vector<std::shared_ptr<ArrivalList>> out;
        for (std::size_t i = first; i < first + count; ++i)
            out.push_back(lists[i % lists.size()]);
        return out;
    }

private:
    const std::vector<std::shared_ptr<acoustics::ArrivalList>> lists;
};

// The engine's view with one precomputed cluster.
class PrecomputedView : public measurement::CalcModelView
{
public:
    PrecomputedView(std::shared_ptr<measurement::CalcModelView> engineView, std::shared_ptr<measurement::ArrivalSource> s)
        : real(std::move(engineView)), source(std::move(s))
    {
    }
    bool isLive() const override { return real->isLive(); }
    std::vector<std::shared_ptr<measurement::ArrivalSource>> getSources() const override { return { source }; }
    bool isOccluded(const math::Vector3T<double>& a, const math::Vector3T<double>& b) const override
    {
        return real->isOccluded(a, b);
    }
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override { return real->addJob(std::move(job)); }
    int getPoolThreads() const override { return real->getPoolThreads(); }
    int getGPUCount() const override { return gpus ? real->getGPUCount() : 0; }
    std::shared_ptr<measurement::GPUDevices> getGPUDevices() const override
    {
        return gpus ? real->getGPUDevices() : nullptr;
    }
    concurrency::IGPUJobScheduler* getGPUScheduler() const override { return real->getGPUScheduler(); }
    void addGPUJob(std::unique_ptr<concurrency::JobWrapper> job) override { real->addGPUJob(std::move(job)); }
    measurement::DataSetList& getResultStore() override { return real->getResultStore(); }

    // GPU summation offered (the engine's own GPUs) or not.
    bool gpus = false;

private:
    const std::shared_ptr<measurement::CalcModelView> real;
    const std::shared_ptr<measurement::ArrivalSource> source;
};

// A level measurement over a fresh grid of n points at ear height, 100 to a row; returns
// (measurement, field).
inline std::pair<uint64_t, uint64_t> levelMeasurement(TAVOImpl& e, std::size_t n)
{
    auto set = std::make_shared<simulation::FieldPoints>();
    for (std::size_t i = 0; i < n; ++i)
        set->emplace_back(1.0 + static_cast<double>(i % 100), static_cast<double>(i / 100), 1.2);
    const uint64_t field = set->getUid();
    e.AddFieldPoints(field, set);
    const uint64_t group = e.CreateGroup();
    e.AddToGroup(group, { field });
    const uint64_t m = e.CreateMeasurement(MeasurementType::Coverage);
    e.AddGroupsToMeasurement(m, { group });
    return { m, field };
}

} // namespace velmora::bench
