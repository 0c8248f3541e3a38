// Band powers over TCP from two servers on the generated "calculation" loudspeakers: the server in
// this process sums on the CPU (its engine is pinned there, whatever the machine and the
// environment offer); the real AVORunner started with lavapipe as its only driver and the
// CPU-device switch sums on lavapipe. Per point and band the two agree within 1e-5 (sum of the arrivals'
// magnitudes)^2 plus the term A of single-precision periods that the golden arrival script
// computes from the same arrival lists, which the in-process engine lends. A box with a copy of
// itself in place gains 6.0206 dB on the device as on the CPU.

#include "CommandSession.h"
#include "InProcessServer.h"
#include "RunnerProcess.h"
#include "SceneRequests.h"
#include "TestClient.h"
#include "tests/cluster/model/ArrivalScript.h"
#include "tests/engine/CpuSummation.h"

#include "api/data/PropertyDataSet.h"
#include "engine/DataSet.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::size_t bands = 28;
// 1 / (20 uPa)^2: a referenced level L dB is the band power 10^(L/10) / K Pa^2.
constexpr double referencePower = 2499999999.9999995;

// One server as a client sees it: the calculation loudspeakers, air loss off.
class ServerSide
{
public:
    void open(int port)
    {
        ASSERT_TRUE(client.connect(port));
        ASSERT_EQ(scene.reset(), 1u);
        ASSERT_EQ(scene.useHardware(std::string(HWDB_FILES_DIR) + "/calculation"), 1u);
        ASSERT_EQ(scene.setAirLoss(false), 1u);
    }

    Levels bandLevels(const Uids& members)
    {
        const std::uint64_t m = scene.addMeasurement(0, members);
        scene.calculate({ m });
        return scene.bandLevels(m);
    }

    TestClient client;
    CommandSession session{ client };
    SceneRequests scene{ session };
};

// The real server with lavapipe as its only driver and the CPU-device switch: it offers lavapipe
// as a GPU.
RunnerProcess::Options onLavapipe()
{
    RunnerProcess::Options options;
    options.environment = RunnerProcess::onlyDriverEnvironment(VELMORA_LAVAPIPE_ICD, true);
    return options;
}

class GPUServers : public InProcessServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gpuServer.isServing());
        ASSERT_TRUE(gpuServer.waitForStandardError("Compute backend: GPU (")) << gpuServer.standardError();
        const auto engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
        ASSERT_TRUE(engine);
        velmora::testing::pinCpuSummation(*engine);
        ASSERT_NO_FATAL_FAILURE(cpu.open(communication::Server::instance().getPort()));
        ASSERT_NO_FATAL_FAILURE(gpu.open(gpuServer.getPort()));
    }
    void TearDown() override { cpu.scene.reset(); }

    RunnerProcess gpuServer{ onLavapipe() };
    ServerSide cpu;
    ServerSide gpu;
};

// The script's term A of the single-precision bound, per point and band, for the arrival lists.
std::vector<std::vector<double>> scriptBound(const measurement::DataSet::PointArrivalData& points)
{
    return runArrivalScript("--bound", "gpu_servers_bound", [&](std::ostream& in) { writeArrivalLists(in, points); });
}

TEST_F(GPUServers, FlownClusterOf24BoxesGivesTheSameBandPowersOnTheDeviceWithinTheBound)
{
    std::vector<data::Triplet> vertices;
    for (int i = 0; i < 96; ++i)
    {
        const double distance = 2.0 + 60.0 * i / 95.0;
        const double angle = 0.8 * std::sin(1.3 * i);
        vertices.emplace_back(distance * std::cos(angle), distance * std::sin(angle), 1.2 + 0.5 * std::sin(0.7 * i));
    }
    const std::uint64_t cpuCluster = cpu.scene.addCluster("Calc-Box", 24);
    const std::uint64_t cpuField = cpu.scene.addPoints(vertices);
    const std::uint64_t gpuCluster = gpu.scene.addCluster("Calc-Box", 24);
    const std::uint64_t gpuField = gpu.scene.addPoints(vertices);
    const Levels onCPU = cpu.bandLevels({ cpuCluster, cpuField });
    const Levels onGPU = gpu.bandLevels({ gpuCluster, gpuField });
    ASSERT_EQ(onCPU.size(), bands);
    ASSERT_EQ(onGPU.size(), bands);

    // The arrival lists the CPU server's engine collects for the same points.
    const std::uint64_t lists = cpu.scene.addMeasurement(4, { cpuCluster, cpuField });
    cpu.scene.calculate({ lists });
    const auto engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
    ASSERT_TRUE(engine);
    const auto record = engine->GetData(lists, cpuField);
    ASSERT_NE(record, nullptr);
    measurement::DataSet::PointArrivalData arrivals;
    record->getDataSet()->GetArrivalData(arrivals);
    ASSERT_EQ(arrivals.size(), vertices.size());
    const auto bound = scriptBound(arrivals);
    ASSERT_EQ(bound.size(), vertices.size());

    double worst = 0.0;
    bool anyDifferent = false;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (std::size_t k = 0; k < bands; ++k)
        {
            double magnitudes = 0.0;
            for (const auto& a : arrivals[i].second)
                magnitudes += a.gains.at(k);
            const double scale = magnitudes * magnitudes;
            const double pCPU = std::pow(10.0, onCPU[k].at(i) / 10.0) / referencePower;
            const double pGPU = std::pow(10.0, onGPU[k].at(i) / 10.0) / referencePower;
            ASSERT_EQ(bound[i].size(), bands);
            EXPECT_LE(std::abs(pGPU - pCPU), 1e-5 * scale + bound[i][k]) << "point " << i << ", band " << k;
            worst = std::max(worst, std::abs(pGPU - pCPU) / scale);
            anyDifferent = anyDifferent || onGPU[k].at(i) != onCPU[k].at(i);
        }
    // The CPU sums in double precision and gives the same bits on every server; the device sums
    // in single precision, so some level differs when the second server did sum on it and the
    // first did not.
    EXPECT_TRUE(anyDifferent) << "both servers summed alike";
    std::cout << "largest |P_gpu - P_cpu| / (sum m)^2 over TCP: " << worst << std::endl;
}

TEST_F(GPUServers, BoxDuplicatedInPlaceGainsSixDecibelsOnTheDevice)
{
    const std::vector<data::Triplet> vertices{ { 20.0, 0.0, 1.2 }, { 0.0, 35.0, 1.2 }, { -12.0, -9.0, 4.0 } };
    const std::uint64_t original = gpu.scene.addCluster("Calc-Flat", 1);
    const std::uint64_t field = gpu.scene.addPoints(vertices);
    const Levels alone = gpu.bandLevels({ original, field });
    const std::uint64_t copy = gpu.scene.addCluster("Calc-Flat", 1);
    const Levels both = gpu.bandLevels({ original, copy, field });
    ASSERT_EQ(alone.size(), bands);
    ASSERT_EQ(both.size(), bands);
    for (std::size_t k = 0; k < bands; ++k)
        for (std::size_t i = 0; i < vertices.size(); ++i)
            EXPECT_NEAR(both[k].at(i) - alone[k].at(i), 6.0206, 1e-4) << "band " << k << ", point " << i;
}

} // namespace
} // namespace velmora::test
