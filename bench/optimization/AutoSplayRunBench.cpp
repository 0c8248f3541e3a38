// A whole auto-splay run against one calculation of its audience, in the same run.
//   AutoSplayRun/n    ITAVO::RunAutoSplay for a flown array of n generated "auto-splay" cabinets
//                     12 m above a floor raked from 0 m at 5 m to 5 m at 50 m, three targets
//                     falling 3 dB each; the run restores the array, so every iteration starts
//                     from every joint at "0". Wall time: the run waits for the engine's pool.
//   AudienceLine/n    one calculation of a type-0 measurement over the 200-point audience line
//                     (the level probe the run itself uses, at 200 points instead of its 60).
// Printed at the end, per n: both times, their ratio, the calculations one run makes, and the
// audience line's cost before and after the client applies the answer: the mean absolute
// difference between the levels relative to the reference target and the target, over the points
// the targets span.

#include "cluster/model/LoudspeakerCluster.h"
#include "engine/CalcListener.h"
#include "engine/Polygon.h"
#include "engine/TAVOImpl.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/SplayMode.h"
#include "optimization/AutoSplayArguments.h"
#include "optimization/AutoSplayFieldpoint.h"
#include "optimization/AutoSplayResult.h"
#include "optimization/NFCUtils.h"

#include "bench/TimeReporters.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t audiencePoints = 200;
constexpr double listenerHeight = 1.2;
constexpr double referenceX = 10.0;
// Relative to the reference target at 10 m.
const std::vector<optimization::LevelAtXZ> runTargets{ { 10.0, 0.0, 0.0 }, { 25.0, 0.0, -3.0 }, { 45.0, 0.0, -6.0 } };

double floorHeight(double x)
{
    return (x - 5.0) / 9.0;
}

// Counts the calculations a run starts.
class StartCounter : public measurement::CalcListener
{
public:
    void OnCalcStart() override { ++starts; }
    void OnCalcEnd(bool) override {}
    void OnCalcData(unsigned long long) override {}
    void OnMeasurementComplete(unsigned long long, bool) override {}
    std::atomic<int> starts{ 0 };
};

struct RunScene
{
    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    std::vector<optimization::AutoSplayFieldpoint> line; // the audience line, then the reference point
    optimization::AutoSplayArguments args;
};

RunScene& sceneOf(std::size_t cabinets)
{
    static std::map<std::size_t, std::unique_ptr<RunScene>> scenes;
    auto& scene = scenes[cabinets];
    if (scene)
        return *scene;
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (!factory.isReady() && !factory.initialize(AUTO_SPLAY_FILES "/auto-splay"))
    {
        std::cerr << "the generated auto-splay files are missing under " AUTO_SPLAY_FILES "\n";
        std::exit(1);
    }
    scene = std::make_unique<RunScene>();
    scene->cluster = model::LoudspeakerCluster::create();
    scene->cluster->setLocation({ 0.0, 0.0, 12.0 });
    scene->cluster->setConfigurationName("Flown");
    scene->engine->AddCluster(scene->cluster);
    bool built = scene->cluster->addComponent(factory.getHardwareComponent("Auto-Grid", true), std::nullopt);
    for (std::size_t j = 0; j < cabinets; ++j)
        built = built && scene->cluster->addComponent(factory.getLoudspeaker("Auto-LA", true), std::nullopt);
    if (!built || !scene->cluster->canSetSplayMode(hardware::SplayMode::hardpin))
    {
        std::cerr << "the array of " << cabinets << " cabinets could not be built\n";
        std::exit(1);
    }
    scene->cluster->setSplayMode(hardware::SplayMode::hardpin);
    scene->engine->AddSurface(std::make_shared<model::Polygon>(
        math::Vector3T<double>{}, Orientation{}, listenerHeight,
        std::vector<math::Vector3T<double>>{ { 5, -15, 0 }, { 50, -15, 5 }, { 50, 15, 5 }, { 5, 15, 0 } }));

    for (std::size_t i = 0; i < audiencePoints; ++i)
    {
        const double x = 5.0 + 45.0 * static_cast<double>(i) / static_cast<double>(audiencePoints - 1);
        optimization::AutoSplayFieldpoint point;
        point.position = { x, 0.0, floorHeight(x) + listenerHeight };
        point.id = 500000 + i;
        scene->line.push_back(point);
    }
    optimization::AutoSplayFieldpoint reference;
    reference.position = { referenceX, 0.0, floorHeight(referenceX) + listenerHeight };
    reference.id = 500000 + audiencePoints;
    scene->line.push_back(reference);

    scene->args.uids = { scene->cluster->getUid() };
    for (auto target : runTargets)
    {
        target.z = floorHeight(target.x) + listenerHeight;
        target.level += 100.0;
        scene->args.targetLevels.push_back(target);
    }
    scene->args.grouping = { 4, cabinets - 8, 4 };
    return *scene;
}

// The target at x: linear between the targets, none outside them.
double targetAt(double x)
{
    for (std::size_t k = 0; k + 1 < runTargets.size(); ++k)
        if (x >= runTargets[k].x && x <= runTargets[k + 1].x)
            return runTargets[k].level + (runTargets[k + 1].level - runTargets[k].level) * (x - runTargets[k].x) /
                                             (runTargets[k + 1].x - runTargets[k].x);
    return std::nan("");
}

double lineCost(RunScene& scene)
{
    scene.engine->computeLevels({ scene.cluster->getUid() }, scene.line);
    const double reference = scene.line.back().level;
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < audiencePoints; ++i)
    {
        const double target = targetAt(scene.line[i].position.x);
        if (std::isnan(target))
            continue;
        sum += std::fabs(scene.line[i].level - reference - target);
        ++count;
    }
    return count == 0 ? std::nan("") : sum / count;
}

// The client's Sets: the pitch, each joint's splay name, each cabinet's correction.
void applyAnswer(RunScene& scene, const optimization::AutoSplayResult& result)
{
    const Orientation turn = scene.cluster->getOrientation();
    scene.cluster->setOrientation(Orientation(turn.roll, result.getPitch(), turn.yaw));
    const auto speakers = scene.cluster->getChildren<hardware::LoudspeakerImpl>();
    const auto cabinets = result.getCabinets();
    for (std::size_t i = 0; i < speakers.size() && i < cabinets.size(); ++i)
    {
        if (i > 0)
            speakers[i]->setSplayAngle(cabinets[i].splay);
        optimization::NFCUtils::setNFC(speakers[i], cabinets[i].nfc);
    }
    scene.cluster->syncNeighborTransforms();
}

void AutoSplayRun(benchmark::State& state)
{
    auto& scene = sceneOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        const auto result = scene.engine->RunAutoSplay(scene.args);
        if (result.getState() != optimization::success)
        {
            state.SkipWithError("the run did not succeed");
            break;
        }
    }
}

void AudienceLine(benchmark::State& state)
{
    auto& scene = sceneOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        scene.engine->computeLevels({ scene.cluster->getUid() }, scene.line);
    benchmark::DoNotOptimize(scene.line.front().level);
}

void printSummary(const bench::RealTimeReporter& reporter, const std::vector<int>& sizes)
{
    std::cout << "\ncabinets, run ms, audience line ms, ratio run / line, calculations per run, cost with every "
                 "joint at 0, cost after the answer (dB)\n";
    for (const int n : sizes)
    {
        const double run = reporter.milliseconds("AutoSplayRun/" + std::to_string(n) + "/real_time");
        const double line = reporter.milliseconds("AudienceLine/" + std::to_string(n) + "/real_time");
        if (run <= 0.0 || line <= 0.0)
            continue;
        auto& scene = sceneOf(static_cast<std::size_t>(n));
        const double before = lineCost(scene);
        StartCounter counter;
        scene.engine->AddListener(&counter);
        const auto result = scene.engine->RunAutoSplay(scene.args);
        scene.engine->RemoveListener(&counter);
        applyAnswer(scene, result);
        const double after = lineCost(scene);
        std::cout << std::left << std::setw(4) << n << std::fixed << std::setprecision(1) << run << "  " << line << "  "
                  << run / line << "  " << counter.starts.load() << "  " << std::setprecision(2) << before << "  "
                  << after << (after < before ? "" : "  (not below the starting cost)") << "\n";
    }
}

} // namespace

BENCHMARK(AutoSplayRun)->Arg(16)->Arg(24)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AudienceLine)->Arg(16)->Arg(24)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, { 16, 24 });
    benchmark::Shutdown();
    return 0;
}
