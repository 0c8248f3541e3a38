#include "core/concurrency/ThreadRegistry.h"

#include <juce_core/juce_core.h>

namespace velmora::concurrency {

void keepThreadRegistryAlive()
{
    // Creates the record as a side effect.
    juce::Thread::getCurrentThread();
}

} // namespace velmora::concurrency
