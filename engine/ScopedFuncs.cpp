/*
 * Runs the enter callback while constructing and the exit callback while destroying, swallowing
 * exceptions from exit so destruction never throws.
 */
#include "engine/ScopedFuncs.h"

#include <utility>

namespace velmora::measurement {

ScopedFuncs::ScopedFuncs(std::function<void()> enterFunction, std::function<void()> exitFunction)
    : enter(std::move(enterFunction)), exit(std::move(exitFunction))
{
    if (enter)
        enter();
}

ScopedFuncs::~ScopedFuncs()
{
    if (!exit)
        return;
    try
    {
        exit();
    }
    catch (...)
    {
    }
}

} // namespace velmora::measurement
