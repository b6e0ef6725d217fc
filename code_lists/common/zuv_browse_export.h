#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace zuv {

// Saves a browse where the user chooses: the system's save dialog offers one type, "Excel"
// (xlsx) or "PDF" (pdf), under the title's safe file name; the file is built and written on a
// worker while the screen stays live. Completes when the file is written or the user cancelled
// (then nothing is built); failures of building or writing pass to the caller, who shows them.
QCoro::Task<void> exportZuvBrowse(QWidget* context, QString title, QStringList headers, QList<QStringList> rows,
                                  bool xlsx);

// Replaces the save dialog (tests, hosts with their own chooser): answers the chosen path, or an
// empty text for a cancel.
using ZuvBrowseSaveLocation = std::function<QString(QWidget* context, const QString& suggestedName, bool xlsx)>;
void setZuvBrowseSaveLocationProvider(ZuvBrowseSaveLocation provider);

} // namespace zuv
