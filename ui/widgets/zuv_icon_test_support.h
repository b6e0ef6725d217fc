#pragma once

// What a test asks of a button that shows an icon of the set: that it is that glyph, and that the
// button as painted shows it.
#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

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

// How wide the dark ink of a widget's face spans, as painted (its frame's outer pixels left out):
// an arrow the style draws beside a label's own widens it past the label.
inline int inkSpan(QWidget* widget)
{
    const QImage face = widget->grab().toImage();
    int first = face.width();
    int last = -1;
    for (int x = 2; x < face.width() - 2; ++x)
        for (int y = 2; y < face.height() - 2; ++y)
            if (qAlpha(face.pixel(x, y)) > 128 && qGray(face.pixel(x, y)) < 150) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last < first ? 0 : last - first + 1;
}

// A widget that paints a glyph of the set itself (not as a button's icon) shows it in `box`: the
// dark ink there, as painted, has the glyph's shape.
inline bool paintsGlyphIn(QWidget* widget, const QRect& box, ZuvIcon glyph)
{
    const QImage shown = widget->grab(box).toImage().scaled(box.size());
    const QImage drawn = zuvIcon(glyph).pixmap(box.size()).toImage().scaled(box.size());
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const bool glyphInk = qAlpha(drawn.pixel(x, y)) > 128;
            const bool shownInk = qGray(shown.pixel(x, y)) < 128;
            ink += glyphInk ? 1 : 0;
            differing += glyphInk != shownInk ? 1 : 0;
        }
    return ink > 0 && differing * 4 <= ink;
}

} // namespace zuv::test
