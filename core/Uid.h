#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// The process-unique identifier of every object the API addresses. Every construction, copies
// included, draws a new one; assignment keeps the target's own identifier.
class Uid
{
public:
    Uid();
    Uid(const Uid&);
    Uid& operator=(const Uid&) noexcept { return *this; }
    virtual ~Uid() = default;

    // Draws from the one process-wide counter: 1 first, then rising by one across all classes.
    static std::uint64_t getNextId();

    std::uint64_t getUid() const noexcept { return uid; }

protected:
    // For classes whose swap exchanges whole identities.
    void swapUid(Uid& other) noexcept;

private:
    std::uint64_t uid;
};

namespace detail {
// One draw from counter: a counter that reads 2^64 - 1 restarts at 0, so that value is never
// handed out.
std::uint64_t drawId(std::atomic<std::uint64_t>& counter) noexcept;
} // namespace detail

} // namespace velmora
