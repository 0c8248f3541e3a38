#pragma once

#include <atomic>

namespace velmora {

// Holds a flag at a value for its own lifetime: stores value on construction and its negation
// on destruction.
class ScopedBool
{
public:
    ScopedBool(std::atomic<bool>& target, bool value) : flag(target), held(value) { flag.store(held); }
    ~ScopedBool() { flag.store(!held); }

    ScopedBool(const ScopedBool&) = delete;
    ScopedBool& operator=(const ScopedBool&) = delete;

private:
    std::atomic<bool>& flag;
    const bool held;
};

} // namespace velmora
