/*
 * Sends each diagnostic line to the logger, then hands it to an optional observer held in a
 * function-local static. setObserver replaces that observer under the same mutex.
 */
#include "api/communication/data/CodecLog.h"

#include "core/logger/TAVOLogger.h"

#include <mutex>

namespace velmora::communication::data {

namespace {

std::mutex observerMutex;
CodecLog::Observer& observer()
{
    static CodecLog::Observer current;
    return current;
}

} // namespace

void CodecLog::write(const std::string& line)
{
    TAVOLogger::log(line, false);
    // The lock covers both the check and the call, so setObserver cannot swap or clear the
    // observer while it is running.
    std::lock_guard<std::mutex> guard(observerMutex);
    if (observer())
        observer()(line);
}

void CodecLog::setObserver(Observer newObserver)
{
    std::lock_guard<std::mutex> guard(observerMutex);
    observer() = std::move(newObserver);
}

} // namespace velmora::communication::data
