/*
 * Styles a help popup, works out where it may open and relabels its standard edit actions. The
 * functions keep no state; the relabelling reaches only actions already in the menu, so it follows
 * the filling.
 */
#include "ui/help/zuv_help_popup.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace zuv {

void zuvStyleHelpPopup(QMenu* menu)
{
    // The submenus are the menu's children and take the same rules.
    menu->setStyleSheet(QStringLiteral("QMenu { min-width: 240px; }"
                                       "QMenu::item { min-height: 24px; padding: 0px 10px; }"
                                       "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
                                       "QMenu::item:disabled { color: palette(mid); }"
                                       "QMenu::separator { height: 9px; }"));
}

QPoint zuvHelpPopupAt(const QWidget* inside, const QPoint& global)
{
    const QWidget* window = inside ? inside->window() : nullptr;
    if (!window)
        return global;
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // The outer max keeps the upper bound from falling below 0 in a window narrower than 260,
    // which std::clamp does not allow. With a window at x 100 and 800 wide, a request at 850 is
    // 750 inside, is held to 540 and opens at 640.
    const int x = std::clamp(global.x() - origin.x(), 0, std::max(0, window->width() - 260));
    const int y = std::clamp(global.y() - origin.y(), 0, std::max(0, window->height() - 32));
    return origin + QPoint(x, y);
}

void zuvNameHelpEditItems(QMenu* menu)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"edit-cut", "Iseci"}, {"edit-copy", "Kopiraj"}, {"edit-paste", "Nalepi"}, {"edit-delete", "Obriši"}, {"select-all", "Izaberi sve"}};
    for (QAction* action : menu->actions())
        for (const auto& [name, label] : kNames)
            if (action->objectName() == QLatin1String(name))
                action->setText(QString::fromUtf8(label));
}

} // namespace zuv
