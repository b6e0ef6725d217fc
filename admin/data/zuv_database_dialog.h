#pragma once

// The supervisor's database tools of one firm and year: "Arhiviranje baza podataka" (a server
// backup downloaded into a ZIP file, or the server restored from one), run under a modal progress
// window with "Prekini" and closed by a summary.

#include "admin/data/zuv_database_transfer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zuv::admin {

// Opens "Prenos baza podataka" (the server's database to or from Access or PostgreSQL).
QCoro::Task<void> showZuvDatabaseTransfer(QWidget* context, QString firmId, QString legacyNumber, QString serverUrl, QString token,
                                          QString year);
// Opens the archive dialog with the direction `restore` chosen; completes when it is closed.
QCoro::Task<void> showZuvDatabaseArchive(QWidget* context, QString firmId, bool restore, QString serverUrl, QString token,
                                         QString year);

// Shows the progress window "Prenos baze podataka" while the job runs; its result, or its failure.
using ZuvDatabaseJob = std::function<QCoro::Task<QJsonObject>(ZuvDatabaseProgress* progress)>;
QCoro::Task<QJsonObject> zuvDatabaseProcess(QWidget* context, ZuvDatabaseJob job);

// The summary of a finished job: tables, rows, and in archive mode the file and the kept copies.
QString zuvDatabaseResultText(const QJsonObject& result, const QString& archiveFile);
// What a server export did not carry, one table a line with its rows as they are said, in the
// order of their names; its working tables counted on a last line.
QStringList zuvDatabaseLeftTables(const QJsonObject& result);

// How the dialog asks for a file.
struct ZuvDatabaseFileRequest
{
    bool save = false;
    QString title;
    QString filter;    // "ZIP arhiva (*.zip)"
    QString suggested; // a path or a file name
};
// How the dialogs ask for a file when their window's ZuvServices hold one (a test's): the chosen
// path, or empty when none was chosen. Without it the system's file dialog asks.
struct ZuvDatabaseFileChooser
{
    std::function<QString(QWidget* parent, const ZuvDatabaseFileRequest& request)> choose;
};

} // namespace zuv::admin
