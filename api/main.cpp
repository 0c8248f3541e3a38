#include "api/AppArguments.h"
#include "api/communication/Server.h"
#include "api/communication/ServerLog.h"
#include "commands/AvoApi_v1.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/logger/TAVOLogger.h"
#include "gpu/DynVulkan.h"
#include "gpu/GPUCaps.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>

using namespace velmora;

namespace {

// 0: a GPU device is in use, 3: CPU fallback, 2: the back end could not be created.
int probeGpu()
{
    try
    {
        auto backend = gpu::DynVulkan::getSingletonPtr();
        const bool gpuInUse = backend->createComputeInstances(true);
        StandardErrorWriter::writeLine("Compute backend: " + backend->status);
        gpu::DynVulkan::_vk.reset();
        backend.reset();
        return gpuInUse ? 0 : 3;
    }
    catch (const std::exception& e)
    {
        StandardErrorWriter::writeLine(std::string("Compute backend: probe error: ") + e.what());
        return 2;
    }
}

void startComputeBackend()
{
    std::string line;
    try
    {
        auto backend = gpu::DynVulkan::getSingletonPtr();
        backend->createComputeInstances(true);
        line = "Compute backend: " + backend->status;
    }
    catch (const std::exception& e)
    {
        line = std::string("Compute backend: CPU fallback: Vulkan init error: ") + e.what();
    }
    StandardErrorWriter::writeLine(line);
    TAVOLogger::log(line, false);
}

bool startLog(const AppArguments& args)
{
    if (args.logFile.empty())
        return true;
    try
    {
        static std::once_flag once;
        std::call_once(once, [&args] {
            TAVOLogger::instance().init(args.logFile, static_cast<std::size_t>(args.logSize),
                                        args.overflow ? TAVOLogger::LogFileOverflowBehavior::Overflow
                                                      : TAVOLogger::LogFileOverflowBehavior::Trim);
        });
        communication::ServerLog::setOpen(true);
        return true;
    }
    catch (const std::exception&)
    {
        // The logger has said which file it could not create.
        StandardErrorWriter::write("\n");
        return false;
    }
}

// Every connection costs a descriptor, and the usual soft limit (1024) is far below what the
// system allows the process; the server takes what it may.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit); // where the system refuses, the old limit stays
}

// Runs before the static initialisers: JUCE's own sets both limits to 8192 when the soft one is
// lower, which would also lower the hard limit for good.
__attribute__((constructor(101))) void raiseDescriptorLimitAtLoad()
{
    raiseDescriptorLimit();
}

// VELMORA_FRAME_TIMEOUT_MS: how long a frame that has begun may go without a byte of progress
// before its connection is closed. Anything but a positive number of milliseconds leaves the
// default.
void applyFrameTimeoutSetting(communication::Server& server)
{
    const char* text = std::getenv("VELMORA_FRAME_TIMEOUT_MS");
    if (text == nullptr)
        return;
    char* end = nullptr;
    const long long milliseconds = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || milliseconds <= 0)
    {
        StandardErrorWriter::writeLine(std::string("VELMORA_FRAME_TIMEOUT_MS='") + text
                                       + "' is no positive number of milliseconds; the default is used.");
        return;
    }
    server.setFrameTimeout(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main(int argc, char** argv)
{
    communication::Server::prepareProcess();

    const AppArguments args = AppArguments::parse(argc, argv);
    if (args.probeGpu)
        return probeGpu();

    if (!args.canServe())
    {
        std::cerr << usageText() << std::flush;
        return -1;
    }

    gpu::GPUCaps::provideLogGPUNames();
    if (!startLog(args))
        return -1;
    startComputeBackend();

    communication::AvoApi_v1::registerWithFactory();
    auto& server = communication::Server::instance();
    applyFrameTimeoutSetting(server);
    server.initialize(args.host, args.port);
    server.start();

    const std::string where = args.host + ":" + std::to_string(args.port);
    if (!server.isRunning())
    {
        // Also without a log file: the client that started the process reads there why it ended.
        const std::string failure = "Server failed to start @ " + where;
        if (communication::ServerLog::isOpen())
            TAVOLogger::log(failure, false); // the logger echoes it
        else
            StandardErrorWriter::writeLine(failure);
        return -1;
    }
    TAVOLogger::log("Server started @ " + where, false);

    while (server.isRunning())
        std::this_thread::sleep_for(std::chrono::seconds(10));

    TAVOLogger::log("Server stopped @ " + where, false);
    return 0;
}
