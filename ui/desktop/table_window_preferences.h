#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QToolButton>
#include <optional>

#include <QCoro/QCoroTask>

namespace zuv {

// Remembered window and dialog geometry, per central server, user, operator and device, in the
// preferences store. Members of a scoped key: ".width", ".height", ".maximized", ".offsetX",
// ".offsetY" (and, for inner windows and previews, ".left", ".top", ".viewportWidth",
// ".viewportHeight", ".pdfZoom", ".pdfFitWholePage").
class TableWindowPreferences
{
public:
    // "zuv.geometry.v2." + Base64url of the UTF-8 JSON list [server, user, operator (2 digits),
    // device, surface, id]; none when the user, operator or device is blank.
    static std::optional<QString> scopedKey(const ZuvDesktopSession& session, const QString& id,
                                            const QString& surface = QStringLiteral("window"));

    static std::optional<QSizeF> loadSize(const ZuvDesktopSession& session, const QString& id,
                                          const QString& legacyWidthKey = {}, const QString& legacyHeightKey = {},
                                          const QString& surface = QStringLiteral("dialog"));
    static std::optional<QPointF> loadDialogOffset(const ZuvDesktopSession& session, const QString& id);

    // Each store call returns false when the preferences store refused the write. While a reset is
    // requested (Ctrl and Shift held) the save calls clear instead.
    [[nodiscard]] static bool saveSize(const ZuvDesktopSession& session, const QString& id, const QSizeF& size,
                                       bool maximized = false, const QString& surface = QStringLiteral("dialog"));
    [[nodiscard]] static bool saveDialogOffset(const ZuvDesktopSession& session, const QString& id,
                                               const QPointF& offset);
    [[nodiscard]] static bool clear(const ZuvDesktopSession& session, const QString& id,
                                    const QStringList& legacyKeys = {},
                                    const QString& surface = QStringLiteral("dialog"));

    static bool resetRequested();

    // Each side of the result is the size's side clamped between min(minimum side, available side)
    // and the available side, after the available sides are raised to at least 1.
    static QSizeF fit(const QSizeF& size, const QSizeF& available, const QSizeF& minimum = QSizeF(320, 240));
    // Both sides finite and above 0.
    static bool valid(const QSizeF& size);
    // A stored truth value: a bool, or the text "true" the INI store gives back.
    static bool flag(const QString& key);
    // The main view's display in logical pixels less room for the frame and the task bar (24 x 72),
    // each side at least 1; 800 x 600 without a display.
    static QSizeF desktopAvailable();
    static QSizeF desktopAvailableFor(std::optional<QSizeF> physicalSize, double pixelRatio);
    // Window geometry is remembered on every desktop system this program runs on.
    static bool supported() { return true; }

    // The main window while a table page is shown: the size remembered for the table (scoped, else
    // the legacy keys "table.window.<name>.*"), maximised or centred. False when nothing was stored.
    static bool restore(QWidget* window, const QString& name, const ZuvDesktopSession& session);
    // The main window while a report page is shown: restore() when a size was stored, else it leaves
    // the maximised state and takes `size`, at least `minimum`, both fitted into the free desktop,
    // centred on its screen and focused.
    static void restoreOrSize(QWidget* window, const QString& name, const ZuvDesktopSession& session, const QSizeF& minimum,
                              const QSizeF& size);
    // Remembers the main window's size for the table; with Ctrl and Shift held forgets it, legacy
    // keys included.
    [[nodiscard]] static bool save(QWidget* window, const QString& name, const ZuvDesktopSession& session);
    // A report page's main window when the page opens: the size remembered for `name`, else out of
    // the maximised state at `size` with at least `minimum`, each fitted into the usable desktop,
    // centred and raised. A page inside a dialog or an inner window leaves every window alone.
    static void expandReportWindow(QWidget* page, const QString& name, const ZuvDesktopSession& session, const QSizeF& minimum,
                                   const QSizeF& size);
    static QStringList legacyKeys(const QString& name);

    // The back button of report pages: with Ctrl held the enclosing dialog or inner window (else the
    // main window) remembers its geometry first; a failure keeps the page open and says why.
    static QCoro::Task<> back(QWidget* context, QString name, ZuvDesktopSession session);
};

// The back button at the start of a report page's title bar.
class TableWindowBackButton : public QToolButton
{
    Q_OBJECT

public:
    TableWindowBackButton(QString name, ZuvDesktopSession session, QWidget* parent = nullptr);

private:
    QString m_name;
    ZuvDesktopSession m_session;
};

} // namespace zuv
