// The calculation on the CPU pool from start to published result, over precomputed arrivals, beside
// two plain sums of the same arrivals on as many threads, in one run:
//   Pipeline/points/cabinets   the engine's calculation of one level measurement: jobs, groups,
//                              chunks and the band sum of every point (3 arrivals per cabinet)
//   Literal/points/cabinets    (a) per arrival pair and band: one cosine, one envelope load, one
//                              multiply-add
//   Bound/points/cabinets      (b) cosine and sine once per arrival and band, then per pair and band
//                              two multiply-adds for cos(phi_i - phi_j), one envelope load and one
//                              multiply-add, in a loop the compiler vectorises
// Printed at the end: Pipeline / (a) and Pipeline / (b) at 20,000 points and 24 cabinets (goal:
// at most 1.5 against (b)), the time per point over 2,500 ... 20,000 points and over 3 ... 48
// cabinets with the fitted exponents, and whether the pipeline's band powers of a 72-arrival point
// match the golden script's within 1e-9 (sum m)^2.

#include "bench/SyntheticArrivals.h"
#include "bench/engine/PrecomputedArrivals.h"
#include "acoustics/CepstralBasisTables.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/ArrivalSource.h"
#include "engine/CalcModelView.h"
#include "engine/DataSet.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/GPUDevices.h"
#include "engine/TAVOImpl.h"
#include "tests/cluster/model/ArrivalSumGolden.inc"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t bands = bench::precomputedBands;
using bench::distinctPoints;
using bench::listsFor;
using bench::PrecomputedSource;
using bench::PrecomputedView;
constexpr double twoPi = 6.283185307179586;

// Builds one engine on the first call and hands the same one to every benchmark, the report and
// the golden check. Each benchmark therefore swaps its arrivals in through setCalcModel instead of
// building a fresh engine.
TAVOImpl& engine()
{
    static const auto made = [] {
        auto e = std::make_shared<TAVOImpl>();
        e->CreateAmpRack(); // something to calculate
        return e;
    }();
    return *made;
}

// Holds seconds per iteration, keyed "Name/points/cabinets". keep() fills it while the benchmarks
// run, and report() reads it after all of them have finished, so only argument pairs that were
// registered and not filtered out ever get a key.
std::map<std::string, double> secondsPerIteration;

void keep(benchmark::State& state, const std::string& name, double seconds)
{
    // The key carries both range arguments: Pipeline with {20000, 24} is stored as
    // "Pipeline/20000/24". Dividing by iterations() (fixed at 3 at registration) turns the summed
    // seconds into the time of one pass.
    secondsPerIteration[name + "/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1))] =
        seconds / static_cast<double>(state.iterations());
}

void Pipeline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto cabinets = static_cast<std::size_t>(state.range(1));
    TAVOImpl& e = engine();
    // Wraps the engine's current model in a view that serves the precomputed arrivals for this
    // cabinet count. The benchmark arguments then change the arrivals, not the engine.
    e.setCalcModel(std::make_shared<PrecomputedView>(e.getCalcModel(), std::make_shared<PrecomputedSource>(listsFor(cabinets))));
    // Gives a measurement id and the field points of n points. Both are removed after the loop so
    // the shared engine is left without them for the next argument pair.
    const auto [m, field] = bench::levelMeasurement(e, n);
    std::vector<uint64_t> start{ m };
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Only Calculate is timed, using steady_clock, so the result check and the cleanup after
        // the loop stay out of the stored figure.
        const auto begin = std::chrono::steady_clock::now();
        e.Calculate(true, &start, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    // Checks once, after the last pass, that a result was published. A missing record marks the
    // run as errored, but keep() still stores its time.
    if (!e.GetData(m, field))
        state.SkipWithError("no result was published");
    e.RemoveMeasurements({ m });
    e.RemoveFieldPoints(field);
    keep(state, "Pipeline", seconds);
}

// The arrays the plain sums read, per distinct point: magnitudes, delays in periods, initial
// phases, arrival-major.
struct Flat
{
    // Holds one flattened triple (m, c, p) per distinct point of the precomputed lists, indexed
    // arrival * bands + band.
    std::vector<bench::FlatArrivals> points;
    // Counts arrivals per point: 3 per cabinet, so 24 cabinets give 72 and the indices run up to
    // 72 * bands.
    std::size_t arrivals = 0;
};

Flat flatFor(std::size_t cabinets)
{
    Flat flat;
    for (const auto& list : listsFor(cabinets))
        flat.points.push_back(bench::flatten(*list, bands));
    // The count is set from the cabinet count, not read from the lists. The loops below depend on
    // every flattened list holding exactly 3 * cabinets arrivals.
    flat.arrivals = 3 * cabinets;
    return flat;
}

// Runs body(first, last) over n points split evenly on threads workers.
template <typename Body>
void onThreads(std::size_t n, int threads, Body body)
{
    std::vector<std::thread> workers;
    // Uses ceiling division so that no point is lost. For example, 20,000 points on 12 threads
    // gives a share of 1667; the last worker takes points 18337 to 20000, which is 1663 points.
    const std::size_t share = (n + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
    for (int t = 0; t < threads; ++t)
    {
        const std::size_t first = static_cast<std::size_t>(t) * share;
        const std::size_t last = std::min(n, first + share);
        // Skips workers whose range would be empty. With n = 5 and 4 threads the share is 2, and
        // worker 3 would start at 6, past n, so it is not started.
        if (first < last)
            workers.emplace_back([=] { body(first, last); });
    }
    // Joins every worker before returning, so the caller's timing and DoNotOptimize see all points
    // written.
    for (auto& w : workers)
        w.join();
}

void Literal(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const Flat flat = flatFor(static_cast<std::size_t>(state.range(1)));
    // Reads the envelope table at 100 times the absolute delay difference in periods, rounded to
    // an index.
    const double* env = acoustics::autoCorrelationEnvThird.data();
    const std::size_t t = flat.arrivals;
    // Allocates n * bands outputs once, outside the timed loop. Each pass zeroes its own totals
    // before summing.
    std::vector<double> out(n * bands);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        // Runs on as many threads as the engine's CPU pool, so the plain sums compete on equal
        // terms with the pipeline.
        onThreads(n, engine().getCpuPoolSize(), [&](std::size_t first, std::size_t last) {
            for (std::size_t point = first; point < last; ++point)
            {
                // Points beyond distinctPoints reuse the flattened lists cyclically via the
                // modulo, so any n can be run from a fixed set of arrivals.
                const auto& [m, c, p] = flat.points[point % distinctPoints];
                double* total = &out[point * bands];
                for (std::size_t k = 0; k < bands; ++k)
                    total[k] = 0.0;
                for (std::size_t i = 0; i < t; ++i)
                {
                    // Adds the self terms m^2. The pair loop starts at j = i + 1 and counts each
                    // unordered pair once, which is why its term is doubled.
                    for (std::size_t k = 0; k < bands; ++k)
                        total[k] += m[i * bands + k] * m[i * bands + k];
                    for (std::size_t j = i + 1; j < t; ++j)
                        for (std::size_t k = 0; k < bands; ++k)
                        {
                            const double dc = c[i * bands + k] - c[j * bands + k];
                            const double offset = std::abs(dc);
                            // Scales the offset by 100 and rounds it to the nearest index, so
                            // 0.034 periods reads env[3]. Past the fixed cutoff the pair
                            // contributes nothing.
                            const double rho = offset < 5.508932669994414 ? env[static_cast<std::size_t>(std::nearbyint(100.0 * offset))] : 0.0;
                            // Takes one cosine per pair and band, of the phase difference minus 2π
                            // times the delay difference. This is cost (a).
                            total[k] += 2.0 * m[i * bands + k] * m[j * bands + k] * rho
                                        * std::cos((p[i * bands + k] - p[j * bands + k]) - twoPi * dc);
                        }
                }
            }
        });
        benchmark::DoNotOptimize(out.data());
        // The timed span includes starting and joining the threads, as the pipeline's span
        // includes its own scheduling.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    keep(state, "Literal", seconds);
}

void Bound(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const Flat flat = flatFor(static_cast<std::size_t>(state.range(1)));
    const double* env = acoustics::autoCorrelationEnvThird.data();
    const std::size_t t = flat.arrivals;
    std::vector<double> out(n * bands);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        onThreads(n, engine().getCpuPoolSize(), [&](std::size_t first, std::size_t last) {
            // Gives each worker its own scratch of t * bands cosines and sines, reused for every
            // point in its range.
            std::vector<double> cosine(t * bands), sine(t * bands);
            for (std::size_t point = first; point < last; ++point)
            {
                const auto& [m, c, p] = flat.points[point % distinctPoints];
                for (std::size_t q = 0; q < t * bands; ++q)
                {
                    // Uses theta = p − 2π c per arrival and band. Since cos(theta_i − theta_j) =
                    // cos_i cos_j + sin_i sin_j, this is the same angle Literal takes per pair,
                    // but the trigonometry leaves the pair loop. With 72 arrivals that is 72
                    // cosines and 72 sines per band instead of 2556 cosines.
                    const double theta = p[q] - twoPi * c[q];
                    cosine[q] = std::cos(theta);
                    sine[q] = std::sin(theta);
                }
                double* total = &out[point * bands];
                for (std::size_t k = 0; k < bands; ++k)
                    total[k] = 0.0;
                for (std::size_t i = 0; i < t; ++i)
                {
                    // Takes row pointers per arrival so the innermost band loop walks contiguous
                    // memory.
                    const double* mi = &m[i * bands];
                    const double* ci = &c[i * bands];
                    const double* cosi = &cosine[i * bands];
                    const double* sini = &sine[i * bands];
                    for (std::size_t k = 0; k < bands; ++k)
                        total[k] += mi[k] * mi[k];
                    for (std::size_t j = i + 1; j < t; ++j)
                    {
                        const double* mj = &m[j * bands];
                        const double* cj = &c[j * bands];
                        const double* cosj = &cosine[j * bands];
                        const double* sinj = &sine[j * bands];
                        for (std::size_t k = 0; k < bands; ++k)
                        {
                            // Clamps the table index at 600 instead of branching to zero, which
                            // keeps the loop branch-free. Adding 0.5 before the int cast rounds
                            // the non-negative x to nearest: 0.034 gives 3.4, which reads env[3].
                            double x = std::abs(ci[k] - cj[k]) * 100.0;
                            x = x < 600.0 ? x : 600.0;
                            const double w = cosi[k] * cosj[k] + sini[k] * sinj[k];
                            total[k] += 2.0 * mi[k] * mj[k] * env[static_cast<int>(x + 0.5)] * w;
                        }
                    }
                }
            }
        });
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    keep(state, "Bound", seconds);
}

// The pipeline's band powers of the golden 72-arrival point against the script's sums.
bool matchesGolden()
{
    TAVOImpl& e = engine();
    // Takes the case with exactly 72 magnitude rows; if several exist, the last one wins. Without
    // such a case the check fails.
    const ArrivalSumGoldenCase* golden = nullptr;
    for (const auto& c : arrivalSumGolden)
        if (c.magnitudes.size() == 72)
            golden = &c;
    if (!golden)
        return false;
    // Builds arrival i with the golden gains as its magnitudes and the golden times as its delays,
    // zero position vectors and index i. Only the responses enter the band sums.
    auto list = std::make_shared<acoustics::ArrivalList>();
    for (std::size_t i = 0; i < golden->magnitudes.size(); ++i)
    {
        acoustics::CepstralBasis response(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
        response.getGains() = MemoryBlock<double>(golden->magnitudes[i]);
        response.getTimes() = MemoryBlock<double>(golden->delays[i]);
        list->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>{}, math::Vector3T<double>{}, response,
                                                             i, "", nullptr));
    }
    // After this the engine serves only this one list, so the measurement's points are fed the
    // golden arrivals.
    e.setCalcModel(std::make_shared<PrecomputedView>(
        e.getCalcModel(), std::make_shared<PrecomputedSource>(std::vector<std::shared_ptr<acoustics::ArrivalList>>{ list })));
    const auto [m, field] = bench::levelMeasurement(engine(), 40);
    std::vector<uint64_t> start{ m };
    e.Calculate(true, &start, nullptr);
    const auto record = e.GetData(m, field);
    bool ok = record != nullptr;
    // Queries each band by its nominal third-octave centre, in the same order as the golden power
    // array.
    static const double nominal[bands] = { 31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,
                                           315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };
    for (std::size_t k = 0; ok && k < bands; ++k)
    {
        measurement::DataSet::PointLevels out;
        // Overwrites ok with the query's result, so a failed query ends the band loop through the
        // loop condition.
        ok = record->getDataSet()->GetSPL(out, acoustics::Bandwidth::ThirdOctave, { nominal[k] }, "", "", false);
        double sum = 0.0;
        for (const auto& mags : golden->magnitudes)
            sum += mags[k];
        for (const auto& [id, values] : out)
            ok = ok && !values.empty() && std::abs(std::pow(10.0, values[0] / 10.0) - golden->power[k]) <= 1e-9 * sum * sum;
    }
    e.RemoveMeasurements({ m });
    e.RemoveFieldPoints(field);
    return ok;
}

double slope(const std::vector<std::pair<double, double>>& xy)
{
    // Fits a least-squares line of log y against log x; the slope is the exponent b in y ∝ x^b.
    // The pairs (1, 1) and (2, 4) give 2. It needs at least two distinct x, or the denominator is
    // zero.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : xy)
    {
        sx += std::log(x);
        sy += std::log(y);
        sxx += std::log(x) * std::log(x);
        sxy += std::log(x) * std::log(y);
    }
    const double n = static_cast<double>(xy.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void report()
{
    // Returns 0 for runs that were filtered out; the > 0 tests below then skip their lines instead
    // of dividing by zero.
    const auto at = [](const std::string& name) {
        const auto it = secondsPerIteration.find(name);
        return it == secondsPerIteration.end() ? 0.0 : it->second;
    };
    std::cout << std::fixed << std::setprecision(2) << "\n20,000 points x 24 cabinets on " << engine().getCpuPoolSize()
              << " threads\n";
    const double pipeline = at("Pipeline/20000/24");
    if (at("Literal/20000/24") > 0)
        std::cout << "  Pipeline / (a) literal : " << pipeline / at("Literal/20000/24") << "\n";
    if (at("Bound/20000/24") > 0)
        std::cout << "  Pipeline / (b) bound   : " << pipeline / at("Bound/20000/24") << "  (goal: at most 1.5)\n";

    std::vector<std::pair<double, double>> byPoints;
    std::cout << "time per point, 24 cabinets:\n";
    for (const int n : { 2500, 5000, 10000, 20000 })
        if (const double s = at("Pipeline/" + std::to_string(n) + "/24"); s > 0)
        {
            // Stores time per point. If total time grows linearly with points, this stays flat and
            // the fitted exponent is near 0.
            byPoints.emplace_back(n, s / n);
            std::cout << "  " << std::setw(6) << n << " points: " << std::setprecision(3) << 1e6 * s / n << " us\n";
        }
    if (byPoints.size() > 1)
        std::cout << "  fitted exponent of time per point over points: " << slope(byPoints) << " (flat: 0)\n";
    std::vector<std::pair<double, double>> byCabinets;
    std::cout << "time per point, 2,500 points:\n";
    for (const int c : { 3, 6, 12, 24, 48 })
        if (const double s = at("Pipeline/2500/" + std::to_string(c)); s > 0)
        {
            byCabinets.emplace_back(c, s / 2500);
            std::cout << "  " << std::setw(3) << c << " cabinets: " << 1e6 * s / 2500 << " us\n";
        }
    if (byCabinets.size() > 2)
    {
        // Copies the last three entries, which, appended in ascending cabinet order, are the
        // largest counts that ran. Pair work grows with the square of the arrivals, so an exponent
        // near 2 there shows the pair sum dominating.
        const std::vector<std::pair<double, double>> pairsLead(byCabinets.end() - 3, byCabinets.end());
        std::cout << "  fitted exponent over cabinets: " << slope(byCabinets) << " overall, " << slope(pairsLead)
                  << " over the largest three (pairs lead: 2)\n";
    }
    // Runs after every benchmark, because it installs its own arrivals on the shared engine.
    std::cout << "golden check (72 arrivals, 1e-9 (sum m)^2): " << (matchesGolden() ? "ok" : "FAILED") << "\n";
}

} // namespace

// Runs each pair exactly 3 times. Real time is used because the work happens on other threads. The
// argument pairs must include those report() looks up by key.
BENCHMARK(Pipeline)->Args({ 20000, 24 })->Args({ 10000, 24 })->Args({ 5000, 24 })->Args({ 2500, 24 })
    ->Args({ 2500, 3 })->Args({ 2500, 6 })->Args({ 2500, 12 })->Args({ 2500, 48 })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Literal)->Args({ 20000, 24 })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Bound)->Args({ 20000, 24 })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Uses its own main so that report() runs after all benchmarks have stored their times.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    report();
    benchmark::Shutdown();
    return 0;
}
