/*
 * Asks where to save, then builds and writes the file on a worker while the coroutine waits, so
 * the calling screen goes on handling events.
 */
#include "code_lists/common/zuv_browse_export.h"

#include "app/export/zuv_browse_export.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <qcoro/qcorofuture.h>

namespace zuv {

QString zuvAskExportSaveLocation(QWidget* context, const QString& suggested, bool xlsx)
{
    // A service registered without a function counts as none, and the system's dialog is used.
    if (const auto* services = ZuvServices::find<ZuvExportSaveServices>(context); services && services->saveLocation)
        return services->saveLocation(context, suggested, xlsx);
    return zuvAskSaveFileName(context, QString(), suggested,
                              xlsx ? QStringLiteral("Excel (*.xlsx)") : QStringLiteral("PDF (*.pdf)"));
}

QCoro::Task<void> exportZuvBrowse(QWidget* context, QString title, QStringList headers, QList<QStringList> rows,
                                  bool xlsx)
{
    const QString chosen = zuvAskExportSaveLocation(context, zuvExportSuggestedName(title, xlsx), xlsx);
    if (chosen.isEmpty())
        co_return;
    const QString path = zuvExportTargetPath(chosen, xlsx);
    // Captured by value, so the worker shares no data with the screen and touches no widget.
    QFuture<void> written = runAsync([title, headers, rows, xlsx, path] {
        const QByteArray bytes = xlsx ? buildZuvBrowseXlsx(headers, rows)
                                      : buildZuvBrowsePdf(title, headers, ZuvExportListRows(rows));
        writeZuvExportFile(path, bytes);
    });
    // Waiting this way returns to the event loop; a blocking wait alone would freeze the screen.
    co_await written;
    written.waitForFinished(); // finished already: rethrows a failure of the worker
}

} // namespace zuv
