/*
 * Passes server lines to TAVOLogger and keeps the log-open flag in one atomic, read relaxed since
 * it only decides whether message texts are built.
 */
#include "api/communication/ServerLog.h"

#include "core/logger/TAVOLogger.h"

#include <atomic>
#include <sstream>
#include <thread>

namespace velmora::communication {

namespace {
std::atomic<bool> logOpen{false};
}

void ServerLog::write(const std::string& line, bool fileOnly)
{
    TAVOLogger::log(line, fileOnly);
}

bool ServerLog::isOpen()
{
    return logOpen.load(std::memory_order_relaxed);
}

void ServerLog::setOpen(bool open)
{
    logOpen = open;
}

std::string ServerLog::threadPrefix()
{
    std::ostringstream text;
    // std::thread::id has no string conversion, only stream output.
    text << "[" << std::this_thread::get_id() << "] - ";
    return text.str();
}

} // namespace velmora::communication
