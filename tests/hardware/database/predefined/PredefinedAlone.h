#pragma once

#include "ChildProcess.h"

#include <cstdlib>
#include <functional>

namespace velmora::test_support {

// Runs body in a child of its own, since both the component and the predefined-cluster factory load
// once per process; with PREDEFINED_LOAD_IN_PROCESS set in the environment, in this process, so that
// one case can be followed in a debugger.
inline void runPredefinedAlone(const std::function<void()>& body)
{
    if (std::getenv("PREDEFINED_LOAD_IN_PROCESS") != nullptr)
        body();
    else
        runAlone(body);
}

} // namespace velmora::test_support
