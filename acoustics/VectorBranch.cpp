#include "acoustics/VectorBranch.h"

#include <atomic>

namespace velmora::acoustics {

namespace {

// Read on every sum; relaxed is enough: a test forces a branch before it starts the loops.
std::atomic<VectorBranch::Choice> forced{ VectorBranch::Choice::Automatic };

} // namespace

bool VectorBranch::wideAvailable()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool VectorBranch::force(Choice choice)
{
    if (choice == Choice::Wide && !wideAvailable())
        return false;
    forced.store(choice, std::memory_order_relaxed);
    return true;
}

bool VectorBranch::wide()
{
    switch (forced.load(std::memory_order_relaxed))
    {
        case Choice::Plain: return false;
        case Choice::Wide: return true;
        case Choice::Automatic: break;
    }
    return wideAvailable();
}

} // namespace velmora::acoustics
