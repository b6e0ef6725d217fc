#pragma once

#include "app/session/app_session.h"
#include "platform/zuv_scoped_override.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QList>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// What the desktop's geometry keys and dialogs read of a login session.
ZuvDesktopSession zuvDesktopSession(const AppSession& session);

struct ZuvPreviewPlacement
{
    QRectF bounds;
    bool maximized = false;
};

struct ZuvPdfViewDefaults
{
    bool fitWholePage = false;
    double zoom = 1;
};

// Document previews and help windows in child-window processes of their own, opened where the last
// one of the same kind stood (per central server, user, operator, device and namespace) and with
// its PDF zoom. Inside a child the same class sends the window's placement back when the window is
// closed with Ctrl held, or forgets it with Ctrl and Shift. All members are static.
class ZuvNativePreview
{
public:
    static inline const QString kSurface = QStringLiteral("native-preview");
    static constexpr double kDefaultWidth = 1100;
    static constexpr double kDefaultHeight = 760;

    // True in the main process, false in a child window (which never opens children of its own).
    static bool enabled();

    // Opens the preview, placed by the main window's bounds (the first visible top-level window when
    // none is given); completes once the child is ready and in front.
    static QCoro::Task<> open(AppSession session, QVariantMap payload,
                              QString windowNamespace = QStringLiteral("reports"), bool keepOnParentMonitor = false,
                              std::function<void()> onClosed = {}, QWidget* mainWindow = nullptr);

    static ZuvPreviewPlacement placement(const ZuvDesktopSession& session, const QString& windowNamespace,
                                         const QList<QRectF>& displays, bool keepOnParentMonitor,
                                         const std::optional<QRectF>& parentBounds);
    static ZuvPdfViewDefaults pdfDefaults(const ZuvDesktopSession& session, const QString& windowNamespace);
    // A finite number from 1 to 5, else 1.
    static double validPdfZoom(const QVariant& value);
    static std::optional<QString> key(const ZuvDesktopSession& session, const QString& windowNamespace);
    // False only when the preferences store refused the write.
    [[nodiscard]] static bool saveSnapshot(const ZuvDesktopSession& session, const QString& windowNamespace,
                                           const QRectF& bounds, bool maximized, bool fitWholePage,
                                           std::optional<double> zoom);
    // Child only: sends (or resets) the placement of its own window when Ctrl was held; failures
    // reach the caller with the flags unchanged.
    static QCoro::Task<> saveOnExit(QWidget* own);
    static void captureCloseModifiers();

    static bool rememberPlacement();
    static bool resetPlacement();
    static void setRememberPlacement(bool remember);
    // The child's current PDF view; a zoom of none means the window shows no PDF.
    static void setCurrentPdfView(std::optional<double> zoom, bool fitWholePage);
    static std::optional<double> currentPdfZoom();

    // Forgets the process-wide flags (tests), now and again when the override goes.
    static ZuvScopedOverride freshForTests();
};

} // namespace zuv
