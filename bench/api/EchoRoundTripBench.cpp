// Echo round trips through the server (frame reader, parser, dispatch, Echo, writer) against a
// minimal loopback echo of the same framing that only copies frames back; both in this process,
// on 127.0.0.1, one connection per benchmark thread. The figure is the ratio of the two times.

#include "api/communication/Server.h"
#include "api/communication/data/ApiClientMessage.h"
#include "api/communication/AvoApiFactory.h"
#include "api/communication/Echo.h"
#include "bench/api/LoopbackClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

// The baseline: a thread per connection that sends every frame back as it came.
class MinimalEcho
{
public:
    MinimalEcho()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 128);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        std::thread([this] {
            for (;;)
            {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0)
                    return;
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                std::thread([client] {
                    std::vector<char> frame;
                    while (readFrame(client, frame) && sendAll(client, frame.data(), frame.size()))
                    {
                    }
                    ::close(client);
                }).detach();
            }
        }).detach();
    }
    int port = 0;

private:
    int listener = -1;
};

// Only the echo command: the dispatch is one hash probe however many keys are registered.
class EchoApi : public communication::AvoApi
{
public:
    void initialize() override
    {
        setApiVersion(1);
        registerCommand<communication::Echo>({CommandSubject::System, CommandProperty::Echo});
    }
};

int serverPort()
{
    static const int port = [] {
        communication::AvoApiFactory::instance().registerApi(1, [] { return std::make_shared<EchoApi>(); });
        auto& server = communication::Server::instance();
        server.initialize("127.0.0.1", 0);
        server.start();
        return server.getPort();
    }();
    return port;
}

int minimalPort()
{
    static MinimalEcho echo;
    return echo.port;
}

// An echo request whose parameter block carries a few values and a string of blobSize bytes.
std::vector<char> echoFrame(std::size_t blobSize)
{
    communication::data::ApiClientMessage request;
    const auto header = request.getHeader();
    header->setMessageId(42);
    header->setCommandSubject(1);
    header->setCommandProperty(1);
    header->setCommandId(1);
    const auto params = request.getParams();
    params->add("UID", std::uint64_t(123456789));
    params->add("Gain", -3.5);
    params->add("Name", std::string("main left"));
    params->add("Blob", std::string(blobSize, 'b'));

    return frameOf(request);
}

template <int (*portOf)()>
void EchoRoundTrip(benchmark::State& state)
{
    const int handle = connectTo(portOf());
    if (handle < 0)
    {
        state.SkipWithError("cannot connect");
        return;
    }
    const auto request = echoFrame(static_cast<std::size_t>(state.range(0)));
    std::vector<char> reply;
    for (auto _ : state)
    {
        if (!sendAll(handle, request.data(), request.size()) || !readFrame(handle, reply))
        {
            state.SkipWithError("connection ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.size() + reply.size()));
    ::close(handle);
}

void ServerEcho(benchmark::State& state)
{
    EchoRoundTrip<serverPort>(state);
}
void MinimalLoopbackEcho(benchmark::State& state)
{
    EchoRoundTrip<minimalPort>(state);
}

} // namespace

BENCHMARK(MinimalLoopbackEcho)->Arg(0)->Arg(65536)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(ServerEcho)->Arg(0)->Arg(65536)->Threads(1)->Threads(8)->UseRealTime();

int main(int argc, char** argv)
{
    return runInServerProcess(argc, argv);
}
