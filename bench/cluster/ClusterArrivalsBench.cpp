// Arrivals of a 24-cabinet cluster (three transducers each, a 5-degree balloon) at 10,000 points
// taken in chunks of 32, as the calculation asks for them, beside a baseline in the same run: a
// plain loop over the same transducer-to-point distances with one directivity lookup each and the
// spreading loss applied in place. Both report arrivals per second; the ratio of the two times
// is the figure to watch. Run on one core (taskset -c N).

#include "tests/cluster/model/acoustics/AcousticRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace {

constexpr int cabinets = 24;
constexpr std::size_t pointCount = 10000;
constexpr std::size_t chunk = 32;

struct Scene
{
    Scene()
    {
        polar = testing::formulaPolar(5.0f);
        for (int i = 0; i < cabinets; ++i) {
            auto speaker = rig.add(polar, { { "LF", 0, { -0.1, 0, 0 } }, { "MF", 1, { 0.0, 0.1, 0 } }, { "HF", 2, { 0.05, 0, 0 } } });
            speaker->setLocation({ 0, 0, -0.4 * i });
            speaker->setOrientation(Orientation(math::Angle(0.0), math::Angle(0.02 * i), math::Angle(0.0)));
        }
        rig.cluster->setLocation({ 0, 0, 12 });
        for (std::size_t i = 0; i < pointCount; ++i)
            points.push_back(testing::point(5.0 + 0.5 * static_cast<double>(i % 100), -25.0 + 0.5 * static_cast<double>(i / 100), 0.0));
    }

    testing::AcousticRig rig;
    std::shared_ptr<measurement::Polar> polar;
    std::vector<simulation::FieldPoint> points;
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_ClusterArrivals(benchmark::State& state)
{
    auto& s = scene();
    const auto cancel = testing::running();
    std::size_t produced = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < s.points.size(); first += chunk) {
            const auto slots = s.rig.cluster->getArrivals(s.points, cancel, first, chunk);
            for (const auto& slot : slots)
                produced += slot ? slot->size() : 0;
            benchmark::DoNotOptimize(slots.data());
        }
    }
    state.counters["arrivals/s"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
}

// The same transducers and points: world-to-transducer transforms taken once, then per pair a
// matrix-vector product, the distance, one directivity lookup and the spreading loss.
void BM_PlainDistanceAndDirectivityLoop(benchmark::State& state)
{
    auto& s = scene();
    std::vector<math::Matrix4x4T<double>> toTransducer;
    const auto clusterInverse = s.rig.cluster->getInverseTransform();
    for (const auto& speaker : s.rig.cluster->getChildren<hardware::LoudspeakerImpl>())
        for (const auto& t : speaker->getDescendants<hardware::Transducer>())
            toTransducer.push_back(t->getInverseTransform() * speaker->getInverseTransform() * clusterInverse);
    std::size_t produced = 0;
    for (auto _ : state) {
        for (const auto& m : toTransducer)
            for (const auto& p : s.points) {
                const auto v = m.transformPoint({ p.x, p.y, p.z });
                auto r = s.polar->getDirectivity(v);
                const double spreading = 1.0 / std::max(0.01, v.length());
                for (double& g : r.getGains())
                    g *= spreading;
                benchmark::DoNotOptimize(r.getGains().data());
                ++produced;
            }
    }
    state.counters["arrivals/s"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ClusterArrivals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDistanceAndDirectivityLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
