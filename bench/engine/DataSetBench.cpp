// The data set's summation and level query, each beside a plain loop over the same data in the
// same run; the ratios (plain rate / data-set rate) are printed at the end.
//   SumLevels/n        32 points x n arrivals, band pairs per second; baseline: one cosine and one
//                      envelope-table load per band pair over contiguous arrays.
//   SumResponses/n     32 points x n arrivals on the 433-point grid, arrival-grid points per
//                      second; baseline: one sine and one cosine per arrival and grid point.
//   GetSPL/weighting   100,000 points, points per second; baseline: a masked band sum and its
//                      logarithm per point over contiguous powers.

#include "bench/SyntheticArrivals.h"
#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/PointArrivals.h"
#include "engine/DataSetImpl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using acoustics::Arrival;
using acoustics::ArrivalList;
using acoustics::CepstralBasis;
using measurement::DataSet;
using measurement::DataSetImpl;
using velmora::bench::makeArrivals;

namespace {

// Sets 28 bands per arrival; flatten, the baselines and bandPower all use this layout.
constexpr std::size_t bands = 28;
constexpr std::size_t groupSize = 32;
constexpr double twoPi = 6.283185307179586;

// Gives each of the 32 points ids 1 to 32 and the same arrival list, so one sum does 32 times the
// work of a single point.
DataSetImpl::GroupArrivals makeGroup(const std::shared_ptr<ArrivalList>& arrivals)
{
    auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(groupSize);
    for (std::size_t i = 0; i < groupSize; ++i)
    {
        (*group)[i].setPointId(i + 1);
        (*group)[i].appendArrivals(arrivals);
    }
    return group;
}

void rate(benchmark::State& state, double itemsPerIteration)
{
    // kIsRate divides the count by elapsed time, giving items per second over all iterations.
    state.counters["rate"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * itemsPerIteration, benchmark::Counter::kIsRate);
}

// Counts unordered pairs, n(n−1)/2 per point and band. For n = 16 that is 32 × 120 × 28 = 107,520.
double bandPairs(std::size_t n) { return static_cast<double>(groupSize * n * (n - 1) / 2 * bands); }

void SumLevels(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto group = makeGroup(makeArrivals(n));
    DataSetImpl set(groupSize, 0, 0.0, nullptr);
    for (auto _ : state)
        set.sumArrivalData(group, 0, 0, groupSize);
    rate(state, bandPairs(n));
}

void SumLevelsBaseline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto arrivals = makeArrivals(n);
    const auto [m, c, p] = velmora::bench::flatten(*arrivals, bands);
    const double* env = acoustics::autoCorrelationEnvThird.data();
    std::vector<double> total(bands);
    for (auto _ : state)
        for (std::size_t point = 0; point < groupSize; ++point)
        {
            for (std::size_t k = 0; k < bands; ++k)
                total[k] = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j)
                    for (std::size_t k = 0; k < bands; ++k)
                    {
                        const double dc = c[i * bands + k] - c[j * bands + k];
                        const double offset = std::abs(dc);
                        // Truncates 100 times the offset to an index without rounding and drops
                        // pairs past 5.5. The loop has no self terms and no factor 2, so it is
                        // counted by the same bandPairs as SumLevels.
                        const double rho = offset < 5.5 ? env[static_cast<std::size_t>(100.0 * offset)] : 0.0;
                        total[k] += m[i * bands + k] * m[j * bands + k] * rho
                                    * std::cos((p[i * bands + k] - p[j * bands + k]) - twoPi * dc);
                    }
            // Forces each point's totals to count as used, because the next point overwrites them
            // and the compiler could otherwise drop the work.
            benchmark::DoNotOptimize(total.data());
            benchmark::ClobberMemory();
        }
    rate(state, bandPairs(n));
}

void SumResponses(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto group = makeGroup(makeArrivals(n));
    DataSetImpl set(groupSize, 2, 0.0, nullptr);
    // Counts the data set's own response grid, so the rate is arrival-grid points per second.
    const double grid = static_cast<double>(set.GetFreqResponseCenters().size());
    for (auto _ : state)
        set.sumArrivalData(group, 0, 0, groupSize);
    rate(state, static_cast<double>(groupSize * n) * grid);
}

void SumResponsesBaseline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Builds a one-point set only to read the same grid that SumResponses uses.
    DataSetImpl probe(1, 2, 0.0, nullptr);
    const std::vector<double> grid = probe.GetFreqResponseCenters();
    const std::size_t g = grid.size();
    std::vector<double> m(n * g), t(n * g), p(n * g);
    for (std::size_t i = 0; i < n * g; ++i)
    {
        // Fills the arrays with cyclic, deterministic values; only the amount of arithmetic enters
        // the rate.
        m[i] = 0.5 + 0.001 * static_cast<double>(i % 97);
        t[i] = 0.01 + 1e-5 * static_cast<double>(i % 31);
        p[i] = 0.1 * static_cast<double>(i % 17);
    }
    std::vector<double> re(g), im(g);
    for (auto _ : state)
        for (std::size_t point = 0; point < groupSize; ++point)
        {
            std::fill(re.begin(), re.end(), 0.0);
            std::fill(im.begin(), im.end(), 0.0);
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t i = 0; i < g; ++i)
                {
                    // Adds m·e^{iθ} per arrival and grid point with θ = 2π f t − p, taking one
                    // sine and one cosine each, into re and im.
                    const double theta = twoPi * grid[i] * t[a * g + i] - p[a * g + i];
                    re[i] += m[a * g + i] * std::cos(theta);
                    im[i] += m[a * g + i] * std::sin(theta);
                }
            benchmark::DoNotOptimize(re.data());
            benchmark::DoNotOptimize(im.data());
            benchmark::ClobberMemory();
        }
    rate(state, static_cast<double>(groupSize * n * g));
}

constexpr std::size_t splPoints = 100000;

double bandPower(std::size_t point, std::size_t band)
{
    // Keeps powers between 0.5e-3 and 1.5e-3 and feeds the same values to the data set and the
    // baseline, so both sum identical numbers.
    return 1e-3 * (1.0 + 0.5 * std::sin(0.01 * static_cast<double>(point) + 0.3 * static_cast<double>(band)));
}

const DataSetImpl& splSet()
{
    // Builds the 100,000-point set once, on the first call, which comes before a timed loop. Both
    // GetSPL runs share it.
    static const auto set = [] {
        auto s = std::make_unique<DataSetImpl>(splPoints, 0, 0.0, nullptr);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(splPoints);
        std::vector<CepstralBasis> bases;
        bases.reserve(splPoints);
        for (std::size_t i = 0; i < splPoints; ++i)
        {
            (*group)[i].setPointId(i + 1);
            CepstralBasis basis(CepstralBasis::power, CepstralBasis::delay);
            for (std::size_t k = 0; k < bands; ++k)
                basis.getGains()[k] = bandPower(i, k);
            bases.push_back(std::move(basis));
        }
        // Installs one power basis per point for points 0 to splPoints.
        s->assignGPUData(group, std::move(bases), 0, splPoints);
        return s;
    }();
    return *set;
}

void GetSPL(benchmark::State& state, const char* weighting)
{
    // Drops the const from the shared set so that GetSPL can be called on it.
    auto& set = const_cast<DataSetImpl&>(splSet());
    DataSet::PointLevels out;
    for (auto _ : state)
    {
        // Queries all bands with no frequency list. The weighting comes from BENCHMARK_CAPTURE:
        // "Z" in the run named fast, "A" in the other.
        set.GetSPL(out, acoustics::Bandwidth::AllBands, {}, "", weighting, true);
        benchmark::DoNotOptimize(out.data());
    }
    rate(state, static_cast<double>(splPoints));
}

void GetSPLBaseline(benchmark::State& state)
{
    std::vector<double> powers(splPoints * bands);
    for (std::size_t i = 0; i < splPoints; ++i)
        for (std::size_t k = 0; k < bands; ++k)
            powers[i * bands + k] = bandPower(i, k);
    // Bit k selects band k. With the low 28 bits set, every band counts, but the test per band is
    // kept to match the masked sum.
    const std::uint32_t mask = 0x0FFFFFFFu;
    std::vector<double> levels(splPoints);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < splPoints; ++i)
        {
            double total = 0.0;
            for (std::size_t k = 0; k < bands; ++k)
                if ((mask >> k) & 1u)
                    total += powers[i * bands + k];
            // Takes one logarithm per point after scaling the band sum by a fixed factor.
            levels[i] = 10.0 * std::log10(total * 2499999999.9999995);
        }
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
    rate(state, static_cast<double>(splPoints));
}

// Console output, and each benchmark's rate kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints as usual, then records each run's "rate" counter under its name, such as
    // "SumLevels/16". Runs without that counter are ignored.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("rate");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }

    void printRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const
    {
        // A ratio above 1 means the data set is slower than its plain loop.
        std::cout << "\nratio = baseline rate / data-set rate (target: at most 3)\n";
        for (const auto& [measured, baseline] : pairs)
        {
            const auto a = rates.find(measured);
            const auto b = rates.find(baseline);
            // Skips pairs where either run is missing, for example filtered out, or where the
            // measured rate is not positive.
            if (a == rates.end() || b == rates.end() || a->second <= 0.0)
                continue;
            std::cout << std::left << std::setw(28) << measured << std::fixed << std::setprecision(2)
                      << b->second / a->second << "\n";
        }
    }

private:
    std::map<std::string, double> rates;
};

} // namespace

BENCHMARK(SumLevels)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(SumLevelsBaseline)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(SumResponses)->Arg(16)->Arg(64);
BENCHMARK(SumResponsesBaseline)->Arg(16)->Arg(64);
// Names these runs "GetSPL/fast" and "GetSPL/A", the names printRatios looks up.
BENCHMARK_CAPTURE(GetSPL, fast, "Z");
BENCHMARK_CAPTURE(GetSPL, A, "A");
BENCHMARK(GetSPLBaseline);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Hands in the recording reporter so that the rates exist when the ratios are printed
    // afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios({ { "SumLevels/16", "SumLevelsBaseline/16" },
                           { "SumLevels/64", "SumLevelsBaseline/64" },
                           { "SumLevels/256", "SumLevelsBaseline/256" },
                           { "SumResponses/16", "SumResponsesBaseline/16" },
                           { "SumResponses/64", "SumResponsesBaseline/64" },
                           { "GetSPL/fast", "GetSPLBaseline" },
                           { "GetSPL/A", "GetSPLBaseline" } });
    benchmark::Shutdown();
    return 0;
}
