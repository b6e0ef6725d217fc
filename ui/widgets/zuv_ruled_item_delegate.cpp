/*
 * Leaves the item's drawing to the base delegate, then rules its bottom edge, in height that
 * sizeHint adds.
 */
#include "ui/widgets/zuv_ruled_item_delegate.h"

#include <QPainter>

namespace zuv {

namespace {
// Room above and below the text, and the rule's own line.
constexpr int kPadding = 3;
} // namespace

void ZuvRuledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Must come first, or the item's background would cover the rule.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    painter->restore();
}

QSize ZuvRuledItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Adds 2 * 3 + 1 = 7 px of height.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * kPadding + 1);
}

} // namespace zuv
