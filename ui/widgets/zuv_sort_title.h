#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

class QAbstractButton;

namespace zuv {

// Where a sortable column stands in the grid's order.
enum class ZuvSortMark { Unsorted, Ascending, Descending };

// How a sortable header's title shows the order: the icon set's arrow up or down on the sort
// column; on the other sortable columns nothing, or the set's two-way arrow where `unsortedArrow`.
struct ZuvSortTitleLook
{
    QColor colour; // the arrow's; unset: the title's text colour as painted
    QSize size; // unset: the button's own icon size
    bool unsortedArrow = false;
    QColor unsortedColour; // unset: as the arrow
    QSize unsortedSize; // unset: as the arrow
};

// The mark itself (a null icon for an unsorted column without its arrow).
QIcon zuvSortMarkIcon(ZuvSortMark mark, const ZuvSortTitleLook& look = {});
// A header title button (a QPushButton or a QToolButton, which Tab reaches and Space presses)
// showing `mark` after its text, at the look's size; its text stays as it is.
void zuvShowSortMark(QAbstractButton* title, ZuvSortMark mark, const ZuvSortTitleLook& look = {});

} // namespace zuv
