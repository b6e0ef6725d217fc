#pragma once

// What a test asks of a button that shows an icon of the set: that it is that glyph, and that the
// button as painted shows it.
#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

namespace zuv::test {

// The button's icon draws as the set's glyph does, at the button's icon size.
inline bool showsIcon(const QAbstractButton* button, ZuvIcon glyph)
{
    const QSize size = button->iconSize();
    return !button->icon().isNull()
           && button->icon().pixmap(size).toImage() == zuvIcon(glyph).pixmap(size).toImage();
}

// The button as painted differs from the same button without its icon: the glyph reaches the screen.
inline bool paintsItsIcon(QAbstractButton* button)
{
    const QImage with = button->grab().toImage();
    const QIcon icon = button->icon();
    button->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    button->setIcon(icon);
    return with.size() == without.size() && with != without;
}

} // namespace zuv::test
