#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QMap>
#include <QObject>
#include <optional>

namespace zuv {

struct ZuvPdfView
{
    bool fitWholePage = false;
    double zoom = 1; // 1 to 5
};

// Four small choices per central server, user and operator in the preferences store. Setters throw
// AppError with the text the callers show when the store refuses the write.
class ZuvOperatorPreferences : public QObject
{
    Q_OBJECT

public:
    // "zuv.operator." + the percent-encoded server URL without trailing slashes + "." + user + "." +
    // operator + ".returnReportMenu"; the other keys replace that suffix.
    static QString reportMenuKey(const ZuvDesktopSession& session);
    static QString documentPreviewKey(const ZuvDesktopSession& session);
    static QString windowsKey(const ZuvDesktopSession& session);
    static QString pdfViewKey(const ZuvDesktopSession& session);

    static bool returnReportMenu(const ZuvDesktopSession& session);
    static void setReturnReportMenu(const ZuvDesktopSession& session, bool on);
    static bool detachedDocumentPreview(const ZuvDesktopSession& session);
    static void setDetachedDocumentPreview(const ZuvDesktopSession& session, bool on);
    // {"applications": desktop mode, "reports": false}; throws AppError when the entry is not an object.
    static QMap<QString, bool> windowOptions(const ZuvDesktopSession& session);
    static void setWindowOptions(const ZuvDesktopSession& session, bool desktop);
    static std::optional<ZuvPdfView> pdfView(const ZuvDesktopSession& session);
    static void setPdfView(const ZuvDesktopSession& session, bool fitWholePage, double zoom);

    // The process-wide change counter: up by one each time the window options were stored.
    static ZuvOperatorPreferences& instance();
    int changes() const { return m_changes; }

signals:
    void changed(int changes);

private:
    int m_changes = 0;
};

} // namespace zuv
