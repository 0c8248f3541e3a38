#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace velmora {

namespace pages {
// Zeroed storage of at least bytes: pages mapped for this block alone when it is large, heap
// memory otherwise. Throws std::bad_alloc. release takes the same byte count.
void* allocateZeroed(std::size_t bytes);
void release(void* block, std::size_t bytes) noexcept;
// Bytes held in mapped blocks of their own right now, process-wide. The heap's own statistics
// do not see them.
std::size_t mappedBytes() noexcept;
} // namespace pages

// An exactly sized array of plain values, zero at start, for results that can be large and that
// the process releases as a whole. A large array lives in pages of its own, so releasing it gives
// the memory back to the system at once, whatever the heap keeps of freed memory for reuse
// (see HeapRelease). Not locked: an array belongs to whoever holds it.
template <typename T>
class PageArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "PageArray holds plain values only");

public:
    PageArray() noexcept = default;
    explicit PageArray(std::size_t count) : values(allocate(count)), count(count) {}
    PageArray(PageArray&& other) noexcept
        : values(std::exchange(other.values, nullptr)), count(std::exchange(other.count, 0))
    {
    }
    PageArray& operator=(PageArray&& other) noexcept
    {
        if (this != &other)
        {
            PageArray old(std::move(*this));
            values = std::exchange(other.values, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;
    ~PageArray() { pages::release(values, count * sizeof(T)); }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    std::size_t byteSize() const noexcept { return count * sizeof(T); }
    T* data() noexcept { return values; }
    const T* data() const noexcept { return values; }
    T& operator[](std::size_t i) noexcept { return values[i]; }
    const T& operator[](std::size_t i) const noexcept { return values[i]; }
    T* begin() noexcept { return values; }
    T* end() noexcept { return values + count; }
    const T* begin() const noexcept { return values; }
    const T* end() const noexcept { return values + count; }

    // Grows to newCount values, the new ones zero; never shrinks.
    void grow(std::size_t newCount)
    {
        if (newCount <= count)
            return;
        PageArray larger(newCount);
        if (count != 0)
            std::memcpy(larger.values, values, count * sizeof(T));
        *this = std::move(larger);
    }

private:
    static T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(pages::allocateZeroed(n * sizeof(T)));
    }

    T* values = nullptr;
    std::size_t count = 0;
};

} // namespace velmora
