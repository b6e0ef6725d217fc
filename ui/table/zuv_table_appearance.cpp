/*
 * Holds one process-wide set of appearance functions and turns their colours into painted title
 * bars, menu style sheets and strip-wise fills. Colours are asked for through current() at the
 * moment of painting or styling, so a replaced function takes effect on the next read. Text
 * colours go through zuvReadableForeground, which uses the installed rule or falls back to the
 * default one. Replacing a function repaints nothing by itself: announceChanged() must follow, and
 * it reaches listeners through the single object behind changes().
 */
#include "ui/table/zuv_table_appearance.h"

#include "ui/desktop/zuv_confirm_dialog.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace zuv {

QColor ZuvTableAppearance::defaultTableColor(const QString& name)
{
    if (name == u"background")
        return QColor::fromRgba(0xFFF8F9FF);
    if (name == u"inactive")
        return QColor::fromRgba(0xFFBBDEFB);
    if (name == u"selected")
        return QColor::fromRgba(0xFF1976D2);
    if (name == u"header" || name == u"footer")
        return QColor::fromRgba(0xFFE0E4EA);
    if (name == u"title")
        return QColor::fromRgba(0xFFF0F1F4);
    // An unknown name gets the same colour as "background", so callers receive a valid colour for
    // any string.
    return QColor::fromRgba(0xFFF8F9FF);
}

ZuvTableAppearance& ZuvTableAppearance::current()
{
    // Built on the first call and returned by reference, so assigning to its members installs them
    // for every later caller. The four initialisers leave readableForeground empty.
    static ZuvTableAppearance appearance{
        [](const QString& name) { return defaultTableColor(name); },
        [] { return QColor::fromRgba(0xFFFFFFFF); },
        [] { return QColor::fromRgba(0xFFBBDEFB); },
        [] { return 28; },
    };
    return appearance;
}

void zuvFillInStrips(QPainter& p, const QRectF& area, const QColor& color)
{
    constexpr double kStrip = 64;
    // The last strip is cut to what remains: a height of 150 from top 0 gives strips of 64, 64 and
    // 22. An area of zero height draws nothing.
    for (double y = area.top(); y < area.bottom(); y += kStrip)
        p.fillRect(QRectF(area.left(), y, area.width(), qMin(kStrip, area.bottom() - y)), color);
}

QColor ZuvTableAppearance::defaultReadableForeground(const QColor& color)
{
    return ZuvConfirmDialog::readableForeground(color);
}

QColor zuvReadableForeground(const QColor& color)
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    // Calling an empty std::function throws, hence the test before use.
    return a.readableForeground ? a.readableForeground(color) : ZuvTableAppearance::defaultReadableForeground(color);
}

void zuvPaintTitleBar(QWidget* bar)
{
    const auto paint = [bar] {
        const QColor fill = ZuvTableAppearance::current().tableColor(QStringLiteral("title"));
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, fill);
        p.setColor(QPalette::WindowText, zuvReadableForeground(fill));
        bar->setPalette(p);
    };
    // A plain QWidget does not fill itself with its palette's Window colour unless this is on.
    bar->setAutoFillBackground(true);
    paint();
    // With the bar as context object, Qt drops the connection when the bar is destroyed, so the
    // captured pointer is not used after that. Each call on the same bar adds another connection.
    QObject::connect(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed, bar, paint);
}

void zuvPaintMenu(QMenu* menu)
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const QColor background = a.menuColor();
    const QColor selected = a.selectedMenuColor();
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    const auto css = [](const QColor& c) {
        // All four channels are written as integers from 0 to 255: 0xFFBBDEFB becomes "rgba(187,
        // 222, 251, 255)".
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; }"
                                       "QMenu::item:selected { background: %3; color: %4; }"
                                       "QMenu::item:disabled { color: %5; }")
                            .arg(css(background), css(zuvReadableForeground(background)), css(selected),
                                 css(zuvReadableForeground(selected)), css(disabled)));
}

ZuvTableAppearanceChanges* ZuvTableAppearance::changes()
{
    static ZuvTableAppearanceChanges changes;
    return &changes;
}

void ZuvTableAppearance::announceChanged()
{
    emit changes()->changed();
}

} // namespace zuv
