#include "legacy/interpreter/zuv_text_shelf.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace zuv {

namespace {

// The rooms a shelved buffer has: each fills a block of the allocator's own sizes (64, 80, 96, 128,
// 160, 224, 288 and 544 bytes with the header and the terminating zero), so no room goes unused.
constexpr qsizetype kRooms[] = {kZuvShelvedRoomMin, 27, 35, 51, 67, 99, 131, kZuvShelvedRoomMax};
constexpr int kRoomCount = static_cast<int>(std::size(kRooms));
// A few buffers of each room: a formatting expression lets go of about as many as it makes.
constexpr int kShelfDepth = 16;

struct RoomTables
{
    // By room wanted, the smallest room that holds it; by room had, the largest it holds.
    std::uint8_t fitting[kZuvShelvedRoomMax + 1];
    std::uint8_t held[kZuvShelvedRoomMax + 1];
};

constexpr RoomTables makeRoomTables()
{
    RoomTables t{};
    for (qsizetype room = 0; room <= kZuvShelvedRoomMax; ++room) {
        int fit = 0;
        while (kRooms[fit] < room)
            ++fit;
        t.fitting[room] = static_cast<std::uint8_t>(fit);
        int held = 0;
        while (held + 1 < kRoomCount && kRooms[held + 1] <= room)
            ++held;
        t.held[room] = static_cast<std::uint8_t>(held);
    }
    return t;
}
constexpr RoomTables kRoomTables = makeRoomTables();

struct TextShelf
{
    QArrayData* buffers[kRoomCount][kShelfDepth];
    int count[kRoomCount];
    bool reaperSet;
    bool closed; // the thread is ending: what it lets go now is freed at once
    bool open;   // the reaper set and the thread not ending: a buffer let go is shelved inline
};
constinit thread_local TextShelf t_shelf{};

// Under the address sanitizer a shelved buffer is poisoned: a text still read or written after it
// was let go is reported as a use after free would be.
void poison([[maybe_unused]] QArrayData* data) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(data, sizeof(QArrayData) + sizeof(char16_t) * (data->alloc + 1));
#endif
}

void unpoison([[maybe_unused]] QArrayData* data) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(data, sizeof(QArrayData));
    ASAN_UNPOISON_MEMORY_REGION(data, sizeof(QArrayData) + sizeof(char16_t) * (data->alloc + 1));
#endif
}

void freeBuffer(QArrayData* data) noexcept
{
    QTypedArrayData<char16_t>::deallocate(data);
}

// Frees the shelf's buffers when its thread ends.
struct ShelfReaper
{
    ~ShelfReaper()
    {
        TextShelf& shelf = t_shelf;
        shelf.closed = true;
        shelf.open = false;
        for (int room = 0; room < kRoomCount; ++room) {
            for (int i = 0; i < shelf.count[room]; ++i) {
                unpoison(shelf.buffers[room][i]);
                freeBuffer(shelf.buffers[room][i]);
            }
            shelf.count[room] = 0;
        }
    }
};

// The paths a thread meets rarely (a room not on the shelf, its first buffer shelved, its end) out
// of the common ones, which then keep no registers of their own and call nothing.
//
// A text zuvUnwrittenText found no shelved buffer for: a new buffer, of a shelf room when the text
// is short.
[[gnu::noinline]] QString unwrittenSlow(qsizetype size, qsizetype room)
{
    auto [data, units] = QTypedArrayData<char16_t>::allocate(room <= kZuvShelvedRoomMax ? kRooms[kRoomTables.fitting[room]] : room);
    Q_CHECK_PTR(units); // out of memory fails as the QString constructors do
    units[size] = u'\0';
    return QString(QString::DataPointer(data, units, size));
}

[[gnu::noinline]] void shelveSlow(QArrayData* data) noexcept
{
    TextShelf& shelf = t_shelf;
    const int room = kRoomTables.held[data->alloc];
    if (shelf.count[room] == kShelfDepth || shelf.closed) {
        freeBuffer(data);
        return;
    }
    if (!shelf.reaperSet) {
        static thread_local ShelfReaper reaper;
        shelf.reaperSet = true;
        shelf.open = true;
    }
    shelf.buffers[room][shelf.count[room]++] = data;
    poison(data);
}

} // namespace

QString zuvUnwrittenText(qsizetype size, qsizetype room)
{
    Q_ASSERT(size >= 0 && room >= size);
    if (room <= kZuvShelvedRoomMax) [[likely]] {
        TextShelf& shelf = t_shelf;
        const int fit = kRoomTables.fitting[room];
        const int held = shelf.count[fit];
        if (held > 0) [[likely]] {
            // Nothing else holds a shelved buffer: it is this text's own, as a new one would be.
            auto* data = static_cast<QTypedArrayData<char16_t>*>(shelf.buffers[fit][held - 1]);
            shelf.count[fit] = held - 1;
            unpoison(data);
            data->flags = {};
            char16_t* units = QTypedArrayData<char16_t>::dataStart(data, alignof(QTypedArrayData<char16_t>::AlignmentDummy));
            units[size] = u'\0';
            return QString(QString::DataPointer(data, units, size));
        }
    }
    return unwrittenSlow(size, room);
}

void zuvShelveText(QArrayData* data) noexcept
{
    TextShelf& shelf = t_shelf;
    const int room = kRoomTables.held[data->alloc];
    const int held = shelf.count[room];
    // A full shelf, a thread's first buffer (its reaper not yet set) or its end: the slow path.
    if (held == kShelfDepth || !shelf.open) [[unlikely]] {
        shelveSlow(data);
        return;
    }
    shelf.buffers[room][held] = data;
    shelf.count[room] = held + 1;
    poison(data);
}

const QString& zuvCharText(char16_t unit)
{
    Q_ASSERT(unit < 256);
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        for (char16_t u = 0; u < 256; ++u)
            made[u] = QString(QChar(u));
        return made;
    }();
    return texts[unit];
}

} // namespace zuv
