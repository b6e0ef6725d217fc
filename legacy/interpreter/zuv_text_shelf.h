#pragma once

#include <QString>

namespace zuv {

// Short texts made and let go by the thousand in a formatting expression (a number's text, a
// padding, a part, a join) would each cost an allocation and its free. A thread keeps the buffers
// of the short texts it lets go, a few of each size, and makes its next short texts in them.
inline constexpr qsizetype kZuvShelvedRoomMin = 19;
inline constexpr qsizetype kZuvShelvedRoomMax = 259;
// A text of `size` units and room for at least `room` (room >= size), its units unwritten and its
// terminating zero written; a shelved buffer when one fits.
QString zuvUnwrittenText(qsizetype size, qsizetype room);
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
