#pragma once

#include "core/Lock.h"

#include <mutex>
#include <utility>

namespace velmora::hardware::detail {

// One field read or written in its own hold of its owner's lock: the accessors of classes whose
// fields are guarded one access at a time.
template <typename T>
T guardedGet(const Lock& lock, const T& field)
{
    std::lock_guard<const Lock> guard(lock);
    return field;
}

template <typename T>
void guardedSet(const Lock& lock, T& field, T value)
{
    std::lock_guard<const Lock> guard(lock);
    field = std::move(value);
}

} // namespace velmora::hardware::detail
