#pragma once

// The memory of large request bodies and of what their handlers make of them comes from an arena
// of its own, which gives every freed page back to the system. The process's own arena keeps what
// it once committed (that keeps ordinary requests fast), so four large bodies at once would leave
// the server at their peak for good. Without mimalloc in the program both do nothing.

#include <memory>

namespace zuv::appserver {

// A body of this size or more is a large one: it and what its handler parses take the body heap.
inline constexpr long long kLargeBodyBytes = 1024 * 1024;

// While it lives, what the calling thread allocates comes from that thread's body heap.
class BodyMemoryScope
{
public:
    BodyMemoryScope();
    ~BodyMemoryScope();
    BodyMemoryScope(const BodyMemoryScope&) = delete;
    BodyMemoryScope& operator=(const BodyMemoryScope&) = delete;

private:
    void* m_previous = nullptr;
};

// While a token it gives lives, pages freed on any thread go back to the system at once instead of
// after mimalloc's delay (which runs out only when that thread allocates again: a thread that then
// waits would keep them). Ordinary requests keep the delay; a large body's work holds a token until
// every thread that held its memory has given it back. Null without mimalloc.
std::shared_ptr<void> returnFreedPagesAtOnce();

// On the calling thread: its body heap gives back what is free in it, blocks other threads freed
// included (only the thread that took a block can return its page).
void giveBodyMemoryBack();

} // namespace zuv::appserver
