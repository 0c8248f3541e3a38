#pragma once

#include "core/Lock.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace velmora {

// A vector whose every single step is taken under its own Lock. A sequence of steps is not
// atomic: a caller that walks the elements holds an outer lock that every writer holds too.
template <typename T>
class SaferVector
{
public:
    SaferVector() = default;
    SaferVector(const SaferVector&) = delete;
    SaferVector& operator=(const SaferVector&) = delete;

    void push_back(const T& value)
    {
        std::lock_guard<const Lock> guard(lock);
        items.push_back(value);
    }

    std::size_t size() const
    {
        std::lock_guard<const Lock> guard(lock);
        return items.size();
    }

    bool empty() const { return size() == 0; }

    // Copy of the element at index; index must be below size().
    T at(std::size_t index) const
    {
        std::lock_guard<const Lock> guard(lock);
        return items.at(index);
    }

    void erase(std::size_t index)
    {
        std::lock_guard<const Lock> guard(lock);
        if (index < items.size())
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void clear()
    {
        std::lock_guard<const Lock> guard(lock);
        items.clear();
    }

    // A copy of all elements taken in one step.
    std::vector<T> snapshot() const
    {
        std::lock_guard<const Lock> guard(lock);
        return items;
    }

    const Lock& getLock() const { return lock; }

private:
    Lock lock;
    std::vector<T> items;
};

} // namespace velmora
