#pragma once

#include "core/Sanitizers.h"

#ifdef VELMORA_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora::gpu {

// Held around a call that enters the Vulkan loader and may load a driver. The loader loads every
// installed driver when it enumerates, and unloads it with the instance; a driver that keeps an
// allocation of its loading for life then leaves it behind with no module to name, so no
// suppression by library can tell it from a leak of ours. While a scope lives, LeakSanitizer does
// not count the calling thread's allocations (sanitizer builds only; elsewhere it does nothing).
// Keep a scope to the loader's call alone, so that leaks of our own code stay reported.
class DriverCallScope
{
public:
    DriverCallScope()
    {
#ifdef VELMORA_LSAN
        __lsan_disable();
#endif
    }
    ~DriverCallScope()
    {
#ifdef VELMORA_LSAN
        __lsan_enable();
#endif
    }
    DriverCallScope(const DriverCallScope&) = delete;
    DriverCallScope& operator=(const DriverCallScope&) = delete;
};

// Makes call, a call into the loader, inside a DriverCallScope; what it returns.
template <typename Call>
auto intoLoader(Call&& call)
{
    const DriverCallScope scope;
    return call();
}

} // namespace velmora::gpu
