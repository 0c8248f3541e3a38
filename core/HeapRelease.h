#pragma once

#include <cstddef>

namespace velmora {

// How the process's heap is tuned, and when it hands freed memory back to the system.
//
// The tuning keeps freed memory in the heap for the next message: frames, parameter blocks and
// decoded lists of up to 32 MiB come from memory already faulted in instead of fresh pages on
// every message. The price is that freed memory stays resident, in every thread's arena, up to
// 64 MiB each. Results and field-point sets are what a design session frees in bulk (a
// measurement removed, recalculated or reset), so they are held apart from that reuse:
//   - their large arrays live in pages of their own (PageArray), returned when released;
//   - whatever else they freed on the heap is counted here, and once enough has been freed the
//     heap is trimmed: the free pages inside every arena, and the free top of the main heap and
//     of the releasing thread's arena, go back to the system. Memory freed by other threads at
//     the top of their arenas stays for their reuse (pool threads reuse it every calculation).
// Trimming costs a walk over the arenas, so it happens once per few megabytes released, never
// per message.
class HeapRelease
{
public:
    // The server's allocator settings; called once at process start, before threads exist.
    static void tuneForServer();

    // bytes of heap memory were freed in bulk; trims when enough has been freed since the last trim.
    static void noteReleased(std::size_t bytes);

    // Trims now: the free pages inside every arena and the top of the main heap and of this
    // thread's arena are returned to the system.
    static void trimNow();

    // Freed bytes noted since the last trim (trimNow, or a note that completed a step).
    static std::size_t pendingBytes();

    // The amount of noted bytes that makes noteReleased trim.
    static constexpr std::size_t trimStep = 8u << 20;
};

} // namespace velmora
