#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class QPainter;

namespace zuv {

// The look of a navigation card: its icon at the left, the title in bold, the subtitle under it and
// a chevron at the right edge, each line cut with an ellipsis where the card ends.
struct ZuvCardLook
{
    static constexpr int kIconSize = 32;
    static constexpr int kPadding = 12;

    // Draws the card's content (not its background) inside `rect` in the palette's text colour, or
    // its highlighted-text colour when `highlighted`.
    static void paint(QPainter* painter, const QRect& rect, const QPalette& palette, const QFont& font, bool highlighted,
                      bool enabled, const QIcon& icon, const QString& title, const QString& subtitle);
    // The height a card of this font asks for, `width` wide.
    static QSize sizeHint(const QFont& font, int width, bool hasSubtitle);
};

// Draws the items of a list as cards: the item's icon (Qt::DecorationRole), the first line of its
// text in bold as the title, the rest as the subtitle, and a chevron. The items keep their text, so
// what a list says stays what its items say.
class ZuvCardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zuv
