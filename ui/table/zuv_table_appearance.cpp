#include "ui/table/zuv_table_appearance.h"

#include "ui/desktop/zuv_confirm_dialog.h"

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
    return QColor::fromRgba(0xFFF8F9FF);
}

ZuvTableAppearance& ZuvTableAppearance::current()
{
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
    bar->setAutoFillBackground(true);
    paint();
    QObject::connect(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed, bar, paint);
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
