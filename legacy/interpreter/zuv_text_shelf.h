#pragma once

#include <QString>

#include <cstdint>
#include <iterator>
#include <utility>

namespace zuv {

// Short texts made and let go by the thousand in a formatting expression (a number's text, a
// padding, a part, a join) would each cost an allocation and its free. A thread keeps the buffers
// of the short texts it lets go, a few of each size, and makes its next short texts in them.
inline constexpr qsizetype kZuvShelvedRoomMin = 19;
inline constexpr qsizetype kZuvShelvedRoomMax = 259;

// The rooms a shelved buffer has: each fills a block of the allocator's own sizes (64, 80, 96, 128,
// 160, 224, 288 and 544 bytes with the header and the terminating zero), so no room goes unused.
inline constexpr qsizetype kZuvShelfRooms[] = {kZuvShelvedRoomMin, 27, 35, 51, 67, 99, 131, kZuvShelvedRoomMax};
inline constexpr int kZuvShelfRoomCount = static_cast<int>(std::size(kZuvShelfRooms));
// A few buffers of each room: a formatting expression lets go of about as many as it makes.
inline constexpr int kZuvShelfDepth = 16;

struct ZuvShelfRoomTables
{
    // By room wanted, the smallest room that holds it; by room had, the largest it holds.
    std::uint8_t fitting[kZuvShelvedRoomMax + 1];
    std::uint8_t held[kZuvShelvedRoomMax + 1];
};

constexpr ZuvShelfRoomTables zuvMakeShelfRoomTables()
{
    ZuvShelfRoomTables t{};
    for (qsizetype room = 0; room <= kZuvShelvedRoomMax; ++room) {
        int fit = 0;
        while (kZuvShelfRooms[fit] < room)
            ++fit;
        t.fitting[room] = static_cast<std::uint8_t>(fit);
        int held = 0;
        while (held + 1 < kZuvShelfRoomCount && kZuvShelfRooms[held + 1] <= room)
            ++held;
        t.held[room] = static_cast<std::uint8_t>(held);
    }
    return t;
}
inline constexpr ZuvShelfRoomTables kZuvShelfRoomTables = zuvMakeShelfRoomTables();

// A thread's shelf: its buffers of each room, the top one last.
struct ZuvTextShelf
{
    QArrayData* buffers[kZuvShelfRoomCount][kZuvShelfDepth];
    int count[kZuvShelfRoomCount];
    bool reaperSet;
    bool closed; // the thread is ending: what it lets go now is freed at once
    bool open;   // the reaper set and the thread not ending: a buffer let go is shelved inline
};
extern constinit thread_local ZuvTextShelf t_zuvTextShelf;

// zuvUnwrittenText of a text no shelved buffer is there for: a new buffer, of a shelf room when the
// text is short.
QString zuvUnwrittenTextSlow(qsizetype size, qsizetype room);

// A text of `size` units and room for at least `room` (room >= size), its units unwritten and its
// terminating zero written; a shelved buffer when one fits. Inline: a number's or a padding's text
// is made by the thousand, and a call of its own cost as much as taking the buffer.
[[gnu::always_inline]] inline QString zuvUnwrittenText(qsizetype size, qsizetype room)
{
    Q_ASSERT(size >= 0 && room >= size);
    if (room <= kZuvShelvedRoomMax) [[likely]] {
        ZuvTextShelf& shelf = t_zuvTextShelf;
        const int fit = kZuvShelfRoomTables.fitting[room];
        const int held = shelf.count[fit];
        if (held > 0) [[likely]] {
            // Nothing else holds a shelved buffer: it is this text's own, as a new one would be.
            auto* data = static_cast<QTypedArrayData<char16_t>*>(shelf.buffers[fit][held - 1]);
            shelf.count[fit] = held - 1;
#if defined(__SANITIZE_ADDRESS__)
            zuvUnpoisonShelved(data);
#endif
            data->flags = {};
            char16_t* units = QTypedArrayData<char16_t>::dataStart(data, alignof(QTypedArrayData<char16_t>::AlignmentDummy));
            units[size] = u'\0';
            return QString(QString::DataPointer(data, units, size));
        }
    }
    return zuvUnwrittenTextSlow(size, room);
}
#if defined(__SANITIZE_ADDRESS__)
// A shelved buffer made readable again (shelved ones are poisoned under the address sanitizer).
void zuvUnpoisonShelved(QArrayData* data) noexcept;
#endif

// Keeps the buffer of a short text nothing else holds; anything else is freed as usual.
void zuvShelveText(QArrayData* data) noexcept;
// Ends `text`'s lifetime: the same as its destructor, except that a short buffer it alone holds is
// kept for the next short text instead of being freed.
[[gnu::always_inline]] inline void zuvReleaseText(QString& text) noexcept
{
    QArrayData* d = text.data_ptr().d_ptr();
    if (d && d->ref_.loadRelaxed() == 1 && d->alloc >= kZuvShelvedRoomMin && d->alloc <= kZuvShelvedRoomMax)
        zuvShelveText(d);
    else
        text.~QString();
}
// zuvReleaseText with zuvShelveText's common case (room on an open shelf) inline as well: for the
// few places that let go of many short texts in a row, such as the parts of a chain of additions.
[[gnu::always_inline]] inline void zuvReleaseTextInline(QString& text) noexcept
{
    QArrayData* d = text.data_ptr().d_ptr();
    if (d && d->ref_.loadRelaxed() == 1 && d->alloc >= kZuvShelvedRoomMin && d->alloc <= kZuvShelvedRoomMax) {
#if !defined(__SANITIZE_ADDRESS__)
        ZuvTextShelf& shelf = t_zuvTextShelf;
        const int room = kZuvShelfRoomTables.held[d->alloc];
        const int held = shelf.count[room];
        if (held != kZuvShelfDepth && shelf.open) [[likely]] {
            shelf.buffers[room][held] = d;
            shelf.count[room] = held + 1;
            return;
        }
#endif
        zuvShelveText(d);
    } else {
        text.~QString();
    }
}
// Puts `with` in the place of `text`, whose buffer goes as zuvReleaseTextInline lets it go: for a
// text replaced at every turn (a join's first part, a padded text, a variable's text).
[[gnu::always_inline]] inline void zuvReplaceTextInline(QString& text, QString&& with) noexcept
{
    zuvReleaseTextInline(text);
    new (&text) QString(std::move(with));
}
// Lets go of the text's buffer as zuvReleaseText does and leaves it null: for a text whose owner
// destroys it later (a parameter taken by value, a variable given a new text).
inline void zuvDropText(QString& text) noexcept
{
    zuvReleaseText(text);
    new (&text) QString();
}
// The one-unit text of a unit below 256, one buffer shared by every such text of it: a part of
// one character (SUBSTR(c, i, 1) in a loop over a text) is given without making a buffer.
const QString& zuvCharText(char16_t unit);

} // namespace zuv
