#pragma once

#include "appserver/request_context.h"

// The bank statements of one firm year on the server, shared by their endpoint family and the demo
// firm: bank_statements, one row per account, year and number, with the normalised document as the
// workstation read it, its digest, and the PDF it was read from.

#include "platform/sql/sqlite_db.h"

#include <QByteArray>
#include <QString>

namespace zuv::appserver {

void ensureBankStatementTables(sql::Database& firmYearDb);

// ap_settings in the central database: the auto-posting settings documents per scope ("USER" per
// user, "FIRM" per firm), each {revision, rules: [{section, values}]}.
void ensureBankSettingsTable(sql::Database& central);

// The demo firm's statements at its three banks: one with every item recognised, one with open
// questions and one already posted, each with a small PDF of its own.
void addDemoBankStatements(sql::Database& firmYearDb, const QString& year, const QString& firmPib, const QString& firmName);

// The demo firm's bank accounts with their order kind and ledger account, and recognition rules in
// both scopes.
void addDemoBankSettings(sql::Database& central, const QString& userId, const QString& firmId);

// POST /auto-posting/settings/read for source BANK (the user's and the firm's documents, the
// effective accounts, the recognition rules).
Reply bankSettingsRead(RequestContext& ctx);

} // namespace zuv::appserver
