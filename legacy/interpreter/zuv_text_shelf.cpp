#include "legacy/interpreter/zuv_text_shelf.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace zuv {

constinit thread_local ZuvTextShelf t_zuvTextShelf{};

namespace {

// The shelf's own names for what its header shares with the inline path.
using TextShelf = ZuvTextShelf;
constexpr auto& kRooms = kZuvShelfRooms;
constexpr int kRoomCount = kZuvShelfRoomCount;
constexpr int kShelfDepth = kZuvShelfDepth;
constexpr const ZuvShelfRoomTables& kRoomTables = kZuvShelfRoomTables;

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
        TextShelf& shelf = t_zuvTextShelf;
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

} // namespace

#if defined(__SANITIZE_ADDRESS__)
void zuvUnpoisonShelved(QArrayData* data) noexcept
{
    unpoison(data);
}
#endif

QString zuvUnwrittenTextSlow(qsizetype size, qsizetype room)
{
    auto [data, units] = QTypedArrayData<char16_t>::allocate(room <= kZuvShelvedRoomMax ? kRooms[kRoomTables.fitting[room]] : room);
    Q_CHECK_PTR(units); // out of memory fails as the QString constructors do
    units[size] = u'\0';
    return QString(QString::DataPointer(data, units, size));
}

namespace {

// The rare cases of zuvShelveText (a full shelf, a thread's first buffer, its end) out of its
// common one, which then keeps no registers of its own and calls nothing.
[[gnu::noinline]] void shelveSlow(QArrayData* data) noexcept
{
    TextShelf& shelf = t_zuvTextShelf;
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

void zuvShelveText(QArrayData* data) noexcept
{
    TextShelf& shelf = t_zuvTextShelf;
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
