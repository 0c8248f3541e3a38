#pragma once

// A blocking loopback client for the server benchmarks: whole frames (8-byte head of magic and
// payload length, then the payload) over a TCP connection to 127.0.0.1.

#include "api/communication/Server.h"
#include "api/communication/data/ApiClientMessage.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora::bench {

inline bool sendAll(int handle, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto sent = ::send(handle, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

inline bool recvAll(int handle, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        const auto got = ::recv(handle, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads one frame (head and payload) into buffer; false when the stream ends.
inline bool readFrame(int handle, std::vector<char>& buffer)
{
    buffer.resize(8);
    if (!recvAll(handle, buffer.data(), 8))
        return false;
    std::uint32_t length;
    std::memcpy(&length, buffer.data() + 4, 4);
    buffer.resize(8 + length);
    return recvAll(handle, buffer.data() + 8, length);
}

inline int connectTo(int port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(handle);
        return -1;
    }
    const int one = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return handle;
}

// The frame of a message: head, then the payload the message writes.
inline std::vector<char> frameOf(const communication::data::ApiClientMessage& message)
{
    juce::MemoryOutputStream stream;
    stream.writeInt(0x7661766F);
    stream.writeInt(0);
    message.serialize(stream);
    std::vector<char> frame(static_cast<const char*>(stream.getData()),
                            static_cast<const char*>(stream.getData()) + stream.getDataSize());
    const auto length = static_cast<std::uint32_t>(frame.size() - 8);
    std::memcpy(frame.data() + 4, &length, 4);
    return frame;
}

// Runs the registered benchmarks in the process settings of AVORunner, so that the server and
// its baselines are measured alike.
inline int runInServerProcess(int argc, char** argv)
{
    communication::Server::prepareProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velmora::bench
