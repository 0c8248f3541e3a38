#include "core/HeapRelease.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace velmora {

namespace {

constexpr int serverTrimThreshold = 64 << 20;
// A block this large, freed, makes the allocator trim the top of its arena (it is at least the
// allocator's consolidation size of 64 KiB and below every mapping threshold).
constexpr std::size_t trimmingBlock = 256 * 1024;

std::atomic<std::size_t> noted{ 0 };
std::atomic<bool> tunedForServer{ false };
std::mutex retuning;

// The free top of the arena this thread allocates from goes back to the system, all but 128 KiB.
// malloc_trim does not reach it (only the main heap's top and the free pages
// inside arenas), and the server's threshold keeps up to 64 MiB of it in every arena. Lowering the
// threshold for the time of one free of a large enough block trims it.
void trimOwnArenaTop()
{
    std::lock_guard<std::mutex> guard(retuning);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    void* block = std::malloc(trimmingBlock);
    if (block != nullptr)
    {
        static_cast<volatile char*>(block)[0] = 0;
        asm volatile("" : : "r"(block) : "memory"); // the pair must not be optimised away
        std::free(block);
    }
    ::mallopt(M_TRIM_THRESHOLD, serverTrimThreshold);
}

void trimHeap()
{
    if (tunedForServer.load())
        trimOwnArenaTop();
    ::malloc_trim(0);
}

} // namespace

void HeapRelease::tuneForServer()
{
    tunedForServer = true;
    ::mallopt(M_TRIM_THRESHOLD, serverTrimThreshold);
    // Setting the trim threshold also freezes the threshold above which blocks are mapped on their
    // own at its default of 128 KiB: every list or frame above that would then be fresh pages,
    // faulted in one by one and unmapped again when freed, on every message. Blocks up to the
    // allocator's largest threshold (32 MiB) come from the heap, which keeps them for the next.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

void HeapRelease::noteReleased(std::size_t bytes)
{
    if (bytes == 0)
        return;
    // The count only grows; the note that carries it across a multiple of the step trims, so
    // threads noting at once trim once per step and lose no byte.
    const std::size_t before = noted.fetch_add(bytes);
    if (before / trimStep != (before + bytes) / trimStep)
        trimHeap();
}

void HeapRelease::trimNow()
{
    noted.store(0);
    trimHeap();
}

std::size_t HeapRelease::pendingBytes()
{
    return noted.load() % trimStep;
}

} // namespace velmora
