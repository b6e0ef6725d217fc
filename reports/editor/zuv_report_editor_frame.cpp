#include "reports/editor/zuv_report_editor_window.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "reports/editor/zuv_report_window_frame.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>

namespace zuv {

ZuvReportEditorWindow* openZuvReportEditorFrame(QWidget* context, AppSession session, ZuvReportEditorCall call,
                                                 std::shared_ptr<ZuvReportChannel> channel)
{
    QPointer<ZuvReportEditorWindow> editor;
    ZuvResizableDialogConfig config;
    config.session = zuvReportDesktopSession(session);
    config.geometryId = QStringLiteral("reports.editor");
    config.initialSize = QSizeF(1200, 820);
    config.minimumSize = QSizeF(800, 500);
    config.showGeometryHint = true;
    config.edgeResize = false;
    // Its close (Esc, the frame's) closes the active file after asking about unsaved changes, and
    // the window only with the last file.
    showZuvReportWindowFrame(context, config, QStringLiteral("reports.editor"), [&](QWidget* box) {
        editor = new ZuvReportEditorWindow(box, std::move(session), std::move(call), std::move(channel));
        return editor.data();
    });
    return editor;
}

QCoro::Task<void> showZuvReportEditor(QWidget* context, AppSession session, ZuvReportEditorCall call)
{
    std::shared_ptr<ZuvReportChannel> channel = call.serverSource ? zuvServerReportChannel() : zuvReportsMenuChannel(context, session);
    QPointer<ZuvReportEditorWindow> window = openZuvReportEditorFrame(context, std::move(session), std::move(call), channel);
    // The surface deletes itself with the editor once it has finished and its waiters went on.
    QPointer<ZuvDialogSurface> surface = window ? ZuvDialogSurface::of(window) : nullptr;
    if (window) {
        auto loading = window->load();
        co_await loading;
    }
    auto closing = zuvDialogResult(surface);
    co_await closing;
}

ZuvReportEditorServices zuvReportEditorServices()
{
    return ZuvReportEditorServices{showZuvReportEditor};
}

} // namespace zuv
