#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <optional>

class QWidget;

namespace zuv {

// The per-user store of the desktop layout document and its on/off switch, and the main-window
// operations a restored layout uses. Failures carry the texts the desktop shows.
class ZuvWorkspaceLayout
{
public:
    // The scoped geometry key of the id "desktop" and the surface "layout.v1".
    static std::optional<QString> key(const ZuvDesktopSession& session);

    // The stored document when it is an object with "version" 1 and a "windows" list; else none.
    static std::optional<QJsonObject> load(const ZuvDesktopSession& session);
    // Stores the document and switches restoring on; throws AppError.
    static void save(const ZuvDesktopSession& session, const QJsonObject& document);
    static bool enabled(const ZuvDesktopSession& session);
    // Throws AppError.
    static void setEnabled(const ZuvDesktopSession& session, bool enabled);

    // [left, top, width, height] with four finite numbers and a positive size; else none.
    static std::optional<QRectF> rect(const QJsonValue& value);
    static QJsonArray rectJson(const QRectF& rect);

    // The visible area of every display, in screen coordinates.
    static QList<QRectF> displays();
    // Saved main-window bounds fitted onto the displays, with a reachable title bar.
    static QRectF fitNative(const QRectF& bounds, const QList<QRectF>& displays);
    static void allowSpanning(QWidget* mainWindow);
    static void restoreNative(QWidget* mainWindow, const QRectF& bounds, bool maximized);
};

} // namespace zuv
