#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuv {

// A reply of the work server read as the detail screens read it: the object, or the text to show.
struct ZevaReplyOutcome
{
    QVariantMap reply;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// How the detail's replies are judged, and what a reply changes in the detail. Pure.
namespace zevaWorkflowReply {

// GET /zeva/xml-detail: 2xx, a JSON object with ok true, and the box and environment of the dialog.
ZevaReplyOutcome detailReply(int status, const QByteArray& body, const QString& box, const QString& eserv);
// A workflow step's reply. withFile: the PDF and multipart steps, whose fallbacks carry the body.
ZevaReplyOutcome stepReply(int status, const QByteArray& body, bool withFile);
// The reply's value, else the one in its `workflow`.
QString responseText(const QVariantMap& reply, const QString& key);
bool responseBool(const QVariantMap& reply, const QString& key);
// action "start_drive" or "physical_receive": the reply shows the state system confirmed the step.
bool confirmedOnSef(const QVariantMap& reply, const QString& action);
// Empty when confirmed, else the text the step fails with.
QString unconfirmedText(const QVariantMap& reply, const QString& action, const QString& label);
// The reply's workflow record and statuses merged into the detail.
QVariantMap merged(const QVariantMap& detail, const QVariantMap& reply);

// The editor's initial data for a new note made from the document: mode "copy_despatch",
// "receipt_return" or "internal_return". Never carries the document's own number.
QVariantMap newDespatchInitialData(const QVariantMap& detail, const QString& mode);

// The house number at the end of an address's first part, in its full form: "Nemanjina 4-6"
// gives 4-6, "Bulevar 12a/3, Beograd" gives 12a/3; empty when the part ends in no number.
QString streetNumberFromAddress(const QString& address);
// A warehouse code with its name from the warehouse rows ("1 - Centralni magacin"), else the code.
QString warehouseDisplay(const QString& code, const QList<QVariantMap>& warehouses);

// The notes of the destination tab. A receipt advice has one: `osnovno.napomena`, else the detail's
// `napomena`, else `odrediste.napomena`. A despatch advice has the delivery note
// (`odrediste.napomena_o_isporuci`, else `osnovno.napomena_o_isporuci`) and `osnovno.napomena`.
// A note that is there but empty is the note: it does not fall back to the next one.
QString receiptNote(const QVariantMap& detail);
QString deliveryNote(const QVariantMap& detail);

// The goods are collected or delivered by a person instead of a carrier: the way of despatch has
// code 4 or 5, or its name says "lično preuzimanje" or "lična dostava" (with or without marks).
bool isPersonalShipment(const QVariantMap& transport);
// A driver's given and family name: from their own members, the missing one from the full name
// `ime` split at blanks; the given name is the full name when nothing else gives one.
struct ZevaDriverName
{
    QString given;
    QString family;
};
ZevaDriverName driverName(const QVariantMap& driver);

} // namespace zevaWorkflowReply
} // namespace zuv
