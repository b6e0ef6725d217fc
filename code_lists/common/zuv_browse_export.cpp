#include "code_lists/common/zuv_browse_export.h"

#include "app/export/zuv_browse_export.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QFileDialog>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

ZuvBrowseSaveLocation& saveLocation()
{
    static ZuvBrowseSaveLocation provider;
    return provider;
}

QString askSaveLocation(QWidget* context, const QString& suggested, bool xlsx)
{
    if (saveLocation())
        return saveLocation()(context, suggested, xlsx);
    // A window of its own over the program, deleted once whatever happens to its owner meanwhile.
    return zuvAskSaveFileName(context, QString(), suggested, xlsx ? QStringLiteral("Excel (*.xlsx)") : QStringLiteral("PDF (*.pdf)"));
}

} // namespace

void setZuvBrowseSaveLocationProvider(ZuvBrowseSaveLocation provider)
{
    saveLocation() = std::move(provider);
}

QCoro::Task<void> exportZuvBrowse(QWidget* context, QString title, QStringList headers, QList<QStringList> rows,
                                  bool xlsx)
{
    const QString chosen = askSaveLocation(context, zuvExportSuggestedName(title, xlsx), xlsx);
    if (chosen.isEmpty())
        co_return;
    const QString path = zuvExportTargetPath(chosen, xlsx);
    QFuture<void> written = runAsync([title, headers, rows, xlsx, path] {
        const QByteArray bytes = xlsx ? buildZuvBrowseXlsx(headers, rows)
                                      : buildZuvBrowsePdf(title, headers, ZuvExportListRows(rows));
        writeZuvExportFile(path, bytes);
    });
    co_await written;
    written.waitForFinished(); // finished already: rethrows a failure of the worker
}

} // namespace zuv
