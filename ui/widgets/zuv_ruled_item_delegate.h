#pragma once

#include <QStyledItemDelegate>

namespace zuv {

// Draws a list's items as the style does and closes each with a thin rule in the palette's mid
// colour, so that the entries of a long list stand apart. The item keeps its text, check box and
// selection as drawn by the style.
class ZuvRuledItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zuv
