#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace zuv {

// Saves a browse where the user chooses (zuvAskExportSaveLocation): one type, "Excel" (xlsx) or
// "PDF" (pdf), under the title's safe file name; the file is built and written on a
// worker while the screen stays live. Completes when the file is written or the user cancelled
// (then nothing is built); failures of building or writing pass to the caller, who shows them.
QCoro::Task<void> exportZuvBrowse(QWidget* context, QString title, QStringList headers, QList<QStringList> rows,
                                  bool xlsx);

// Where a window's exports are saved in place of the system's save dialog (tests, hosts with their
// own chooser): the chosen path, or an empty text for a cancel.
struct ZuvExportSaveServices
{
    std::function<QString(QWidget* context, const QString& suggestedName, bool xlsx)> saveLocation;
};

// Where an export of `suggestedName` is saved, asked over `context`: by the ZuvExportSaveServices of
// its window, else by the system's save dialog offering the one type. Empty for a cancel.
QString zuvAskExportSaveLocation(QWidget* context, const QString& suggestedName, bool xlsx);

} // namespace zuv
