/*
 * Dresses a tool button or a push button as a menu button: the arrow becomes its icon, mirroring
 * the button puts that icon after the text, and a style sheet rule hides the style's own
 * indicator.
 */
#include "ui/widgets/zuv_drop_down_button.h"

#include "ui/widgets/zuv_icon.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace zuv {

void zuvMakeDropDownButton(QToolButton* button, QMenu* menu)
{
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(zuvIcon(ZuvIcon::ArrowDropDown));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setLayoutDirection(Qt::RightToLeft);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // With a null menu the button still gets its whole look and simply has nothing to open.
    if (menu) {
        menu->setLayoutDirection(Qt::LeftToRight);
        button->setMenu(menu);
    }
}

void zuvMakeDropDownButton(QPushButton* button, QMenu* menu)
{
    button->setIcon(zuvIcon(ZuvIcon::ArrowDropDown));
    button->setLayoutDirection(Qt::RightToLeft);
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton::menu-indicator { image: none; width: 0px; }"));
    if (menu) {
        menu->setLayoutDirection(Qt::LeftToRight);
        button->setMenu(menu);
    }
}

} // namespace zuv
