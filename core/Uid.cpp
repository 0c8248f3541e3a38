#include "core/Uid.h"

#include <limits>
#include <utility>

namespace velmora {

namespace detail {

std::uint64_t drawId(std::atomic<std::uint64_t>& counter) noexcept
{
    // One compare-and-swap does the wrap and the increment together, so concurrent draws never
    // see the same value.
    std::uint64_t current = counter.load();
    for (;;) {
        const std::uint64_t drawn = current == std::numeric_limits<std::uint64_t>::max() ? 0 : current;
        if (counter.compare_exchange_weak(current, drawn + 1))
            return drawn;
    }
}

} // namespace detail

Uid::Uid() : uid(getNextId())
{
}

Uid::Uid(const Uid&) : uid(getNextId())
{
}

std::uint64_t Uid::getNextId()
{
    static std::atomic<std::uint64_t> counter { 1 };
    return detail::drawId(counter);
}

void Uid::swapUid(Uid& other) noexcept
{
    std::swap(uid, other.uid);
}

} // namespace velmora
