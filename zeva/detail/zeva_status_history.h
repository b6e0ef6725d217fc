#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuv {

// One line of a document's status history: the time as 14 sortable digits, the title
// ("Otpremnica: Početak vožnje") and the time as shown.
struct ZevaLocalStatus
{
    QString sortKey;
    QString title;
    QString timeText;
    bool operator==(const ZevaLocalStatus&) const = default;
};

// One row of the local register replica: the server's record of the document (decoded
// raw_json) and the row's own status and time columns.
struct ZevaReplicaRecord
{
    QVariantMap record;
    QString statusRaw;
    QString dtime;
    QString broj;
};

// The status history of an e-dispatch document and of the documents linked to it, newest first,
// from the local replica or from a detail reply. Pure.
namespace zevaStatusHistory {

QString statusTitle(const QString& eventType, bool receiptSide, const QString& status, const QString& boxCode);
QString sortKey(const QString& time);
QString displayTime(const QString& time);
QList<ZevaLocalStatus> fromDetail(const QVariantMap& detail, bool forLinkedDespatch);
// own: the document's own replica row (by firm, year and SEF id), when there is one;
// candidates: every replica row of the firm and year, oldest first.
QList<ZevaLocalStatus> fromReplica(const QVariantMap& detail, const std::optional<ZevaReplicaRecord>& own,
                                   const QList<ZevaReplicaRecord>& candidates, bool forLinkedDespatch, const QString& statusRaw);
// The identifiers (lower case) that link records: those the linking starts from, and those of one
// record. A replica reader may fetch only the rows that mention them, as long as it fetches
// again for the identifiers those rows add.
QStringList seedIdentifiers(const QVariantMap& detail, const std::optional<ZevaReplicaRecord>& own, bool forLinkedDespatch);
QStringList linkIdentifiers(const QVariantMap& record);
// The second line of the statuses dialog's title.
QString documentTitle(const QVariantMap& detail, bool forLinkedDespatch);

} // namespace zevaStatusHistory
} // namespace zuv
