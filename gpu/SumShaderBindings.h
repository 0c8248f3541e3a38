#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::gpu {

// The four storage buffers of the summation shader's descriptor set, byte for byte as the
// shader declares them (std430). Host code reaches them through mapped pointers only.

constexpr std::size_t sumMaxPoints = 32;    // points per group
constexpr std::size_t sumMaxArrivals = 1536; // arrival blocks per point
constexpr std::size_t sumMaxBands = 32;     // band entries per arrival
constexpr std::size_t sumTableEntries = 601; // envelope at 0.00 ... 6.00 periods

struct SumBandEntry
{
    float magnitude;    // linear gain in the band
    float delay;        // band delay in seconds (not read by the shader)
    float delayPeriods; // total delay in periods of the band centre
    float initialPhase; // radians
};

struct SumDataInBuffer
{
    SumBandEntry entries[sumMaxPoints][sumMaxArrivals][sumMaxBands];
};

struct SumDataOutBuffer
{
    float rows[sumMaxPoints][sumMaxBands];
};

struct SumDataTableBuffer
{
    float envelope[sumTableEntries];
};

struct SumDataPropsBuffer
{
    std::uint32_t arrivalCount[sumMaxPoints];
    std::uint32_t binCount;
    std::uint32_t pointCount;
    std::uint32_t pointsPerInvocation;
    std::int32_t bandwidth; // an acoustics::Bandwidth code; not read by the shader
};

static_assert(sizeof(SumBandEntry) == 16);
static_assert(sizeof(SumDataInBuffer) == 0x1800000);
static_assert(sizeof(SumDataInBuffer::entries[0]) == 786432);
static_assert(sizeof(SumDataOutBuffer) == 4096);
static_assert(sizeof(SumDataTableBuffer) == 2404);
static_assert(sizeof(SumDataPropsBuffer) == 144);
static_assert(offsetof(SumDataPropsBuffer, binCount) == 128);
static_assert(offsetof(SumDataPropsBuffer, bandwidth) == 140);

// Binding numbers and sizes.
struct SumShaderBindings
{
    static constexpr std::uint32_t dataIn = 0;
    static constexpr std::uint32_t dataOut = 1;
    static constexpr std::uint32_t table = 2;
    static constexpr std::uint32_t props = 3;

    static constexpr std::size_t sizeOf(std::uint32_t binding)
    {
        return binding == dataIn    ? sizeof(SumDataInBuffer)
               : binding == dataOut ? sizeof(SumDataOutBuffer)
               : binding == table   ? sizeof(SumDataTableBuffer)
                                    : sizeof(SumDataPropsBuffer);
    }
};

} // namespace velmora::gpu
