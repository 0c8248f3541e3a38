// Directivity of a 5-degree balloon toward random directions, beside a baseline in the same run:
// the same angle arithmetic, index rules and bilinear blend over one plain flat array, written
// into a reused buffer instead of a new band response. Both report directions per second; the
// ratio of the two times is the figure to watch.

#include "hardware/model/Polar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using velmora::measurement::Polar;
using Vec = velmora::math::Vector3T<double>;

namespace {

// A 5-degree grid: 72 azimuth steps cover 360 degrees, and 37 polar steps cover 0 to 180 degrees
// with both ends included.
constexpr int bands = 28;
constexpr int azimuths = 72;
constexpr int polarAngles = 37;
constexpr std::size_t directionCount = 4096;

// Values are laid out azimuth first, then polar angle, then band, matching the offset lambda
// below. Gains and times differ only in scale.
std::vector<double> values(double scale)
{
    std::vector<double> v(static_cast<std::size_t>(azimuths) * polarAngles * bands);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = scale * std::sin(0.013 * static_cast<double>(i));
    return v;
}

std::vector<Vec> directions()
{
    // The fixed seed gives every run the same 4096 directions. Each component is uniform in [-1,
    // 1], so a direction can be close to zero length.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> c(-1.0, 1.0);
    std::vector<Vec> out(directionCount);
    for (auto& d : out)
        d = { c(random), c(random), c(random) };
    return out;
}

void count(benchmark::State& state)
{
    // kIsRate divides iterations by elapsed time. Each iteration handles one direction, so this
    // counts directions per second.
    state.counters["directions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Directivity_Polar(benchmark::State& state)
{
    // The 5-degree step, converted to radians.
    Polar polar(0, 5.0 * 0.017453292519943295);
    polar.setBalloon(values(10.0), values(0.001));
    const auto dirs = directions();
    std::size_t i = 0;
    for (auto _ : state)
    {
        // The index wraps modulo directionCount, so the loop cycles through the whole set instead
        // of repeating one direction.
        auto r = polar.getDirectivity(dirs[i++ % directionCount]);
        benchmark::DoNotOptimize(r.getGains().data());
        benchmark::DoNotOptimize(r.getTimes().data());
    }
    count(state);
}

void BM_Directivity_FlatArray(benchmark::State& state)
{
    const std::vector<double> gains = values(10.0);
    const std::vector<double> times = values(0.001);
    const auto dirs = directions();
    // The output buffers are allocated once here and reused by every iteration.
    std::vector<double> outGains(bands), outTimes(bands);
    constexpr double radToDeg = 57.29577951308232;
    constexpr double twoPi = 6.283185307179586;
    const double inverse = 1.0 / 5.0;
    const auto offset = [](unsigned a, unsigned p) { return (static_cast<std::size_t>(a) * polarAngles + p) * bands; };
    std::size_t i = 0;
    for (auto _ : state)
    {
        const Vec d = dirs[i++ % directionCount];
        // The azimuth comes from z and y and is wrapped into [0, 2π); fmod is skipped when it is
        // exactly zero.
        double phi = std::atan2(d.z, d.y);
        if (phi != 0.0)
        {
            phi = std::fmod(phi, twoPi);
            if (phi < 0.0)
                phi += twoPi;
        }
        const double s = d.x * d.x + d.y * d.y + d.z * d.z;
        // A squared length below the threshold counts as zero, which makes c = 0 and puts theta at
        // 90 degrees.
        const double r = s < 5.551115123125783e-15 ? 0.0 : std::sqrt(s);
        const double c = (r == 0.0 || d.x == 0.0) ? 0.0 : std::clamp(d.x / r, -1.0, 1.0);
        // Angles are scaled to grid units. For example, phi of 357 degrees gives 71.4, so a0 = 71
        // and a1 wraps to 0. Phi clamped to 360 gives 72, so a0 = 0 and a1 = 1.
        const double phiS = std::clamp(phi * radToDeg, 0.0, 360.0) * inverse;
        const double thetaS = std::clamp(std::acos(c) * radToDeg, 0.0, 180.0) * inverse;
        const auto v = static_cast<unsigned>(phiS);
        const unsigned a0 = v < azimuths ? v : v - azimuths;
        const unsigned a1 = v + 1 < azimuths ? v + 1 : v + 1 - azimuths;
        const auto l = static_cast<unsigned>(thetaS);
        // Theta of 180 degrees gives 36, and both rows stay at 36, so nothing is read past the
        // pole.
        const unsigned p0 = l < polarAngles ? l : polarAngles - 1;
        const unsigned p1 = l + 1 < polarAngles ? l + 1 : polarAngles - 1;
        double whole = 0.0;
        const double fTheta = std::modf(thetaS, &whole);
        const double fPhi = std::modf(phiS, &whole);
        // Both grids share the same four cell offsets and fractions.
        for (const auto* grid : { &gains, &times })
        {
            double* out = grid == &gains ? outGains.data() : outTimes.data();
            const double* A = grid->data() + offset(a0, p0);
            const double* B = grid->data() + offset(a0, p1);
            const double* C = grid->data() + offset(a1, p0);
            const double* D = grid->data() + offset(a1, p1);
            for (int k = 0; k < bands; ++k)
            {
                // The blend runs along the polar angle for each azimuth, then across the two
                // azimuths.
                const double u = (B[k] - A[k]) * fTheta + A[k];
                const double w = (D[k] - C[k]) * fTheta + C[k];
                out[k] = (w - u) * fPhi + u;
            }
        }
        benchmark::DoNotOptimize(outGains.data());
        benchmark::DoNotOptimize(outTimes.data());
        // The buffer writes count as observable, so the compiler cannot drop the loop.
        benchmark::ClobberMemory();
    }
    count(state);
}

} // namespace

BENCHMARK(BM_Directivity_Polar);
BENCHMARK(BM_Directivity_FlatArray);

BENCHMARK_MAIN();
