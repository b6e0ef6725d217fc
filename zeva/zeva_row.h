#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuv {

// One e-dispatch document of the register: an outgoing or incoming dispatch note (boxes IO, UO)
// or receipt advice (IP, UP). Built from a server row or a stored row of zeva_cache; never changed
// after it is built. Every field is text, the empty text when the server gives nothing.
//
// The readers are lenient: keys are found in any letter case, blank values count as missing, and
// dispatch boxes look at the o_ keys first, receipt boxes at the p_ keys.
struct ZevaRow
{
    QString autoNo;         // the server's record number (column `auto`)
    QString box;
    QString ei;             // "E" external, "I" internal
    QString broj;
    QString partner;
    QString pib;
    QString datumIzdavanja; // display form
    QString datumOtpreme;   // display form
    QString statusRaw;
    QString statusLabel;
    QString tipLabel;
    QString sefId;
    QString dtLast;         // 14 digits yyyyMMddHHmmss
    QString dtime;
    QString sifoj;          // warehouse code, empty when none
    QVariantMap raw;        // the whole server row, keys as sent

    static ZevaRow fromServerJson(const QVariantMap& row);
    static ZevaRow fromDbRow(const QVariantMap& stored);
    // The columns of zeva_cache for this row.
    QVariantMap toDbMap(const QString& firmId, const QString& posGod) const;
    // The document's identity in the replica over the business key of the register table; fails
    // with AppError when the key is unusable or the row lacks one of its fields.
    QString replicaIdentity(const QStringList& keyFields) const;

    static bool isReceiptBox(const QString& box) { return box == u"IP" || box == u"UP"; }
    // The first non-blank value under one of the keys (as written, lower, upper, then any case).
    static QString first(const QVariantMap& map, const QStringList& keys);
    static QString effectiveStatusRaw(const QVariantMap& row, bool receiptBox);
    static QString statusText(const QString& code);
    static QString statusTextForEvent(const QString& code, const QString& eventType);
    static QString tipText(const QString& letter);
    static QString fmtDate(const QString& text);
    static QString normalizeDtLast(const QString& text);
    // The text of a value: empty for none, numbers in decimal, truth values as true/false; trimmed.
    static QString text(const QVariant& value);
};

// One copy of each document of a listing, in the order the documents first appear: a later copy
// replaces an earlier one when its change stamp is newer, or equal with a greater `auto`.
QList<ZevaRow> uniqueZevaRows(const QList<ZevaRow>& rows);

// The status texts the register knows, for the filters.
const QStringList& zevaStatusTexts();

} // namespace zuv
