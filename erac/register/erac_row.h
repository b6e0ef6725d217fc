#pragma once

#include "platform/decimal/zuv_decimal.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zuv::sql {
class Database;
}

namespace zuv {

// One listed e-invoice, read by the same code from a server row of the register or from a row of
// the local `erac` table. Immutable; `raw` is the map it was read from.
class EracRow
{
public:
    QString direction; // "IN" received (box I), "OUT" sent (box O), empty for a VAT record (S, T, Z)
    QString invoiceId;
    QString invoiceNo;
    QString status;
    QString statusText;
    QString subject;
    QString partnerName;
    QString pib;
    QString jbkjs;
    QString partnerAddress;
    QString issueDate;
    QString dueDate;
    QString supplyDate;
    QString taxPointCode;
    QString taxObligationDate;
    QString currency;
    std::optional<ZuvDecimal> totalAmount; // exact, as the document or the server states it
    QString amountUnreadable; // why the document's own amount could not be read, when it could not
    QString comment;
    QString lastModified;
    QString statusTimestamp;
    QString statusTimestampText;
    QVariantMap raw;

    // preserveInvoiceIdentity: the invoice id exactly as found (untrimmed).
    static EracRow fromJson(const QVariantMap& map, bool preserveInvoiceIdentity = false);
    static EracRow fromJson(const QJsonObject& object, bool preserveInvoiceIdentity = false);

    // The changes that list and detail enrichment make; every other field is kept.
    struct Changes
    {
        std::optional<QString> partnerName, pib, invoiceNo, subject, jbkjs, partnerAddress, issueDate, dueDate, supplyDate,
            taxPointCode, taxObligationDate, currency, comment, amountUnreadable;
        // Only the server's own answer about a document changes these.
        std::optional<QString> status, statusText, lastModified, statusTimestamp, statusTimestampText;
        std::optional<QVariantMap> raw;
        std::optional<std::optional<ZuvDecimal>> totalAmount;
    };
    EracRow copyWith(const Changes& changes) const;

    QString amountText() const;
    QString partnerPibText() const;
    QString subjectDisplay() const;
    QString paymentReference() const;

    // dd.mm.yyyy from yyyy-mm-dd... or yyyymmdd; anything else unchanged.
    static QString formatDate(const QString& value);
    // dd.mm.yyyy. hh:mm:ss from 14 digits, dd.mm.yyyy. from 8; anything else unchanged.
    static QString formatDateTime(const QString& value);
    static QString statusTextOf(const QString& code);
    static QString subjectOf(const QString& code, const QString& kind);
    // "(380) Račun" for a type code's name; the code in parentheses alone when it has none.
    static QString typeCodeSubject(const QString& code);
    // The first non-blank value under the keys, each also looked up in lower case.
    static QVariant first(const QVariantMap& map, const QStringList& keys);
    // The latest of the st_30 ... st_90 stamps (14 digits), or empty.
    static QString latestStatusStamp(const QVariantMap& map);
};

// An invoice id fit for a file name: path, drive and wildcard characters and white space become
// single underscores, with none left at either end ("../x" gives ".._x": no folder is named).
QString eracSafeInvoiceId(const QString& id);

// ---- the write path of the local `erac` table (shared with fiscal receipts and auto posting) ----

// The 56 columns written into `erac`, raw_json last.
const QStringList& eracLocalColumns();
// The boxes of SEF rows: I received and O sent invoices; S individual, T input-VAT and Z summary
// VAT records.
bool eracSefBox(const QString& box);
// The business identity of a SEF row (eserv D/M, a SEF box, non-empty id): the JSON text of the
// index fields' values; nothing for any other row.
std::optional<QString> eracReplicaIdentity(const QVariantMap& row, const QStringList& indexFields);
// Rows of one identity merged: the posting links present in any of them reach the result; two
// different links fail with "Dokument <id> ima različite veze knjiženja (<field>).".
QVariantMap mergeEracReplicaRows(const QList<QVariantMap>& rows);
// Rows grouped by business identity, the groups in the order of their first rows; a row that is
// no SEF row stands alone.
struct EracReplicaGroups
{
    QList<qsizetype> first;                       // each group's first row
    QHash<qsizetype, QList<qsizetype>> several;   // every row of a group of more than one
};
// `field` gives row i's value of a lower-case column as text.
EracReplicaGroups eracReplicaGroups(qsizetype count, const std::function<QString(qsizetype, const QString&)>& field,
                                    const QStringList& indexFields);
QList<QVariantMap> uniqueEracReplicaRows(const QList<QVariantMap>& rows, const QStringList& indexFields);
// Writes one normalised row inside the caller's transaction.
void upsertEracReplicaRow(sql::Database& db, const QVariantMap& row, const QStringList& indexFields);
// A server row normalised to the 56 columns (raw_json = the row as received); fails with
// "ERAC zapis nema potpuni identitet." without eserv, box or id.
QVariantMap normalizeEracServerRow(const QJsonObject& row);
// Normalises and writes server rows inside the caller's transaction.
void applyEracLocalRows(sql::Database& db, const QList<QJsonObject>& rows, const QStringList& indexFields);
// Fiscal receipt rows (eserv "F", box "I") written by their own repository inside its transaction.
void applyFiscalReplicaRows(sql::Database& db, const QList<QJsonObject>& rows, const QStringList& indexFields);

} // namespace zuv
