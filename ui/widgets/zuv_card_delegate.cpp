/*
 * Paints a navigation card, with an icon at the left, a bold title over an optional subtitle and a
 * chevron at the right, and works out its height. ZuvCardLook draws on a plain rectangle;
 * ZuvCardDelegate lets the style paint the item's background first and then hands it the index's
 * icon and text. The text height is worked out in both ZuvCardLook::paint() and
 * ZuvCardLook::sizeHint(), so a change to the line spacing must be made in both.
 */
#include "ui/widgets/zuv_card_delegate.h"

#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QPainter>

namespace zuv {

namespace {

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

void ZuvCardLook::paint(QPainter* painter, const QRect& rect, const QPalette& palette, const QFont& font, bool highlighted,
                        bool enabled, const QIcon& icon, const QString& title, const QString& subtitle)
{
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor text = palette.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text);
    const QRect inner = rect.adjusted(kPadding, 0, -kPadding, 0);
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    int left = inner.left();
    if (!icon.isNull()) {
        // QRect::center() rounds down, hence the + 1: in a rect 40 high starting at 0 the centre
        // is 19, and a 24 pixel box starts at 19 - 12 + 1 = 8, leaving 8 pixels above and below.
        const QRect box(left, inner.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = icon.pixmap(QSize(kIconSize, kIconSize), ratio, mode);
        if (highlighted) {
            // On the highlight the glyph takes the highlighted text's colour, as the title does.
            QPainter tint(&picture);
            // SourceIn keeps the picture's alpha and replaces its colour, so the fill colours the
            // glyph's shape and not the whole square.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(picture.rect(), text);
        }
        painter->drawPixmap(box, picture);
        left += kIconSize + kPadding;
    }
    const int chevron = kIconSize * 3 / 4;
    // right() is the last pixel inside: with right() at 99, an 18 pixel chevron starts at 82 and
    // ends on 99.
    const QRect chevronBox(inner.right() - chevron + 1, inner.center().y() - chevron / 2 + 1, chevron, chevron);
    zuvIcon(ZuvIcon::ChevronRight, text).paint(painter, chevronBox, Qt::AlignCenter, mode);
    const int width = chevronBox.left() - kPadding / 2 - left;
    // A card too narrow for text still shows its icon and chevron. Leaving before save() keeps the
    // painter's save and restore calls paired.
    if (width <= 0)
        return;
    const QFont bold = boldOf(font);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(font);
    const int textHeight = boldMetrics.height() + (subtitle.isEmpty() ? 0 : metrics.height() + 2);
    int y = inner.center().y() - textHeight / 2 + 1;
    painter->save();
    painter->setPen(text);
    painter->setFont(bold);
    painter->drawText(QRect(left, y, width, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      boldMetrics.elidedText(title, Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        y += boldMetrics.height() + 2;
        painter->setFont(font);
        painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

QSize ZuvCardLook::sizeHint(const QFont& font, int width, bool hasSubtitle)
{
    const int text = QFontMetrics(boldOf(font)).height() + (hasSubtitle ? QFontMetrics(font).height() + 2 : 0);
    return {width, std::max(text, kIconSize) + 2 * kPadding};
}

void ZuvCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Only the first line break splits: "A\nB" gives title "A" and subtitle "B", and a text
    // without one is all title.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const QString title = cut < 0 ? text : text.left(cut);
    const QString subtitle = cut < 0 ? QString() : text.mid(cut + 1);
    ZuvCardLook::paint(painter, option.rect, option.palette, option.font, option.state & QStyle::State_Selected,
                       option.state & QStyle::State_Enabled, index.data(Qt::DecorationRole).value<QIcon>(), title, subtitle);
}

QSize ZuvCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return ZuvCardLook::sizeHint(option.font, option.rect.width(), index.data(Qt::DisplayRole).toString().contains(QLatin1Char('\n')));
}

} // namespace zuv
