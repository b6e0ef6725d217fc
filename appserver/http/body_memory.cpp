#include "appserver/http/body_memory.h"

#include <mimalloc.h>

#include <cstddef>
#include <mutex>

// mimalloc's, when the program links it (see cmake/zuv.cmake); weak, so that a program without it
// (the sanitizer builds) still links, with these null.
#pragma weak mi_reserve_os_memory_ex
#pragma weak mi_heap_new_in_arena
#pragma weak mi_heap_set_default
#pragma weak mi_heap_collect
#pragma weak mi_option_get
#pragma weak mi_option_set

namespace zuv::appserver {

namespace {

// Address space only, taken by nothing else: reserved uncommitted, its blocks are committed as
// they are taken and decommitted as soon as they are freed. Far more than the bodies the server
// admits at once (its body budget) and what parsing them takes.
constexpr std::size_t kBodyArenaBytes = std::size_t(16) << 30;

// The arena's id, or -1 when there is none (no mimalloc, or the reservation failed).
int bodyArena()
{
    static int arena = -1;
    static std::once_flag reserved;
    std::call_once(reserved, [] {
        if (!mi_reserve_os_memory_ex || !mi_heap_new_in_arena || !mi_heap_set_default || !mi_heap_collect
            || !mi_option_get || !mi_option_set)
            return;
        int id = -1;
        if (mi_reserve_os_memory_ex(kBodyArenaBytes, false, false, true, &id) == 0)
            arena = id;
    });
    return arena;
}

// A heap serves one thread only; each thread that takes bodies has its own, for its life.
mi_heap_t* threadBodyHeap()
{
    thread_local mi_heap_t* heap = nullptr;
    if (!heap && bodyArena() >= 0)
        heap = mi_heap_new_in_arena(bodyArena());
    return heap;
}

// How many want freed pages returned at once, and mimalloc's own delay to restore after them.
std::mutex g_promptMutex;
int g_promptCount = 0;
long g_usualDelay = 0;

void releasePrompt()
{
    const std::lock_guard lock(g_promptMutex);
    if (--g_promptCount == 0)
        mi_option_set(mi_option_decommit_delay, g_usualDelay);
}

} // namespace

std::shared_ptr<void> returnFreedPagesAtOnce()
{
    if (bodyArena() < 0)
        return {};
    {
        const std::lock_guard lock(g_promptMutex);
        if (g_promptCount++ == 0) {
            g_usualDelay = mi_option_get(mi_option_decommit_delay);
            mi_option_set(mi_option_decommit_delay, 0);
        }
    }
    return std::shared_ptr<void>(nullptr, [](void*) { releasePrompt(); });
}

BodyMemoryScope::BodyMemoryScope()
{
    if (mi_heap_t* heap = threadBodyHeap())
        m_previous = mi_heap_set_default(heap);
}

BodyMemoryScope::~BodyMemoryScope()
{
    if (m_previous)
        mi_heap_set_default(static_cast<mi_heap_t*>(m_previous));
}

void giveBodyMemoryBack()
{
    if (mi_heap_t* heap = threadBodyHeap())
        mi_heap_collect(heap, true);
}

} // namespace zuv::appserver
