/*
 * Tests the summation shader and its SumShaderWrap driver on the shared device. runRaw fills the
 * envelope table, props and input buffers by hand and dispatches one invocation per point and
 * band, to check single power and cross terms. The SummationJob tests go through sum instead,
 * which locks the GPU and hands a PointArrivalsGroup to sumGroup. Packing tests call stuffGPUData4
 * on host buffers filled with 0x5A bytes, so any write by a refused group shows up. The last test
 * compares random groups with the CPU's ArrivalsSumCrossPower.
 */
#include "LavapipeSupport.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasisTables.h"
#include "gpu/SumShaderWrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace velmora::test {
namespace {

using acoustics::Arrival;
using acoustics::ArrivalList;
using acoustics::CepstralBasis;
using gpu::PointArrivalsGroup;
using gpu::SumDataInBuffer;
using gpu::SumDataOutBuffer;
using gpu::SumDataPropsBuffer;
using gpu::SumShaderBindings;
using gpu::SumShaderWrap;

// Band count of every arrival made here; it also sets binCount and the dispatch's y count.
constexpr std::size_t bands = 28;

// The shared device with the summation shader's resources.
struct SummationDevice
{
    // ready stays false unless the device is ready and the summation resources were set up.
    SummationDevice() : device(SharedLavapipe::acquire()), impl(device.impl), backEnd(device.backEnd), gpu(device.gpu)
    {
        ready = device.ready && SumShaderWrap::setUpResources(*backEnd, { gpu, device.family });
    }

    const VkPhysicalDeviceLimits& limits() const { return device.limits(); }

    // Returns nullopt without running when the GPU is already locked. Otherwise sumGroup runs the
    // job, and the tests check afterwards that the lock is free again.
    std::optional<std::vector<CepstralBasis>> sum(std::uint64_t n, const std::shared_ptr<PointArrivalsGroup>& group)
    {
        if (!impl.lockForCompute(gpu))
            return std::nullopt;
        return SumShaderWrap::sumGroup(*backEnd, gpu, n, group);
    }

    template <typename T>
    T* map(std::uint32_t binding)
    {
        // Returns nullptr when the binding cannot be mapped.
        void* p = nullptr;
        return impl.mapMemory(gpu, binding, &p) ? static_cast<T*>(p) : nullptr;
    }

    LavapipeDevice& device;
    gpu::DynVulkan::Impl& impl;
    std::unique_ptr<gpu::DynVulkan>& backEnd;
    std::size_t gpu;
    bool ready = false;
};

// Raw shader input: arrival j of point p carries (magnitude, periods, phase) in every band.
struct RawArrival
{
    float magnitude;
    float periods;
    float phase;
};

// Writes the table, props and input by hand, runs the shader over n points and returns the
// whole output buffer (unwritten values stay -1).
SumDataOutBuffer runRaw(SummationDevice& d, const std::vector<std::vector<RawArrival>>& points, std::uint32_t binCount)
{
    SumDataOutBuffer result {};
    const auto n = static_cast<std::uint32_t>(points.size());
    auto* table = d.map<float>(SumShaderBindings::table);
    const auto& envelope = acoustics::detail::bandTables().autoCorrelationEnvThird;
    // Copies the first 601 envelope values, narrowed to float.
    for (std::size_t i = 0; i < 601; ++i)
        table[i] = static_cast<float>(envelope[i]);
    d.impl.unmapMemory(d.gpu, SumShaderBindings::table);

    auto* props = d.map<SumDataPropsBuffer>(SumShaderBindings::props);
    auto* in = d.map<SumDataInBuffer>(SumShaderBindings::dataIn);
    props->binCount = binCount;
    props->pointCount = n;
    // One point per invocation, to match the n × binCount dispatch below.
    props->pointsPerInvocation = 1;
    for (std::uint32_t p = 0; p < n; ++p)
    {
        props->arrivalCount[p] = static_cast<std::uint32_t>(points[p].size());
        for (std::size_t j = 0; j < points[p].size(); ++j)
            for (std::size_t k = 0; k < binCount; ++k)
                in->entries[p][j][k] = { points[p][j].magnitude, 0.0f, points[p][j].periods, points[p][j].phase };
    }
    d.impl.unmapMemory(d.gpu, SumShaderBindings::dataIn);
    d.impl.unmapMemory(d.gpu, SumShaderBindings::props);

    auto* out = d.map<SumDataOutBuffer>(SumShaderBindings::dataOut);
    // Puts -1 in all 32 × 32 output values, so any value the shader does not write stays visible.
    std::fill(&out->rows[0][0], &out->rows[0][0] + 32 * 32, -1.0f);
    d.impl.unmapMemory(d.gpu, SumShaderBindings::dataOut);

    // One workgroup per point along x and one per band along y.
    EXPECT_TRUE(d.impl.resizeWorkgroups(d.gpu, n, binCount, 1));
    EXPECT_TRUE(d.backEnd->runComputeShader(d.gpu)) << d.impl.getLastError();
    // Mapped again after the run, because the output was unmapped before the dispatch.
    out = d.map<SumDataOutBuffer>(SumShaderBindings::dataOut);
    std::memcpy(&result, out, sizeof(result));
    d.impl.unmapMemory(d.gpu, SumShaderBindings::dataOut);
    return result;
}

double envelopeAt(std::size_t i)
{
    // Rounded through float so the checks use the table value as it was uploaded.
    return static_cast<float>(acoustics::detail::bandTables().autoCorrelationEnvThird[i]);
}

TEST(SummationShader, PowerAndCrossTerms)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready) << d.impl.getLastError();
    const float a = 3.0f;
    const auto out = runRaw(d,
                            { { { a, 1.25f, 0.5f } },                          // one arrival
                              { { a, 2.0f, 0.3f }, { a, 2.0f, 0.3f } },        // equal delay and phase
                              { { a, 1.0f, 0.0f }, { a, 1.5f, 0.0f } },        // half a period apart
                              { { a, 0.0f, 0.0f }, { a, 5.51f, 0.0f } },       // beyond the coherence limit
                              {} },                                            // no arrivals
                            bands);
    // Index 50 is 100 × |1.5 − 1.0| periods, the entry for the half-period pair. The checks need
    // that entry to be non-zero and entry 0 to be exactly 1.
    ASSERT_GT(envelopeAt(50), 0.0);
    ASSERT_EQ(envelopeAt(0), 1.0);
    for (std::size_t k = 0; k < bands; ++k)
    {
        // With a = 3, the rows give: one arrival, 9; two in phase adding as pressures, (2a)^2 =
        // 36; half a period apart, 18 − 18 × envelope[50]; past the coherence limit, 18 with no
        // cross term; no arrivals, 0.
        EXPECT_FLOAT_EQ(out.rows[0][k], a * a) << k;
        EXPECT_FLOAT_EQ(out.rows[1][k], 4 * a * a) << k;
        EXPECT_NEAR(out.rows[2][k], 2 * a * a - 2 * a * a * envelopeAt(50), 1e-4) << k;
        EXPECT_FLOAT_EQ(out.rows[3][k], 2 * a * a) << k;
        EXPECT_EQ(out.rows[4][k], 0.0f) << k;
    }
    // Rows 5 to 31, and bands 28 to 31 of rows 0 to 4, must keep the -1 marker.
    for (std::size_t row = 0; row < 32; ++row)
        for (std::size_t k = row < 5 ? bands : 0; k < 32; ++k)
            EXPECT_EQ(out.rows[row][k], -1.0f) << "row " << row << " band " << k << " must stay unwritten";
}

// ---- arrivals as the pipeline gathers them ----

std::shared_ptr<Arrival> arrival(const std::vector<double>& magnitudes, const std::vector<double>& delays)
{
    // Magnitude gains with delay times. Band k takes magnitudes[k] and delays[k] for each index of
    // magnitudes.
    CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay);
    for (std::size_t k = 0; k < magnitudes.size(); ++k)
    {
        response.getGains()[k] = magnitudes[k];
        response.getTimes()[k] = delays[k];
    }
    return std::make_shared<Arrival>(math::Vector3T<double> { 0, 0, 0 }, math::Vector3T<double> { 1, 0, 0 }, response, 1,
                                     "a", nullptr);
}

std::shared_ptr<Arrival> flatArrival(double magnitude, double delay)
{
    return arrival(std::vector<double>(bands, magnitude), std::vector<double>(bands, delay));
}

std::shared_ptr<PointArrivalsGroup> group(const std::vector<ArrivalList>& points)
{
    // One entry per point, each given a copy of that point's arrival list.
    auto g = std::make_shared<PointArrivalsGroup>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        (*g)[i].appendArrivals(std::make_shared<ArrivalList>(points[i]));
    return g;
}

TEST(SummationJob, OnePointWithOneArrival_DispatchesOneColumnOfAllBands)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready);
    // A magnitude of 0.5 gives a power of 0.25 in every band.
    const auto result = d.sum(1, group({ { flatArrival(0.5, 0.001) } }));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1u);
    // The dispatch covers one point over 28 bands.
    const auto& counts = d.impl.gpus[d.gpu].gpuInstance.workgroupCounts;
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 28u);
    EXPECT_EQ(counts[2], 1u);
    EXPECT_EQ((*result)[0].getGainUnit(), CepstralBasis::power);
    for (std::size_t k = 0; k < bands; ++k)
        EXPECT_FLOAT_EQ((*result)[0].getGains()[k], 0.25) << k;
    EXPECT_TRUE(d.impl.getInitVulkanMem(d.gpu)) << "the envelope table was uploaded";
    EXPECT_TRUE(d.impl.lockForCompute(d.gpu)) << "the job released the GPU";
    d.impl.unlockForCompute(d.gpu);
}

TEST(SummationJob, EmptyLaterPointIsAccepted_EmptyFirstPointIsRejected)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready);
    const auto accepted = d.sum(2, group({ { flatArrival(1.0, 0.0) }, {} }));
    ASSERT_TRUE(accepted);
    // The empty second point sums to 0.
    EXPECT_EQ((*accepted)[1].getGains()[5], 0.0);
    EXPECT_FALSE(d.sum(2, group({ {}, { flatArrival(1.0, 0.0) } }))) << "no band count: every value stays unwritten";
}

TEST(SummationJob, PointOf1535Arrivals_FitsTheInputBuffer)
{
    // Each arrival slot takes 512 bytes (32 band entries of four floats), so arrival 1534 starts
    // at 1534 × 512 = 785408.
    EXPECT_EQ(offsetof(SumDataInBuffer, entries[0][1534][0]), 785408u);
    auto in = std::make_unique<SumDataInBuffer>();
    SumDataPropsBuffer props {};
    props.binCount = bands;
    // Packs 1535 copies of one arrival at a single point into host buffers, with no device
    // involved.
    ASSERT_TRUE(SumShaderWrap::stuffGPUData4(1, group({ ArrivalList(1535, flatArrival(0.25, 0.0)) }), in.get(), &props));
    EXPECT_EQ(props.arrivalCount[0], 1535u);
    EXPECT_EQ(in->entries[0][1534][27].magnitude, 0.25f);
}

// A CPU implementation stops a shader invocation after 65,535 loop iterations; the pair loop of
// a point with m arrivals takes m (m + 1) / 2 of them.
TEST(SummationJob, OnACpuDevice_PointsBeyondItsLoopCapAreLeftForTheCpu)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready);
    ASSERT_EQ(d.impl.gpus[d.gpu].properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
    const auto a = flatArrival(0.01, 0.002);
    // At the cap, the whole point still goes to the GPU.
    const auto fits = d.sum(1, group({ ArrivalList(gpu::cpuDeviceMaxArrivals, a) }));
    ASSERT_TRUE(fits);
    // Equal arrivals add as pressures: (m a)^2, here from 65,000 single-precision additions.
    const double expected = std::pow(gpu::cpuDeviceMaxArrivals * 0.01, 2.0);
    EXPECT_NEAR((*fits)[0].getGains()[10], expected, expected * 1e-3);
    // One point over the cap refuses the whole group, including the point before it that fits.
    EXPECT_FALSE(d.sum(2, group({ { a }, ArrivalList(gpu::cpuDeviceMaxArrivals + 1, a) })));
}

// ---- refused groups write nothing ----

class Packing : public testing::Test
{
protected:
    void SetUp() override
    {
        in = std::make_unique<SumDataInBuffer>();
        // Every byte gets the fill pattern 0x5A, which untouched looks for afterwards.
        std::memset(in.get(), 0x5A, sizeof(SumDataInBuffer));
        std::memset(&props, 0x5A, sizeof(props));
        // binCount is the one props field restored after the fill, so packing sees 28 bands.
        props.binCount = bands;
    }

    // Compares only the input buffer and the arrival counts; other props fields are not checked.
    bool untouched() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(in.get());
        const bool inClean = std::all_of(bytes, bytes + sizeof(SumDataInBuffer), [](unsigned char b) { return b == 0x5A; });
        const auto* counts = reinterpret_cast<const unsigned char*>(props.arrivalCount);
        return inClean && std::all_of(counts, counts + sizeof(props.arrivalCount), [](unsigned char b) { return b == 0x5A; });
    }

    std::unique_ptr<SumDataInBuffer> in;
    SumDataPropsBuffer props {};
};

TEST_F(Packing, GroupsThatDoNotFit_AreRefusedUnwritten)
{
    const auto a = flatArrival(1.0, 0.0);
    const auto one = group({ { a } });
    // Refused, in order: no points, 33 points, a group smaller than N, no group at all, and a
    // second point over 1536 arrivals while the first one fits.
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(0, one, in.get(), &props));
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(33, group(std::vector<ArrivalList>(33, ArrivalList { a })), in.get(), &props));
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(2, one, in.get(), &props)) << "fewer points than N";
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(1, nullptr, in.get(), &props));
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(2, group({ { a }, ArrivalList(1537, a) }), in.get(), &props))
        << "more than 1,536 arrivals at a point";
    // Nothing is written even in the last case, so the whole group is checked before point 0 is
    // packed.
    EXPECT_TRUE(untouched());
}

TEST_F(Packing, IncompleteArrivals_AreRefusedUnwritten)
{
    const auto a = flatArrival(1.0, 0.0);
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(2, group({ { a }, { a, nullptr } }), in.get(), &props)) << "null arrival";

    CepstralBasis shortResponse(CepstralBasis::magnitude, CepstralBasis::delay);
    shortResponse.assign(CepstralBasis::magnitude, CepstralBasis::delay, MemoryBlock<double>(std::vector<double>(10, 1.0)),
                         MemoryBlock<double>(std::vector<double>(10, 0.0)));
    const auto tenBands = std::make_shared<Arrival>(math::Vector3T<double> {}, math::Vector3T<double> {}, shortResponse, 2,
                                                    "short", nullptr);
    // An arrival with only 10 bands, against a binCount of 28, is refused just like a null
    // arrival.
    EXPECT_FALSE(SumShaderWrap::stuffGPUData4(2, group({ { a }, { tenBands } }), in.get(), &props));
    EXPECT_TRUE(untouched());
}

TEST_F(Packing, WritesCountsAndBandEntries)
{
    const auto a = arrival(std::vector<double>(bands, 0.5), std::vector<double>(bands, 0.001));
    ASSERT_TRUE(SumShaderWrap::stuffGPUData4(2, group({ { a }, { a, a } }), in.get(), &props));
    EXPECT_EQ(props.arrivalCount[0], 1u);
    EXPECT_EQ(props.arrivalCount[1], 2u);
    EXPECT_EQ(props.arrivalCount[2], 0x5A5A5A5Au) << "points beyond N are not written";
    const auto& entry = in->entries[1][1][27];
    EXPECT_EQ(entry.magnitude, 0.5f);
    EXPECT_EQ(entry.delay, 0.001f);
    // delayPeriods and initialPhase come from the arrival's own derived values, narrowed to float.
    EXPECT_EQ(entry.delayPeriods, static_cast<float>(a->getDelayPeriods()[27]));
    EXPECT_EQ(entry.initialPhase, static_cast<float>(a->getInitialPhases()[27]));
    float beyond = 0;
    // Band 28 is read through memcpy to get its raw bits, which must still be the fill pattern.
    std::memcpy(&beyond, &in->entries[1][1][28], 4);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &beyond, 4);
    EXPECT_EQ(bits, 0x5A5A5A5Au) << "bands beyond binCount are not written";
}

TEST(SummationJob, GroupWithANullArrival_IsLeftForTheCpu)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready);
    const auto a = flatArrival(1.0, 0.0);
    // Three valid arrivals at one point succeed first, leaving their input data and counts in
    // place.
    ASSERT_TRUE(d.sum(1, group({ { a, a, a } })));
    // Same counts as the job before; a null arrival would have left its data in place.
    EXPECT_FALSE(d.sum(1, group({ { a, nullptr, a } })));
    EXPECT_TRUE(d.impl.lockForCompute(d.gpu)) << "the GPU is released after a refusal";
    d.impl.unlockForCompute(d.gpu);
}

// ---- random groups against the CPU sum ----

// True when some band of the two arrivals has 100 |dc| within 0.01 of a half-integer, where
// single and double precision might round the table index to different neighbours.
bool nearHalfIndex(const Arrival& a, const Arrival& b)
{
    for (std::size_t k = 0; k < bands; ++k)
    {
        const double x = 100.0 * std::abs(a.getDelayPeriods()[k] - b.getDelayPeriods()[k]);
        // Tests whether the fractional part is within 0.01 of 0.5. For example, a difference of
        // 0.125 periods gives x = 12.5, which counts as ambiguous.
        if (std::abs(x - std::floor(x) - 0.5) < 0.01)
            return true;
    }
    return false;
}

// Arrivals with random magnitudes and delays, each band's delay redrawn while the arrival would
// form an ambiguous pair with one already drawn.
ArrivalList randomPoint(std::mt19937& random, std::size_t count)
{
    std::uniform_real_distribution<double> magnitude(0.05, 2.0);
    std::uniform_real_distribution<double> delay(0.0, 0.0015);
    // Band centre frequencies, used to turn seconds into periods.
    const auto& centres = acoustics::detail::bandTables().freqsThird;
    ArrivalList list;
    while (list.size() < count)
    {
        CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay);
        for (std::size_t k = 0; k < bands; ++k)
            response.getGains()[k] = magnitude(random);
        // The total delay in periods adds the minimum-phase delay of the gains.
        const MemoryBlock<double> minPhase = CepstralBasis::calcMinPhaseDelay(response);
        for (std::size_t k = 0; k < bands; ++k)
        {
            bool ambiguous = true;
            // Up to 1000 draws per band. If every draw is ambiguous, the last one is kept and the
            // candidate check below decides.
            for (int attempt = 0; ambiguous && attempt < 1000; ++attempt)
            {
                response.getTimes()[k] = delay(random);
                // Periods = (drawn delay + minimum-phase delay) × band centre frequency, compared
                // with the derived periods of the arrivals already chosen.
                const double periods = (response.getTimes()[k] + minPhase[k]) * centres[k];
                ambiguous = std::any_of(list.begin(), list.end(), [&](const auto& other) {
                    const double x = 100.0 * std::abs(periods - other->getDelayPeriods()[k]);
                    return std::abs(x - std::floor(x) - 0.5) < 0.01;
                });
            }
        }
        const auto candidate = std::make_shared<Arrival>(math::Vector3T<double> {}, math::Vector3T<double> { 1, 0, 0 },
                                                         response, list.size(), "random", nullptr);
        // The whole arrival is checked again from its own derived periods. A rejected candidate is
        // dropped and a new one is drawn.
        if (std::none_of(list.begin(), list.end(), [&](const auto& other) { return nearHalfIndex(*candidate, *other); }))
            list.push_back(candidate);
    }
    return list;
}

TEST(SummationJob, RandomGroups_MatchTheCpuSum)
{
    SummationDevice d;
    ASSERT_TRUE(d.ready);
    // A fixed seed draws the same groups on every run.
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> count(1, 64);
    for (std::uint64_t n : { 1u, 7u, 32u })
    {
        std::vector<ArrivalList> points;
        for (std::uint64_t p = 0; p < n; ++p)
            points.push_back(randomPoint(random, p == 0 ? 64 : count(random)));
        const auto g = group(points);
        const auto gpuResult = d.sum(n, g);
        ASSERT_TRUE(gpuResult) << "N = " << n;
        ASSERT_EQ(gpuResult->size(), n);
        for (std::uint64_t p = 0; p < n; ++p)
        {
            // CPU reference for this point, summed from the same arrival lists.
            const CepstralBasis cpu = acoustics::ArrivalsSumCrossPower().sumArrivals((*g)[p].getArrivals());
            for (std::size_t k = 0; k < bands; ++k)
            {
                double magnitudes = 0.0;
                for (const auto& a : points[p])
                    magnitudes += a->getResponse().getGains()[k];
                // The tolerance scales with the square of the summed magnitudes, which is the
                // power if every arrival added in phase.
                EXPECT_LE(std::abs((*gpuResult)[p].getGains()[k] - cpu.getGains()[k]), 1e-5 * magnitudes * magnitudes)
                    << "N " << n << " point " << p << " band " << k << ": GPU " << (*gpuResult)[p].getGains()[k]
                    << " CPU " << cpu.getGains()[k];
            }
        }
    }
}

} // namespace
} // namespace velmora::test
