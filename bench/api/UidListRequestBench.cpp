// A request naming 1,000,000 UIDs that are nowhere in the model, timed end to end as a client
// sees it: the frame written to the server over 127.0.0.1, read, parsed, executed (the surface
// origin query: groups expanded, every UID looked up) and the reply read back. The engine holds
// the model of the lookup benchmark (25 clusters of 24 loudspeakers, 25 amp racks of 24
// amplifiers), 50 groups and 10 surfaces. The frame alone, echoed by a minimal loopback echo, is
// the baseline.

#include "api/CommandId.h"
#include "api/CommandProperty.h"
#include "api/CommandSubject.h"
#include "api/communication/Server.h"
#include "bench/api/LoopbackClient.h"
#include "commands/AvoApi_v1.h"
#include "engine/EngineFactory.h"
#include "engine/Polygon.h"
#include "engine/TAVOImpl.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <benchmark/benchmark.h>

#include <thread>

using namespace velmora;
using namespace velmora::bench;

namespace {

using BenchLoudspeaker = hardware::LoudspeakerImpl;
using BenchAmplifier = hardware::AmpImpl;

void buildModel()
{
    const auto engine = EngineFactory::GetEngine();
    for (int c = 0; c < 50; ++c)
    {
        std::shared_ptr<Node> container;
        if (c % 2 == 0)
            container = engine->GetCluster(engine->CreateCluster());
        else
            container = engine->GetAmpRack(engine->CreateAmpRack());
        for (int i = 0; i < 24; ++i)
        {
            if (c % 2 == 0)
                container->addChild(std::make_shared<BenchLoudspeaker>());
            else
                container->addChild(std::make_shared<BenchAmplifier>());
        }
    }
    for (int g = 0; g < 50; ++g)
        engine->CreateGroup();
    for (int s = 0; s < 10; ++s)
        engine->AddSurface(std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                            std::vector<math::Vector3T<double>>{}));
}

int serverPort()
{
    static const int port = [] {
        buildModel();
        communication::AvoApi_v1::registerWithFactory();
        auto& server = communication::Server::instance();
        server.initialize("127.0.0.1", 0);
        server.start();
        return server.getPort();
    }();
    return port;
}

std::vector<char> unknownUidsRequest()
{
    communication::data::ApiClientMessage request;
    const auto header = request.getHeader();
    header->setMessageId(7);
    header->setCommandSubject(static_cast<std::uint32_t>(CommandSubject::Surface));
    header->setCommandProperty(static_cast<std::uint32_t>(CommandProperty::Origin));
    header->setCommandId(static_cast<std::uint32_t>(CommandId::Get));
    std::vector<std::uint64_t> uids(1000000);
    const std::uint64_t first = Uid::getNextId() + 1000000;
    for (std::size_t i = 0; i < uids.size(); ++i)
        uids[i] = first + i;
    request.getParams()->add("UIDs", std::move(uids));
    return frameOf(request);
}

void MillionUnknownUidsRequest(benchmark::State& state)
{
    const int handle = connectTo(serverPort());
    const auto request = unknownUidsRequest();
    std::vector<char> reply;
    for (auto _ : state)
    {
        if (!sendAll(handle, request.data(), request.size()) || !readFrame(handle, reply))
        {
            state.SkipWithError("connection ended");
            break;
        }
    }
    // ResultCode is the last field of the 36-byte header block: 404, no surface has these UIDs.
    std::uint32_t result = 0;
    if (reply.size() >= 44)
        std::memcpy(&result, reply.data() + 8 + 32, 4);
    if (result != 404)
        state.SkipWithError("unexpected result code");
    state.counters["frame_MB"] = static_cast<double>(request.size()) / 1e6;
    ::close(handle);
}

} // namespace

BENCHMARK(MillionUnknownUidsRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    return runInServerProcess(argc, argv);
}
