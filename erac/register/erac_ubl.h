#pragma once

// Readers of UBL invoices and credit notes by local element names only (namespaces and prefixes
// are never compared). Every reader is tolerant: a missing, malformed or foreign document gives an
// empty result, never an error. Amounts are exact decimals read with "," as decimal point too; the
// list's summary is stricter and reads only what posting reads (`unreadable`).

#include "erac/register/erac_row.h"
#include "platform/decimal/zuv_decimal.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace zuv {

struct EracAmounts
{
    QString currency;
    std::optional<ZuvDecimal> taxInclusiveAmount;
    std::optional<ZuvDecimal> vat10;
    std::optional<ZuvDecimal> vat20;
    std::optional<ZuvDecimal> payableAmount;
    std::optional<ZuvDecimal> reducedVat10;
    std::optional<ZuvDecimal> reducedVat20;
    QStringList exemptionReasons;
    QStringList reducedExemptionReasons;
    bool hasReducedTotals = false;
};

struct EracAdvanceTax
{
    ZuvDecimal taxableAmount;
    ZuvDecimal taxAmount;
    ZuvDecimal percent;
    QString categoryId;
    QString exemption;
};

struct EracAdvance
{
    QList<EracAdvanceTax> taxes;
    QString number;
    QString date;
    QString currency;
    std::optional<ZuvDecimal> grossAmount;
};

// One invoice line: its 1-based position and the fixed 50 fields (empty text when absent).
struct EracLine
{
    int ordinal = 0;
    QList<QPair<QString, QString>> fields;
    QString value(const QString& name) const;
    EracLine withValue(const QString& name, const QString& value) const;
};

// An attachment listed in a document: its position, name, type and the embedded bytes if any.
struct EracAttachment
{
    int index = 0;
    QString name;
    QString mime;
    qint64 size = 0;
    std::optional<QByteArray> bytes;
};

namespace ubl {

// Why posting would refuse the document (the posting reader's own text): not UTF-8, a document
// type, not XML, not exactly one UBL invoice or credit note, no PayableAmount of its own or one
// that is not a number as posting reads it (a decimal comma); empty when posting can read it.
QString unreadable(const QByteArray& xml);
// The header facts of the list (see the keys in erac_ubl.cpp; "totalAmount" is the exact decimal
// text); empty when `unreadable` names a reason other than the amount. When only the amount is
// refused the other facts stay and "amountUnreadable" holds the reason instead of "totalAmount".
QVariantMap summary(const QByteArray& xml, const QString& direction);
// An amount read from text: trimmed, "," taken as ".", nothing when it is not a number.
std::optional<ZuvDecimal> amountOf(const QString& text);
EracAmounts amounts(const QByteArray& xml, const QString& fallbackCurrency);
QList<EracAdvance> advances(const QByteArray& xml);
QList<EracLine> lines(const QByteArray& xml);
QList<QPair<QString, QString>> references(const QByteArray& xml);
bool hasEmbeddedAttachments(const QByteArray& xml);
QList<EracAttachment> attachments(const QByteArray& xml);
// The keys of an invoice line, in their order.
const QStringList& lineKeys();
// A row's missing header fields filled from the summary of its document.
EracRow mergeSummary(const EracRow& row, const QVariantMap& summary);
// The list enrichment: partner, PIB, place, total and payment reference when the row lacks them.
EracRow withSummary(const EracRow& row, const QVariantMap& summary);
// Two decimals with a decimal comma, then the currency when not blank; empty without a number.
QString money(const std::optional<ZuvDecimal>& amount, const QString& currency);

// The local name of the XML tag that starts at `at` ("<cbc:ID ..." gives "ID"), and whether it is
// a closing tag. Tags are scanned with it instead of matching the whole text, so an attached file
// of many megabytes costs what reading it costs.
QStringView tagLocalName(QStringView text, qsizetype at, bool* closing);
// The XML without its attached files (every AdditionalDocumentReference element, any prefix, from
// its start tag to the first end tag after it), as the reduced copy of a draft holds it.
QByteArray withoutAttachments(const QByteArray& xml);

} // namespace ubl

} // namespace zuv
