// Linked into every program with mimalloc (cmake/zuv.cmake): one arena of address space reserved at
// start. Large blocks (images, a saved array's text, the rows of a long list) are then taken from it
// and given back to it, instead of being mapped from and unmapped to the system one by one, which
// costs a page fault for every page each time.
//
// mimalloc never decommits the blocks of an arena reserved as committed: whatever a program once
// took from it stays resident until it ends. A server that runs for months and now and then takes a
// large body would keep its peak for good, so it reserves the arena uncommitted
// (ZUV_ALLOCATOR_RETURNS_FREED=1, see cmake/zuv.cmake): blocks are committed as they are taken and
// decommitted when freed. It also decommits the pages freed inside a thread's own segments at
// once: with a delay, they are decommitted only when that same thread allocates there again, and
// a worker that parsed a large body and then waits keeps them (four 2 MiB bodies left 90 MB).

#include <mimalloc.h>

#include <cstddef>

#ifndef ZUV_ALLOCATOR_RETURNS_FREED
#define ZUV_ALLOCATOR_RETURNS_FREED 0
#endif

namespace {

constexpr std::size_t kReservedBytes = std::size_t(1) << 30;

[[gnu::constructor]] void reserveAllocatorArena()
{
    // Address space only: pages become resident as they are used. Without it the allocator
    // still works, mapping as it goes.
    if (ZUV_ALLOCATOR_RETURNS_FREED)
        mi_option_set(mi_option_decommit_delay, 0);
    mi_reserve_os_memory(kReservedBytes, !ZUV_ALLOCATOR_RETURNS_FREED, false);
}

} // namespace
