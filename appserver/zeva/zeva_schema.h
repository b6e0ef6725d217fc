#pragma once

#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv::appserver {

// The e-dispatch register of a firm year lives in the `zeva` table of BASE_SQL.INI. Beside it:
// _zeva_meta (the confirmed environment "D"/"M", the period last compared with the state system
// and when) and _zeva_state_store, the stand-in for the state system: documents it knows, some of
// which the register has not received yet. Created when missing.
void ensureZevaTables(sql::Database& db);
// Beside the register, the detail of its documents: _zeva_workflow (the workflow record and
// history of a document, by `auto`), _zeva_attachments (its files) and _zeva_receipt_requests
// (the receipt advice made for a note under a number, so that a repeat finds the first).
void ensureZevaDetailTables(sql::Database& db);
// The firm year's environment, "D" unless set.
QString zevaEnvironment(sql::Database& db);
QString zevaMeta(sql::Database& db, const QString& key);
void setZevaMeta(sql::Database& db, const QString& key, const QString& value);

// The UBL 2.1 DespatchAdvice of the editor's payload, the payload itself in a ZUV_ZEVA_DRAFT:
// comment (Base64 of its JSON) so that a draft reopens with every field. Units go out as the
// state system's codes ("kom" as H87). Refuses (HttpError 400, naming the field) a date that does
// not exist, a time, quantity, weight, volume or package count that does not read, and a weight
// or volume without its unit.
QString zevaDespatchAdviceXml(const QJsonObject& payload);
// Refuses (HttpError 400, naming the field, "roba 2.naziv") a text anywhere in `value` that holds
// a control character XML cannot carry.
void zevaRefuseControlCharacters(const QJsonValue& value, const QString& field);
// A date as the editor shows it (31.01.2026), as ISO or as a stored stamp; none when it is no day.
std::optional<QDate> zevaReadDate(const QString& shown);
// A typed figure ("1.250,75", "2.5", "3") as the schema's decimal ("1250.75"); none when it does
// not read as a figure that is not negative.
std::optional<QString> zevaUblDecimal(const QString& shown);

// Keeps what a sent note was made with (parties, carrier, driver, vehicle, way of despatch,
// addresses, notes and goods from the editor's payload) in its workflow record, so that its detail
// shows them.
void keepZevaSentNote(sql::Database& db, const QString& autoNo, const QJsonObject& payload);

class RequestContext;
// The status of a receipt advice sent from a note's detail (request_id of create-receipt): PENDING
// for the first checks, then FOUND with the receipt's register row. Nothing when the request is
// not a receipt advice's; refused (409) when originalAuto is given and is not the note's.
std::optional<QJsonObject> zevaReceiptSendStatus(RequestContext& ctx, const QString& requestId, const QString& originalAuto);

// The demo firm's register: rows in all four boxes and statuses, external and internal, some
// without a warehouse, some of the live environment; a period not yet compared; documents the
// state system holds that the register lacks.
void addDemoZeva(sql::Database& db, const QString& year);

} // namespace zuv::appserver
