#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

struct ZuvDesktopWindow;

// Where the desktop's windows stand: their first and least sizes by window id, the bounds that stay
// visible in the window area, moving, resizing and following a tool's content, the size and place
// each window remembers between sessions, and the placing of a new window on one monitor.
// Coordinates are logical pixels in the window area; `relayout` puts the frames where the bounds
// now say.
class ZuvDesktopWindowGeometry
{
public:
    ZuvDesktopWindowGeometry(const ZuvDesktopSession& session, const QWidget* area, std::function<void()> relayout);

    QSizeF viewport() const { return m_viewport; }
    void setViewport(const QSizeF& viewport) { m_viewport = viewport; }

    // Rules by window id.
    QSizeF initialFor(const QString& id) const;
    static QSizeF minimumFor(const QString& id);
    static bool canMaximize(const QString& id);
    static QString geometryId(const QString& id);

    QSizeF fitted(const QSizeF& size, const QString& id) const;
    // Centred in the window area, or over the parent window's centre and kept inside the area.
    QRectF centeredBounds(const QSizeF& size, const QString& id, const std::optional<QRectF>& parent) const;
    // At least 160 px of the width and the whole title bar stay inside the window area.
    QRectF visibleBounds(const ZuvDesktopWindow& window) const;
    // A window of this size with this corner, moved as little as needed to lie inside the area.
    QRectF keptInside(const QPointF& topLeft, const QSizeF& size) const;

    void move(ZuvDesktopWindow& window, const QPointF& delta);
    // sx, sy: the edge dragged (-1 left or top, 1 right or bottom, 0 neither).
    void resize(ZuvDesktopWindow& window, const QPointF& delta, int sx, int sy);
    // The height follows a tool's content (a calendar the user moved keeps its size).
    void followContent(ZuvDesktopWindow& window, const QSizeF& contentSize);

    // The size and place remembered for the window's id, once, after it was first shown.
    void restoreSize(ZuvDesktopWindow& window);
    void saveSize(const ZuvDesktopWindow& window);

private:
    void placeNewWindow(ZuvDesktopWindow& window, bool sizeRestored);

    const ZuvDesktopSession& m_session;
    const QWidget* m_area;
    std::function<void()> m_relayout;
    QSizeF m_viewport{1000, 700};
};

} // namespace zuv
