#include "ui/widgets/zuv_menu_size.h"

#include <QMenu>

namespace zuv {

void zuvSizeMenu(QMenu* menu, int maxHeight, int itemHeight)
{
    // The item rule fixes the height whatever the style's own metrics; "menu-scrollable" lets the
    // menu scroll inside its maximum height instead of only at the screen's edge.
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"
                                       "QMenu::item { min-height: %1px; max-height: %1px; padding: 0px 24px 0px 12px; }"
                                       "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
                                       "QMenu::item:disabled { color: palette(mid); }")
                             .arg(itemHeight));
    menu->setMaximumHeight(maxHeight);
}

} // namespace zuv
