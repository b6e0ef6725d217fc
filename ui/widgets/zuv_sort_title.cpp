/*
 * Turns a column's sort state into an icon and puts it on the title button, with unsorted columns
 * falling back to the sorted look for what they leave unset.
 */
#include "ui/widgets/zuv_sort_title.h"

#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>

namespace zuv {

QIcon zuvSortMarkIcon(ZuvSortMark mark, const ZuvSortTitleLook& look)
{
    switch (mark) {
    case ZuvSortMark::Ascending:
        return zuvIcon(ZuvIcon::ArrowUp, look.colour);
    case ZuvSortMark::Descending:
        return zuvIcon(ZuvIcon::ArrowDown, look.colour);
    case ZuvSortMark::Unsorted:
        break;
    }
    // The null icon also clears an arrow the button showed before.
    if (!look.unsortedArrow)
        return {};
    return zuvIcon(ZuvIcon::ImportExport, look.unsortedColour.isValid() ? look.unsortedColour : look.colour);
}

void zuvShowSortMark(QAbstractButton* title, ZuvSortMark mark, const ZuvSortTitleLook& look)
{
    // The mark stands after the title.
    title->setLayoutDirection(Qt::RightToLeft);
    title->setIcon(zuvSortMarkIcon(mark, look));
    // With neither size valid, the button's icon size is left alone.
    const QSize size = mark == ZuvSortMark::Unsorted && look.unsortedSize.isValid() ? look.unsortedSize : look.size;
    if (size.isValid())
        title->setIconSize(size);
}

} // namespace zuv
