#pragma once

#include "code_lists/common/zuv_dictionary_report.h"
#include "code_lists/common/zuv_dictionary_report_task.h"

#include <QByteArray>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace zuv {

// Renders the report (XLSX, else PDF with the font's bytes) on a worker thread that gets its own
// copies of the title, the groups and the font and answers only with progress, the file or a
// failure. Its progress becomes the task's steps ("Formiranje Excel fajla" / "Formiranje PDF-a");
// a cancelled task stops the wait at once, and the worker is stopped on every way out, so none
// is left behind. A renderer failure reaches the caller, and the diagnostics log, as "Priprema
// izveštaja nije uspela: ", its message, a line feed and where in the report it failed.
QCoro::Task<QByteArray> renderDictionaryReportInWorker(bool xlsx, QByteArray fontBytes,
                                                       QList<DictionaryReportGroup> groups, DictionaryReportTask& task,
                                                       QString title);

// The bytes of the reports' font (DejaVu Sans, see zuv_export_font.h), read on a worker and awaited
// through the task, so that a cancellation ends the wait.
QCoro::Task<QByteArray> dictionaryReportFontBytes(DictionaryReportTask& task);

} // namespace zuv
