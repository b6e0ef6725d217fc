#pragma once

// What the help editor's popup menus share (the document's, a table's, a side text's): compact
// entries, a width of 240 at the least, a place inside the window and Serbian edit items.

#include <QPoint>

class QMenu;
class QWidget;

namespace zuv {

// Entries 24 high at the least with 10 of room at each side, dividers 9 high, the menu and its
// submenus 240 wide at the least.
void zuvStyleHelpPopup(QMenu* menu);

// Where a popup asked for at `global` opens: moved left and up until 260 × 32 fits inside the
// window of `inside`, never beyond its left or top edge.
QPoint zuvHelpPopupAt(const QWidget* inside, const QPoint& global);

// A text field's standard menu with its cut, copy, paste, delete and select-all items named
// "Iseci", "Kopiraj", "Nalepi", "Obriši" and "Izaberi sve"; the other items keep their labels.
void zuvNameHelpEditItems(QMenu* menu);

} // namespace zuv
