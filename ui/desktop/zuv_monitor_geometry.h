#pragma once

#include <QList>
#include <QRectF>
#include <optional>

class QWidget;

namespace zuv {

// The monitors' work areas as the host's "nuvex/monitor_geometry" channel gives them: logical pixels
// relative to the client origin of the main view, which is the top-level window's client area. Every
// dialog and inner window of the program computes in these "view coordinates".
class ZuvMonitorGeometry
{
public:
    // One rectangle per monitor in the host's order; empty when the host has no monitor channel or
    // reports a platform error.
    static QList<QRectF> workAreas();

    // The area that overlaps the rectangle most; the earlier one on equal overlaps; none when no
    // area overlaps it.
    static std::optional<QRectF> majority(const QRectF& rect, const QList<QRectF>& areas);

    // The rectangle kept where it fits, shrunk and pushed inside the area where it does not.
    static QRectF fit(const QRectF& rect, const QRectF& area);

    // Conversions between a widget's own coordinates and view coordinates.
    static QRectF toView(const QWidget* widget, const QRectF& local);
    static QRectF fromView(const QWidget* widget, const QRectF& view);
};

} // namespace zuv
