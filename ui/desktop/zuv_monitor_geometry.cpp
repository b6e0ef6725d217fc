/*
 * Fetches the monitors' work areas from the host over a method channel and does the rectangle
 * arithmetic for keeping a rectangle on one of them. It holds no state: majority() picks one of
 * the areas, fit() pushes a rectangle into it, and toView() and fromView() shift between a
 * widget's own coordinates and its window's.
 */
#include "ui/desktop/zuv_monitor_geometry.h"

#include "platform/zuv_method_channel.h"

#include <QWidget>
#include <algorithm>

namespace zuv {

namespace {

const QString kChannel = QStringLiteral("nuvex/monitor_geometry");

} // namespace

QList<QRectF> ZuvMonitorGeometry::workAreas()
{
    const ZuvChannelReply reply = ZuvChannelMessenger::instance().invoke(kChannel, QStringLiteral("workAreas"));
    QList<QRectF> areas;
    // No channel, not implemented, or a platform error of the host: dialogs simply stay where
    // they are centred.
    if (!reply.isSuccess())
        return areas;
    // An entry holds four edges, not a size: 100, 50, 500, 350 is 400 wide and 300 high. Entries
    // of another length are skipped.
    for (const QVariant& item : reply.value.toList()) {
        const QVariantList edges = item.toList();
        if (edges.size() != 4)
            continue;
        const double left = edges[0].toDouble();
        const double top = edges[1].toDouble();
        const double right = edges[2].toDouble();
        const double bottom = edges[3].toDouble();
        areas.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
    }
    return areas;
}

std::optional<QRectF> ZuvMonitorGeometry::majority(const QRectF& rect, const QList<QRectF>& areas)
{
    std::optional<QRectF> best;
    double bestOverlap = 0;
    const QRectF r = rect.normalized();
    for (const QRectF& area : areas) {
        const QRectF overlap = r.intersected(area.normalized());
        const double size = overlap.width() > 0 && overlap.height() > 0 ? overlap.width() * overlap.height() : 0;
        // Only a strictly larger overlap wins, so the earlier monitor keeps a tie.
        if (size > bestOverlap) {
            bestOverlap = size;
            best = area;
        }
    }
    return best;
}

// The size is cut first, because std::clamp needs an upper limit that is not below the lower one.
// A 300 wide rectangle at left 900 in an area from 0 to 1000 moves to left 700.
QRectF ZuvMonitorGeometry::fit(const QRectF& rect, const QRectF& area)
{
    const double width = std::min(rect.width(), area.width());
    const double height = std::min(rect.height(), area.height());
    const double left = std::clamp(rect.left(), area.left(), area.right() - width);
    const double top = std::clamp(rect.top(), area.top(), area.bottom() - height);
    return {left, top, width, height};
}

QRectF ZuvMonitorGeometry::toView(const QWidget* widget, const QRectF& local)
{
    if (!widget)
        return local;
    // Only an offset is applied: for a widget at 30, 40 in its window the local point 5, 5 becomes
    // 35, 45.
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return local.translated(origin);
}

QRectF ZuvMonitorGeometry::fromView(const QWidget* widget, const QRectF& view)
{
    if (!widget)
        return view;
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return view.translated(-origin);
}

} // namespace zuv
