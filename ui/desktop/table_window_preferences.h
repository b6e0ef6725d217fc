#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <optional>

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
};

} // namespace zuv
