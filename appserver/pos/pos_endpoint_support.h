#pragma once

// What the point-of-sale endpoint files share: the firm-year database behind the "K" right, the
// whole-number arguments, the operator's own receipts, and the supervisor's settings with their
// revision.

#include "appserver/http/request_context.h"
#include "platform/sql/sqlite_db.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace zuv::appserver::pos_server {

// The firm-year database with the POS tables; writes need "K" and a writable firm, reads "K".
sql::Database& posDb(RequestContext& ctx, bool writes);
// The same, for operator "00" only.
sql::Database& settingsDb(RequestContext& ctx, bool writes);

// A whole-number argument given as a number or as text; none when missing or null.
std::optional<qint64> bodyAuto(RequestContext& ctx, const QString& key);

// The receipt's row by column name, refused unless its register is the operator's own.
QHash<QString, QString> receiptRow(sql::Database& db, RequestContext& ctx, const QString& posId);

// Refuses an operator the firm does not have.
void requireFirmOperator(RequestContext& ctx, const QString& operId);

QString settingsRevision(sql::Database& db);
QString settingValue(sql::Database& db, const QString& key);
void storeSetting(sql::Database& db, const QString& key, const QString& value);
// Refuses a settings write over an older revision and moves the revision on.
void requireSettingsRevision(RequestContext& ctx, sql::Database& db);

// A warehouse's ten shortcut groups ({"title", "articles"}) and its card view
// ({"shortcut_layout", "shortcut_image"}).
QJsonArray shortcutGroups(sql::Database& db, const QString& sifoj);
QJsonObject shortcutView(sql::Database& db, const QString& sifoj);

// An article's first picture as the cards know it: {"slika1", "image_sha256"}, both empty when it
// has none.
QJsonObject pictureMetadata(sql::Database& db, const QString& sifra);

// A register's barcode settings as "settings/read" gives them.
QJsonObject barcodeSettings(sql::Database& db, const QString& cashAuto);

// The register's kept PIN when its device is to be answered with it on its own: "Automatska
// provera sačuvanim PIN-om" on, "Uvek proveri PIN pre slanja računa" off and a PIN kept.
std::optional<QString> automaticPosPin(RequestContext& ctx, sql::Database& db, const QString& cashAuto);

} // namespace zuv::appserver::pos_server
