// Decoding and encoding of large parameter blocks against memcpy of the same bytes. Each case is
// one message whose parameter map holds one large list; "Decode" reads the payload into a fresh
// message (and frees it), "Encode" writes the message as the server writes a reply (header and
// parameter block into one frame buffer, reused between iterations), "Memcpy" copies as many
// bytes from one warm buffer into another. The ratio Decode/Memcpy and Encode/Memcpy is the
// figure.
//
// Cases: 0 = 1M vertices of three doubles, 1 = 1M doubles, 2 = 1M UIDs, 3 = a result reply of
// 100,000 points with 28 levels each (one data set of 100,000 datums of 28 values).

#include "api/communication/data/ApiClientMessage.h"
#include "api/communication/data/CodecBytes.h"
#include "bench/api/LoopbackClient.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <vector>

using namespace velmora;
using communication::data::ApiClientMessage;

namespace {

constexpr std::size_t points = 1000000;
constexpr std::size_t replyPoints = 100000;
constexpr std::size_t bands = 28;

std::shared_ptr<ApiClientMessage> makeMessage(int which)
{
    auto message = std::make_shared<ApiClientMessage>();
    const auto params = message->getParams();
    params->add("UID", std::uint64_t(7));
    switch (which)
    {
    case 0:
    {
        std::vector<data::Triplet> vertices;
        vertices.reserve(points);
        for (std::size_t i = 0; i < points; ++i)
            vertices.emplace_back(double(i), double(i) * 0.5, 1.2);
        params->add("Vertices", std::move(vertices));
        break;
    }
    case 1:
    {
        std::vector<double> values(points);
        for (std::size_t i = 0; i < points; ++i)
            values[i] = double(i) * 0.25;
        params->add("Values", std::move(values));
        break;
    }
    case 2:
    {
        std::vector<std::uint64_t> uids(points);
        for (std::size_t i = 0; i < points; ++i)
            uids[i] = 1000000 + i;
        params->add("UIDs", std::move(uids));
        break;
    }
    default:
    {
        data::PropertyDataSet set;
        set.uid = 42;
        set.datums.resize(replyPoints);
        for (std::size_t p = 0; p < replyPoints; ++p)
        {
            set.datums[p].type = 1;
            set.datums[p].data.assign(bands, 90.0 + double(p % 17));
        }
        data::PropertyData result;
        result.dataSets.push_back(std::move(set));
        params->add("Data", std::move(result));
        break;
    }
    }
    return message;
}

// The payload of case which, built once.
const juce::MemoryBlock& payload(int which)
{
    static std::map<int, juce::MemoryBlock> payloads;
    auto& block = payloads[which];
    if (block.getSize() == 0)
    {
        juce::MemoryOutputStream stream(block, false);
        makeMessage(which)->serialize(stream);
    }
    return block;
}

void Decode(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const juce::MemoryBlock& bytes = payload(which);
    for (auto _ : state)
    {
        juce::MemoryInputStream stream(bytes, false);
        ApiClientMessage message;
        const auto consumed = message.unserialize(stream, static_cast<unsigned long>(bytes.getSize()));
        if (consumed != bytes.getSize())
        {
            state.SkipWithError("payload not read");
            break;
        }
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.getSize()));
}

void Encode(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const auto message = makeMessage(which);
    const std::size_t expected = payload(which).getSize();
    juce::MemoryBlock frame;
    for (auto _ : state)
    {
        juce::MemoryOutputStream stream(frame, false);
        message->serialize(stream);
        stream.flush();
        benchmark::DoNotOptimize(frame.getData());
    }
    if (frame.getSize() != expected)
        state.SkipWithError("payload size differs");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

void Memcpy(benchmark::State& state)
{
    const juce::MemoryBlock& bytes = payload(static_cast<int>(state.range(0)));
    std::vector<char> target(bytes.getSize());
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.getData(), bytes.getSize());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.getSize()));
}

// The floor that the in-memory type sets for decoding vertices: 1M triplets of three doubles
// built in a new vector and freed, without any reading. A triplet of three variants takes 128
// bytes against the 24 bytes it has on the wire.
void FreshTriplets(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<data::Triplet> vertices;
        communication::data::codec::reserveRun(vertices, points); // as the decoder reserves
        for (std::size_t i = 0; i < points; ++i)
        {
            data::Triplet& t = vertices.emplace_back();
            t.x.emplace<double>(double(i));
            t.y.emplace<double>(1.0);
            t.z.emplace<double>(2.0);
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}

// The floor that the in-memory type sets for decoding a result reply: 100,000 datums of 28 values
// built in a new data set and freed, without any reading. Each datum's values are a heap block of
// their own, so this is 100,000 allocations and releases.
void FreshDatums(benchmark::State& state)
{
    for (auto _ : state)
    {
        data::PropertyDataSet set;
        set.datums.reserve(replyPoints);
        for (std::size_t p = 0; p < replyPoints; ++p)
        {
            data::PropertyDatum& datum = set.datums.emplace_back();
            datum.type = 1;
            datum.data.assign(bands, double(p));
        }
        benchmark::DoNotOptimize(set.datums.data());
    }
}

} // namespace

// Enough passes that the first, which pays for the process's first touch of the memory, is
// amortised.
BENCHMARK(FreshTriplets)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(FreshDatums)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// At least a second each: the first pass over a new 128 MB list of vertices pays for the
// process's first page faults, which later passes do not.
BENCHMARK(Memcpy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Decode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Encode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// With the allocator settings of the server process, where decoding happens.
int main(int argc, char** argv)
{
    return bench::runInServerProcess(argc, argv);
}
