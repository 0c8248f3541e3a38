#include "api/AppArguments.h"
#include "api/communication/Server.h"
#include "api/communication/ServerLog.h"
#include "commands/AvoApi_v1.h"
#include "core/logger/TAVOLogger.h"
#include "gpu/DynVulkan.h"
#include "gpu/GPUCaps.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace velmora;

namespace {

// 0: a GPU device is in use, 3: CPU fallback, 2: the back end could not be created.
int probeGpu()
{
    try
    {
        auto backend = gpu::DynVulkan::getSingletonPtr();
        const bool gpuInUse = backend->createComputeInstances(true);
        std::cerr << "Compute backend: " << backend->status << std::endl;
        gpu::DynVulkan::_vk.reset();
        backend.reset();
        return gpuInUse ? 0 : 3;
    }
    catch (const std::exception& e)
    {
        std::cerr << "Compute backend: probe error: " << e.what() << std::endl;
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
    std::cerr << line << std::endl;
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
        std::cerr << std::endl;
        return false;
    }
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
            std::cerr << failure << std::endl;
        return -1;
    }
    TAVOLogger::log("Server started @ " + where, false);

    while (server.isRunning())
        std::this_thread::sleep_for(std::chrono::seconds(10));

    TAVOLogger::log("Server stopped @ " + where, false);
    return 0;
}
