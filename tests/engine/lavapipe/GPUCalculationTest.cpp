// A calculation summed on lavapipe (acceleration mode 0) against the same calculation on the CPU
// (mode 1): per point and band the powers agree within 1e-5 (sum of the arrivals' magnitudes)^2.

#include "PipelineDoubles.h"

#include "engine/DataSet.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace velmora::testing {
namespace {

constexpr std::size_t bandCount = 28;
constexpr std::size_t cabinets = 24;
constexpr std::size_t arrivalsPerPoint = 3 * cabinets;
constexpr std::size_t pointCount = 96;

const double nominalCentres[bandCount] = { 31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,
                                           315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };

// The band magnitudes and delays of arrival i at point p: a 24-cabinet cluster's spread of
// levels and path lengths, different at every point.
double magnitudeOf(std::size_t p, std::size_t i, std::size_t k)
{
    const double d = static_cast<double>(i + 7 * p);
    return 0.05 + 0.5 * (1.0 + std::sin(0.37 * d + 0.2 * static_cast<double>(k)));
}

double delayOf(std::size_t p, std::size_t i)
{
    const double d = static_cast<double>(i + 7 * p);
    return 0.012 + 0.00019 * static_cast<double>(i) + 0.0004 * std::sin(0.9 * d);
}

// Point p of the set gets its own 72 arrivals.
class ClusterOf24 : public measurement::ArrivalSource
{
public:
    explicit ClusterOf24(uint64_t uid) : id(uid) {}
    uint64_t getUid() const override { return id; }
    bool getMute() const override { return false; }
    math::Vector3T<double> getCentre() const override { return {}; }
    std::vector<math::Vector3T<double>> getCabinetPositions() const override { return {}; }
    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint&, CancelFlag) const override { return {}; }
    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>&, CancelFlag,
                                                          std::size_t first, std::size_t count) const override
    {
        std::vector<std::shared_ptr<ArrivalList>> out;
        for (std::size_t p = first; p < first + count; ++p)
        {
            auto list = std::make_shared<ArrivalList>();
            for (std::size_t i = 0; i < arrivalsPerPoint; ++i)
            {
                acoustics::CepstralBasis response(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
                for (std::size_t k = 0; k < bandCount; ++k)
                {
                    response.getGains()[k] = magnitudeOf(p, i, k);
                    response.getTimes()[k] = delayOf(p, i);
                }
                list->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>{}, math::Vector3T<double>{},
                                                                     response, i, "", nullptr));
            }
            out.push_back(std::move(list));
        }
        return out;
    }

private:
    const uint64_t id;
};

// powers[point][band] of a published level result.
std::vector<std::vector<double>> bandPowers(measurement::DataSet& data)
{
    std::vector<std::vector<double>> powers(pointCount, std::vector<double>(bandCount, 0.0));
    for (std::size_t k = 0; k < bandCount; ++k)
    {
        measurement::DataSet::PointLevels levels;
        EXPECT_TRUE(data.GetSPL(levels, acoustics::Bandwidth::ThirdOctave, { nominalCentres[k] }, "", "", false));
        EXPECT_EQ(levels.size(), pointCount);
        for (std::size_t p = 0; p < levels.size() && p < pointCount; ++p)
            powers[p][k] = std::pow(10.0, levels[p].second.at(0) / 10.0);
    }
    return powers;
}

TEST(GPUCalculation, Mode0OnLavapipeEqualsMode1)
{
    auto engine = std::make_shared<TAVOImpl>();
    engine->CreateAmpRack();
    const auto own = engine->getCalcModel();
    ASSERT_GT(own->getGPUCount(), 0) << "lavapipe with the CPU-device switch";
    auto view = std::make_shared<PipelineView>(*engine);
    view->setGPUDevices(own->getGPUDevices());
    view->gpuCount = own->getGPUCount();
    view->setSources({ std::make_shared<ClusterOf24>(engine->CreateCluster()) });
    engine->setCalcModel(view);

    auto points = std::make_shared<simulation::FieldPoints>();
    for (std::size_t p = 0; p < pointCount; ++p)
        points->emplace_back(1.0 + static_cast<double>(p), 0.0, 1.2);
    const uint64_t field = points->getUid();
    ASSERT_TRUE(engine->AddFieldPoints(field, points));

    std::vector<std::vector<std::vector<double>>> results;
    for (const int mode : { 0, 1 })
    {
        engine->SetAccelMode(mode);
        const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, { field });
        ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { group }));
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
        const auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getDataSet(), nullptr);
        results.push_back(bandPowers(*record->getDataSet()));
        if (mode == 0)
        {
            EXPECT_EQ(view->jobsNamed("gpuSumFn"), pointCount / 32);
            EXPECT_EQ(view->jobsNamed("sumChunkWorkerFn"), 0u) << "every group delivered by the GPU";
        }
    }
    EXPECT_GT(view->jobsNamed("sumChunkWorkerFn"), 0u);

    double worst = 0.0;
    for (std::size_t p = 0; p < pointCount; ++p)
        for (std::size_t k = 0; k < bandCount; ++k)
        {
            double sum = 0.0;
            for (std::size_t i = 0; i < arrivalsPerPoint; ++i)
                sum += magnitudeOf(p, i, k);
            const double scale = sum * sum;
            const double error = std::abs(results[0][p][k] - results[1][p][k]);
            worst = std::max(worst, error / scale);
            EXPECT_LE(error, 1e-5 * scale) << "point " << p << " band " << k;
        }
    std::cout << "largest |P_gpu - P_cpu| / (sum m)^2: " << worst << std::endl;
    engine->setCalcModel(own);
}

} // namespace
} // namespace velmora::testing
