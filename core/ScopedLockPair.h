#pragma once

#include "core/ILock.h"

namespace velmora {

// Holds two locks for its scope, taken without deadlock whatever order other threads use.
// Callers that copy or assign pass the source's lock first and the destination's second.
// One lock given twice throws std::invalid_argument("ScopedLockPair cctor"), so self-copy,
// self-assignment, self-comparison and self-swap of the classes that use it throw.
class ScopedLockPair
{
public:
    ScopedLockPair(const ILock& first, const ILock& second);
    ~ScopedLockPair();

    ScopedLockPair(const ScopedLockPair&) = delete;
    ScopedLockPair& operator=(const ScopedLockPair&) = delete;

private:
    const ILock& first;
    const ILock& second;
};

} // namespace velmora
