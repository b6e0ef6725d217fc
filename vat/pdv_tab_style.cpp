/*
 * Writes a tab bar's style sheet from the table colour valid at the time of the call, so a later
 * colour change shows after another call.
 */
#include "vat/pdv_tab_style.h"

#include "app/desktop/app_appearance_controller.h"

#include <QTabBar>
#include <QTabWidget>

namespace zuv {

void pdvColourSelectedTab(QTabWidget* tabs, bool bold)
{
    const QColor fill = AppAppearanceController::instance().tableColor(QStringLiteral("inactive"));
    const QColor text = AppAppearanceController::readableForeground(fill);
    // HexArgb keeps the colours' alpha; the unselected text follows the palette by itself.
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 6px 16px; color: palette(window-text); }"
                                                 "QTabBar::tab:selected { background: %1; color: %2;%3 }")
                                      .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb),
                                           bold ? QStringLiteral(" font-weight: bold;") : QString()));
}

} // namespace zuv
