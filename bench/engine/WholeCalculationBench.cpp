// A whole calculation as a client waits for it, from real clusters, beside a trig-free pair bound
// of the same size on the same machine, in one run:
//   Server/n/p the model built through the engine: n single-transducer cabinets of the generated
//              "auto-splay" set, p to a cluster (24: arrays of line-array cabinets under their
//              grid; 1: a point-source cluster per source), a floor map of 20,000 points in a
//              group, a type-0 measurement over the group. Timed: Calculate with wait, from the
//              request until the engine reports the end, after the field set was published (every
//              iteration checks that a new data set came). Summation on the CPU pool only: the
//              engine's view offers no GPU, whatever the environment holds.
//   Bound/n    the band powers of the same 20,000 points x n arrivals x 28 bands, on as many threads
//              as the process may use (its affinity mask: `taskset -c 0,1` gives 2): per arrival
//              and band one cosine and one sine, then per pair and band two multiply-adds for
//              m_i m_j cos(theta_i - theta_j), one envelope load and one multiply-add. The arrivals
//              are those of the arrays of Server/n/24, taken at 64 points of the map and used in
//              turn; the same bound serves both layouts.
// Printed at the end: for each Server run, per pool thread (other threads that ran listed apart),
// the share of the run's wall time it ran (its busy share), was ready but waited for a core, and
// was idle, from /proc/self/task/*/schedstat (utime + stime of .../stat where that is missing);
// with other load on the machine the idle share is the one the calculation itself decides. Then
// per n and p a "summary" line: server and bound in ms, server / bound, the engine's pool size,
// the bound's thread count and its check (the largest difference between the bound's band powers
// at the 64 points and the server's, over (sum of magnitudes)^2: both compute the same sums), and
// the CPU seconds per calculation of the pool threads and of the bound with their
// ratio: the work each side does, which other load on the machine changes less than the wall
// times. scripts/whole_calculation_bench runs it on 2 cores and on all and prints the gains.
//
//   build/release/bench/engine/whole_calculation_bench
//   taskset -c 0,1 build/release/bench/engine/whole_calculation_bench --benchmark_filter=/144
//
// Before a timed iteration the scene has been calculated once (hardware data read, tables
// built), so the iterations time the calculation a client repeats.

#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "acoustics/Arrival.h"
#include "acoustics/Bandwidth.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/SineCosine.h"
#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/CalcListener.h"
#include "engine/CalcModelView.h"
#include "engine/DataSet.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/engine/CpuSummation.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t mapColumns = 200, mapRows = 100; // 20,000 floor points
constexpr std::size_t mapPoints = mapColumns * mapRows;
constexpr double mapSpacing = 0.25;
constexpr double earHeight = 1.2;
constexpr std::size_t columnLength = 24; // cabinets the grid takes
constexpr std::size_t bands = 28;
constexpr std::size_t samplePoints = 64; // distinct points whose arrivals the bound uses in turn
constexpr double twoPi = 6.283185307179586;

// Counts the data sets published for one field set.
class PublishCounter : public measurement::CalcListener
{
public:
    explicit PublishCounter(uint64_t fieldUid) : field(fieldUid) {}
    void OnCalcStart() override {}
    void OnCalcEnd(bool) override {}
    void OnCalcData(unsigned long long id) override
    {
        if (id == field)
            ++published;
    }
    void OnMeasurementComplete(unsigned long long, bool) override {}

    const uint64_t field;
    std::atomic<int> published{ 0 };
};

// Per thread of this process: its name, its CPU seconds and the seconds it was ready to run but
// waited for a core. From /proc/self/task/<tid>/schedstat (nanoseconds) where the kernel keeps it;
// otherwise the CPU time is utime + stime of .../stat (clock ticks) and the wait is unknown (-1).
struct ThreadTimes
{
    std::map<pid_t, double> cpu;
    std::map<pid_t, double> ready;
    std::map<pid_t, std::string> names;
};

ThreadTimes readThreadTimes()
{
    static const double secondsPerTick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    ThreadTimes out;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return out;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const pid_t tid = static_cast<pid_t>(std::atoll(name.c_str()));
        std::ifstream stat("/proc/self/task/" + name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The name in parentheses may hold blanks; the fields after it are plain numbers.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        std::string field;
        while (rest >> field)
            fields.push_back(field);
        // After the name: state (field 3) ... utime (14), stime (15).
        if (fields.size() < 13)
            continue;
        out.names[tid] = line.substr(open + 1, close - open - 1);
        std::ifstream schedstat("/proc/self/task/" + name + "/schedstat");
        double running = 0.0, waiting = 0.0;
        if (schedstat >> running >> waiting)
        {
            out.cpu[tid] = 1e-9 * running;
            out.ready[tid] = 1e-9 * waiting;
        }
        else
        {
            out.cpu[tid] = secondsPerTick * static_cast<double>(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str()));
            out.ready[tid] = -1.0;
        }
    }
    closedir(dir);
    return out;
}

// The thread ids of the engine's CPU pool: one job per worker that notes its thread and holds the
// worker until every worker has done so.
std::set<pid_t> poolThreadIds(TAVOImpl& engine)
{
    struct Roll
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<pid_t> ids;
        bool open = false;
    };
    auto roll = std::make_shared<Roll>();
    const int workers = engine.getCpuPoolSize();
    for (int i = 0; i < workers; ++i)
        engine.getEngineThread()->addJob(concurrency::JobWrapper::wrap(
                                             [](std::shared_ptr<Roll> r, int expected) {
                                                 std::unique_lock<std::mutex> guard(r->mutex);
                                                 r->ids.insert(static_cast<pid_t>(gettid()));
                                                 r->changed.notify_all();
                                                 r->changed.wait_for(guard, std::chrono::seconds(10), [&] {
                                                     return r->open || static_cast<int>(r->ids.size()) >= expected;
                                                 });
                                             },
                                             "poolRoll", roll, workers),
                                         true);
    std::unique_lock<std::mutex> guard(roll->mutex);
    roll->changed.wait_for(guard, std::chrono::seconds(10), [&] { return static_cast<int>(roll->ids.size()) >= workers; });
    roll->open = true;
    roll->changed.notify_all();
    return roll->ids;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::string loadAverage()
{
    double load[3] = {};
    std::ostringstream text;
    if (getloadavg(load, 3) == 3)
        text << std::fixed << std::setprecision(1) << load[0] << " " << load[1] << " " << load[2];
    return text.str();
}

int threadsOfAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

struct Scene
{
    std::unique_ptr<PublishCounter> published; // outlives the engine it listens to
    std::shared_ptr<TAVOImpl> engine;
    uint64_t measurement = 0;
    uint64_t field = 0;
    std::shared_ptr<simulation::FieldPoints> points;
    std::vector<std::shared_ptr<model::LoudspeakerClusterImpl>> clusters;
    std::set<pid_t> pool;
};

// The sources in columns of at most 24, 0.3 m apart from 12 m down, the columns 4 m apart across
// the room, over a floor map of 200 x 100 points 0.25 m apart from 5 m in front of them. With
// perCluster 24 each column is one array of line-array cabinets under its grid; with perCluster 1
// each source is a cluster of its own holding one point-source cabinet (one arrival job per
// source and point group, where an array is one job).
Scene& sceneOf(std::size_t cabinets, std::size_t perCluster)
{
    static std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<Scene>> scenes;
    auto& scene = scenes[{ cabinets, perCluster }];
    if (scene)
        return *scene;
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (!factory.isReady() && !factory.initialize(WHOLE_CALCULATION_FILES "/auto-splay"))
    {
        std::cerr << "the generated auto-splay files are missing under " WHOLE_CALCULATION_FILES "\n";
        std::exit(1);
    }
    scene = std::make_unique<Scene>();
    scene->engine = std::make_shared<TAVOImpl>();
    TAVOImpl& e = *scene->engine;
    e.SetAccelMode(1);
    testing::pinCpuSummation(e);

    const std::size_t columns = (cabinets + columnLength - 1) / columnLength;
    const auto across = [&](std::size_t source) {
        return 4.0 * (static_cast<double>(source / columnLength) - 0.5 * static_cast<double>(columns - 1));
    };
    for (std::size_t first = 0; first < cabinets; first += perCluster)
    {
        const auto cluster = model::LoudspeakerCluster::create();
        cluster->setConfigurationName("Flown");
        bool built = true;
        if (perCluster == 1)
        {
            cluster->setLocation({ 0.0, across(first), 12.0 - 0.3 * static_cast<double>(first % columnLength) });
            e.AddCluster(cluster);
            built = cluster->addComponent(factory.getLoudspeaker("Auto-PS", true), std::nullopt);
        }
        else
        {
            cluster->setLocation({ 0.0, across(first), 12.0 });
            e.AddCluster(cluster);
            built = cluster->addComponent(factory.getHardwareComponent("Auto-Grid", true), std::nullopt);
            for (std::size_t j = first; j < std::min(cabinets, first + perCluster); ++j)
                built = built && cluster->addComponent(factory.getLoudspeaker("Auto-LA", true), std::nullopt);
        }
        const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster);
        if (!built || !impl)
        {
            std::cerr << "the cluster of source " << first << " of " << cabinets << " could not be built\n";
            std::exit(1);
        }
        scene->clusters.push_back(impl);
    }

    auto set = std::make_shared<simulation::FieldPoints>();
    for (std::size_t i = 0; i < mapPoints; ++i)
        set->emplace_back(5.0 + mapSpacing * static_cast<double>(i % mapColumns),
                          mapSpacing * (static_cast<double>(i / mapColumns) - 0.5 * static_cast<double>(mapRows - 1)),
                          earHeight);
    scene->points = set;
    scene->field = set->getUid();
    e.AddFieldPoints(scene->field, set);
    const uint64_t group = e.CreateGroup();
    e.AddToGroup(group, { scene->field });
    scene->measurement = e.CreateMeasurement(MeasurementType::Coverage);
    e.AddGroupsToMeasurement(scene->measurement, { group });
    scene->published = std::make_unique<PublishCounter>(scene->field);
    e.AddListener(scene->published.get());

    std::vector<uint64_t> start{ scene->measurement };
    e.Calculate(true, &start, nullptr); // reads the cabinets' data and builds the tables once
    scene->pool = poolThreadIds(e);
    return *scene;
}

// Per thread of one Server run, over its wall time: the share it ran and the share it was ready
// but waited for a core (other load on the machine, or more pool threads than cores); the rest it
// had nothing to do.
struct ThreadShare
{
    std::string label; // "tid name"
    double busy = 0.0;
    double ready = 0.0; // -1: unknown
};
struct BusyShares
{
    std::size_t cabinets = 0;
    std::size_t perCluster = 0;
    double wallSeconds = 0.0;
    std::vector<ThreadShare> pool;
    std::vector<ThreadShare> others; // every other thread that ran
};
std::vector<BusyShares> busyShares;

struct ServerFigures // per (sources, sources per cluster)
{
    double seconds = 0.0;    // wall, per calculation
    double cpuSeconds = 0.0; // of the pool threads, per calculation
    int poolThreads = 0;
};
std::map<std::pair<std::size_t, std::size_t>, ServerFigures> serverFigures;

struct BoundFigures // per sources
{
    double seconds = 0.0;    // wall, per iteration
    double cpuSeconds = 0.0; // of the process, per iteration
    int threads = 0;
    double check = -1.0; // largest |bound - server| / (sum m)^2 over the sample points and bands
};
std::map<std::size_t, BoundFigures> boundFigures;

void Server(benchmark::State& state)
{
    const auto cabinets = static_cast<std::size_t>(state.range(0));
    const auto perCluster = static_cast<std::size_t>(state.range(1));
    Scene& scene = sceneOf(cabinets, perCluster);
    TAVOImpl& e = *scene.engine;
    std::vector<uint64_t> start{ scene.measurement };
    auto previous = e.GetData(scene.measurement, scene.field);

    const ThreadTimes before = readThreadTimes();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const int publishedBefore = scene.published->published.load();
        e.Calculate(true, &start, nullptr);
        auto now = e.GetData(scene.measurement, scene.field);
        if (!now || now == previous || scene.published->published.load() != publishedBefore + 1)
        {
            state.SkipWithError("the calculation published no new data set");
            break;
        }
        previous = std::move(now);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const ThreadTimes after = readThreadTimes();

    BusyShares shares;
    shares.cabinets = cabinets;
    shares.perCluster = perCluster;
    shares.wallSeconds = wall;
    double least = 1e300, most = 0.0, sum = 0.0, ready = 0.0;
    for (const auto& entry : after.cpu)
    {
        // A named copy: a lambda may not capture a structured binding before C++20.
        const pid_t tid = entry.first;
        const double cpu = entry.second;
        const auto since = [&](const std::map<pid_t, double>& was, double now) {
            const auto found = was.find(tid);
            return now - (found == was.end() ? 0.0 : found->second);
        };
        ThreadShare share;
        share.label = std::to_string(tid) + " " + after.names.at(tid);
        share.busy = wall > 0.0 ? since(before.cpu, cpu) / wall : 0.0;
        const double waited = after.ready.at(tid);
        share.ready = waited < 0.0 || wall <= 0.0 ? -1.0 : since(before.ready, waited) / wall;
        if (scene.pool.count(tid) != 0)
        {
            least = std::min(least, share.busy);
            most = std::max(most, share.busy);
            sum += share.busy;
            ready = ready < 0.0 || share.ready < 0.0 ? -1.0 : ready + share.ready;
            shares.pool.push_back(share);
        }
        else if (share.busy >= 0.005)
            shares.others.push_back(share);
    }
    busyShares.push_back(shares);
    if (!shares.pool.empty())
    {
        const double threads = static_cast<double>(shares.pool.size());
        state.counters["pool_busy_min"] = least;
        state.counters["pool_busy_mean"] = sum / threads;
        state.counters["pool_busy_max"] = most;
        state.counters["pool_busy_sum"] = sum; // cores' worth of pool work, at most the cores allowed
        if (ready >= 0.0) // known for every pool thread (each unknown one counts -1)
        {
            state.counters["pool_ready_mean"] = ready / threads;
            state.counters["pool_idle_mean"] = 1.0 - (sum + ready) / threads;
        }
    }
    state.counters["pool_threads"] = e.getCpuPoolSize();
    ServerFigures& f = serverFigures[{ cabinets, perCluster }];
    f.poolThreads = e.getCpuPoolSize();
    if (state.iterations() > 0)
    {
        f.seconds = wall / static_cast<double>(state.iterations());
        f.cpuSeconds = sum * wall / static_cast<double>(state.iterations());
    }
}

// The bound's input: per sample point, per arrival and band (arrival-major, 28 bands each), the
// magnitude, the delay in periods and the initial phase of the scene's own arrivals.
struct Samples
{
    std::size_t arrivals = 0; // per point, the same at every sample point
    std::vector<std::size_t> indices; // of the sample points in the map
    std::vector<std::vector<double>> m, c, p;
};

Samples samplesOf(Scene& scene, std::size_t cabinets)
{
    Samples s;
    s.arrivals = cabinets;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    for (std::size_t q = 0; q < samplePoints; ++q)
    {
        const std::size_t i = (q * mapPoints) / samplePoints + (q * 37) % mapColumns;
        const simulation::FieldPoint point = (*scene.points)[i];
        std::vector<double> m, c, p;
        for (const auto& cluster : scene.clusters)
            if (const auto list = cluster->getArrivals(point, cancel))
                for (const auto& a : *list)
                    for (std::size_t k = 0; k < bands; ++k)
                    {
                        m.push_back(a->getResponse().getGains()[k]);
                        c.push_back(a->getDelayPeriods()[k]);
                        p.push_back(a->getInitialPhases()[k]);
                    }
        if (m.size() != cabinets * bands)
        {
            std::cerr << "point " << i << " got " << m.size() / bands << " arrivals, not " << cabinets << "\n";
            std::exit(1);
        }
        s.indices.push_back(i);
        s.m.push_back(std::move(m));
        s.c.push_back(std::move(c));
        s.p.push_back(std::move(p));
    }
    return s;
}

// The coherence envelope, padded with zeros so that a clamped index needs no test.
constexpr int envelopeClamp = 1000;
const std::vector<double>& paddedEnvelope()
{
    static const std::vector<double> padded = [] {
        std::vector<double> out(envelopeClamp + 1, 0.0);
        const auto& env = acoustics::autoCorrelationEnvThird;
        for (std::size_t e = 0; e < env.size() && e < out.size(); ++e)
            out[e] = env[e];
        return out;
    }();
    return padded;
}

// The band powers of one point. cosine, sine and offset are scratch of n * 28. The magnitudes are
// folded into the cosine and sine with a factor sqrt 2, so that a pair costs C_i C_j + S_i S_j
// (two multiply-adds), the envelope load and one multiply-add, per band; the delays are kept in
// hundredths of a period, the envelope's step, and rounded by adding 1.5 * 2^52, whose low bits
// then hold the nearest integer (no conversion instruction).
void boundPoint(std::size_t n, const double* m, const double* c, const double* p, const double* env, double* cosine,
                double* sine, double* offset, double* total)
{
    constexpr double root2 = 1.4142135623730951;
    constexpr double roundingShift = 6755399441055744.0;
    for (std::size_t q = 0; q < n * bands; ++q)
    {
        const double theta = p[q] - twoPi * c[q];
        // One call for both, as the server: the bound's trigonometry costs the same whatever the compiler.
        double sinTheta = 0.0, cosTheta = 0.0;
        acoustics::sineCosine(theta, sinTheta, cosTheta);
        cosine[q] = root2 * m[q] * cosTheta;
        sine[q] = root2 * m[q] * sinTheta;
        offset[q] = 100.0 * c[q];
    }
    double acc[bands];
    for (std::size_t k = 0; k < bands; ++k)
        acc[k] = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double* mi = m + i * bands;
        const double* di = offset + i * bands;
        const double* cosi = cosine + i * bands;
        const double* sini = sine + i * bands;
        for (std::size_t k = 0; k < bands; ++k)
            acc[k] += mi[k] * mi[k];
        for (std::size_t j = i + 1; j < n; ++j)
        {
            const double* dj = offset + j * bands;
            const double* cosj = cosine + j * bands;
            const double* sinj = sine + j * bands;
            for (std::size_t k = 0; k < bands; ++k)
            {
                const double shifted =
                    std::min(std::abs(di[k] - dj[k]), static_cast<double>(envelopeClamp)) + roundingShift;
                std::int64_t bits;
                std::memcpy(&bits, &shifted, sizeof bits);
                acc[k] += env[static_cast<std::int32_t>(bits)] * (cosi[k] * cosj[k] + sini[k] * sinj[k]);
            }
        }
    }
    for (std::size_t k = 0; k < bands; ++k)
        total[k] = acc[k];
}

// The largest difference between the bound's band powers of the sample points (point s of the
// bound's output holds sample s) and the powers the server published for them, over (sum m)^2;
// -1 when there is no published data set to compare with.
double checkAgainstServer(Scene& scene, const Samples& samples, const std::vector<double>& out)
{
    static const double nominal[bands] = { 31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,
                                           315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };
    const auto record = scene.engine->GetData(scene.measurement, scene.field);
    const auto set = record ? record->getDataSet() : nullptr;
    if (!set)
        return -1.0;
    double worst = 0.0;
    for (std::size_t k = 0; k < bands; ++k)
    {
        measurement::DataSet::PointLevels levels;
        if (!set->GetSPL(levels, acoustics::Bandwidth::ThirdOctave, { nominal[k] }, "", "", false))
            return -1.0;
        std::map<uint64_t, double> byId;
        for (const auto& [id, values] : levels)
            if (!values.empty())
                byId[id] = values[0];
        for (std::size_t s = 0; s < samples.indices.size(); ++s)
        {
            const auto found = byId.find((*scene.points)[samples.indices[s]].id);
            if (found == byId.end())
                return -1.0;
            // Against (sum of magnitudes)^2, the scale of the sum, as the golden sums are held:
            // deep nulls make a level difference meaningless.
            double scale = 0.0;
            for (std::size_t i = 0; i < samples.arrivals; ++i)
                scale += samples.m[s][i * bands + k];
            const double server = std::pow(10.0, found->second / 10.0);
            worst = std::max(worst, std::abs(out[s * bands + k] - server) / (scale * scale));
        }
    }
    return worst;
}

void Bound(benchmark::State& state)
{
    const auto cabinets = static_cast<std::size_t>(state.range(0));
    Scene& scene = sceneOf(cabinets, columnLength);
    const Samples samples = samplesOf(scene, cabinets);
    const double* env = paddedEnvelope().data();
    const int threads = threadsOfAffinity();
    const std::size_t n = samples.arrivals;
    std::vector<double> out(mapPoints * bands);
    constexpr std::size_t block = 32;
    const double cpuBefore = processCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::atomic<std::size_t> next{ 0 };
        const auto work = [&] {
            std::vector<double> cosine(n * bands), sine(n * bands), offset(n * bands);
            for (std::size_t first = next.fetch_add(block); first < mapPoints; first = next.fetch_add(block))
                for (std::size_t point = first; point < std::min(mapPoints, first + block); ++point)
                {
                    const std::size_t s = point % samplePoints;
                    boundPoint(n, samples.m[s].data(), samples.c[s].data(), samples.p[s].data(), env, cosine.data(),
                               sine.data(), offset.data(), &out[point * bands]);
                }
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(work);
        work();
        for (auto& w : workers)
            w.join();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    state.counters["threads"] = threads;
    BoundFigures& f = boundFigures[cabinets];
    f.threads = threads;
    f.check = checkAgainstServer(scene, samples, out);
    state.counters["check"] = f.check;
    if (state.iterations() > 0)
    {
        f.seconds = wall / static_cast<double>(state.iterations());
        f.cpuSeconds = cpu / static_cast<double>(state.iterations());
    }
}

void report()
{
    std::cout << "\n" << mapPoints << " points, 28 bands; cores in this process's affinity mask: " << threadsOfAffinity()
              << "; load average at the end: " << loadAverage() << "\n";
    for (const auto& shares : busyShares)
    {
        std::cout << "per thread, " << shares.cabinets << " sources, " << shares.perCluster << " per cluster, share of the " << std::fixed << std::setprecision(2)
                  << shares.wallSeconds << " s wall: running, ready but waiting for a core, idle\n";
        const auto print = [](const char* kind, const ThreadShare& t) {
            std::cout << "  " << kind << " " << std::left << std::setw(24) << t.label << std::right << std::setprecision(2)
                      << t.busy;
            if (t.ready >= 0.0)
                std::cout << "  " << t.ready << "  " << std::max(0.0, 1.0 - t.busy - t.ready);
            std::cout << "\n";
        };
        for (const auto& t : shares.pool)
            print("pool ", t);
        for (const auto& t : shares.others)
            print("other", t);
    }
    for (const auto& [layout, f] : serverFigures)
    {
        const auto bound = boundFigures.find(layout.first);
        if (f.seconds <= 0.0 || bound == boundFigures.end() || bound->second.seconds <= 0.0)
            continue;
        const BoundFigures& b = bound->second;
        std::cout << std::fixed << std::setprecision(1) << "summary sources=" << layout.first
                  << " per_cluster=" << layout.second << " cores=" << threadsOfAffinity()
                  << " server_ms=" << 1e3 * f.seconds << " bound_ms=" << 1e3 * b.seconds << std::setprecision(2)
                  << " ratio=" << f.seconds / b.seconds << " server_cpu_s=" << f.cpuSeconds
                  << " bound_cpu_s=" << b.cpuSeconds
                  << " cpu_ratio=" << (b.cpuSeconds > 0.0 ? f.cpuSeconds / b.cpuSeconds : 0.0)
                  << " pool_threads=" << f.poolThreads << " bound_threads=" << b.threads << " check="
                  << std::scientific << std::setprecision(1) << b.check << std::fixed << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before any engine exists: no CPU Vulkan device is admitted (the view offers no GPU anyway).
    unsetenv("VELMORA_ALLOW_CPU_VULKAN");
    // Server and bound of one size one after the other, so that a change in the machine's load
    // during the run touches both sides of a ratio alike.
    for (const int sources : { 24, 72, 144 })
    {
        for (const int perCluster : { 24, 1 })
            benchmark::RegisterBenchmark("Server", Server)->Args({ sources, perCluster })->Unit(benchmark::kMillisecond)
                ->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark("Bound", Bound)->Arg(sources)->Unit(benchmark::kMillisecond)->UseRealTime()
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    report();
    benchmark::Shutdown();
    return 0;
}
