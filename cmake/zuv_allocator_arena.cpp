// Linked into every program with mimalloc (cmake/zuv.cmake): one arena of address space reserved at
// start. Large blocks (images, a saved array's text, the rows of a long list) are then taken from it
// and given back to it, instead of being mapped from and unmapped to the system one by one, which
// costs a page fault for every page each time.

#include <mimalloc.h>

#include <cstddef>

namespace {

constexpr std::size_t kReservedBytes = std::size_t(1) << 30;

[[gnu::constructor]] void reserveAllocatorArena()
{
    // Address space only: memory is committed page by page as it is used. Without it the
    // allocator still works, mapping as it goes.
    mi_reserve_os_memory(kReservedBytes, true, false);
}

} // namespace
