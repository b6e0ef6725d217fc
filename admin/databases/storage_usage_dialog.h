#pragma once

// "Zauzeće prostora": how much the server keeps for one of the user's firms, by group against its
// limit, with the firm's databases, and the browser of one group's folders. Opened from the login
// before a firm is open, with the login's server, token and firms; nothing is kept locally.

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

// One firm offered in the storage views.
struct StorageUsageFirm
{
    QString firmId;
    QString firmName;
    // "id - name", or the id alone when the name is blank (the name goes in untrimmed).
    QString label() const;
};

// Bytes as B, KB, MB or GB with two decimals; a number, or a text holding one (else 0).
QString storageSizeText(const QJsonValue& value);
// The browser's size: only a JSON number counts.
QString storageBrowserSizeText(const QJsonValue& value);
// An ISO date and time as "dd.MM.yyyy HH:mm" in local time; any other text unchanged.
QString storageDateText(const QJsonValue& value);
// The rows whose name holds the search text, in any letter case.
QJsonArray storageVisibleRows(const QJsonArray& rows, const QString& search);

// "Zauzeće prostora svih firmi": one record per firm as the usage call gave it, with `firm_label`
// added, or `firm_label` and `error` for a firm whose call failed.
// The ten texts of a record for print and export (a failure reads "GREŠKA: " + the text).
QStringList storageAllFirmsExportRow(const QJsonObject& record);
// "Slobodno": "-" without a limit, the free size alone under a limit of 0, else the free size, a
// line break and the free share of the limit.
QString storageFreeWithPercent(const QJsonObject& record);
const QStringList& storageAllFirmsHeaders();
// The table as a PDF (A4 landscape) and as an XLSX workbook (titles merged over the columns, the
// header frozen at row 4, an auto filter, A4 landscape one page wide); `created` is the creation
// time as shown, "dd.MM.yyyy HH:mm".
QByteArray buildStorageAllFirmsPdf(const QList<QJsonObject>& records, const QString& created);
QByteArray buildStorageAllFirmsXlsx(const QList<QJsonObject>& records, const QString& created);
// Writes the bytes to a temporary file beside the path and moves it over the path, so that a
// failed write leaves an older file whole; the path gets the ending when it lacks it. The path
// written, or an AppError.
QString saveStorageExport(QString path, const QString& ending, const QByteArray& bytes);

// Shows the all-firms table ("Sve firme" of the one-firm dialog): the firms' rows one after another.
ZuvDialogSurface* showStorageAllFirmsDialog(QWidget* context, QString serverUrl, QString token, QList<StorageUsageFirm> firms);

// Shows the one-firm dialog; completes when it is closed.
QCoro::Task<> showStorageUsageDialog(QString serverUrl, QWidget* context, QList<StorageUsageFirm> firms, QString token);

} // namespace zuv::admin
