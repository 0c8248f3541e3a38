#include "core/PageArray.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

namespace velmora::pages {

namespace {

// Below this a block comes from the heap: a mapping of its own would cost a system call and a
// fault per page for something the heap reuses anyway.
constexpr std::size_t ownPagesFrom = 256 * 1024;

std::atomic<std::size_t> mappedTotal{ 0 };

} // namespace

void* allocateZeroed(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < ownPagesFrom)
    {
        void* block = std::calloc(1, bytes);
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    // Fresh anonymous pages read as zero and take memory only where they are written.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    mappedTotal += bytes;
    return block;
}

void release(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if (bytes < ownPagesFrom)
    {
        std::free(block);
        return;
    }
    ::munmap(block, bytes);
    mappedTotal -= bytes;
}

std::size_t mappedBytes() noexcept
{
    return mappedTotal.load();
}

} // namespace velmora::pages
