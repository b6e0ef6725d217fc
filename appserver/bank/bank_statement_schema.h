#pragma once

#include "appserver/http/request_context.h"

// The bank statements of one firm year on the server, shared by their endpoint family and the demo
// firm: bank_statements, one row per account, year and number, with the normalised document as the
// workstation read it, its digest, and the PDF it was read from.

#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

void ensureBankStatementTables(sql::Database& firmYearDb);

// The firm-year database with the statements' tables, after the financial letter was checked
// (and, for a write, that the firm is writable).
sql::Database& bankStatementsDb(RequestContext& ctx, bool writes);

// ap_settings in the central database: the auto-posting settings documents per scope ("USER" per
// user, "FIRM" per firm), each {revision, rules: [{section, values}]}.
void ensureBankSettingsTable(sql::Database& central);

// The demo firm's statements at its three banks: one with every item recognised, one with open
// questions and one already posted, each with a small PDF of its own.
void addDemoBankStatements(sql::Database& firmYearDb, const QString& year, const QString& firmPib, const QString& firmName);

// A demo statement as a workstation holds it: the PDF the bank printed, the bank's XML export
// beside it, and the reading taken from the two (the document the demo stores).
struct DemoBankStatementFiles
{
    QByteArray pdf;
    QByteArray companionXml;
    BankMap document;
};
QList<DemoBankStatementFiles> demoBankStatementFiles(const QString& year, const QString& firmPib, const QString& firmName);

// The demo firm's bank accounts with their order kind and ledger account, and recognition rules in
// both scopes.
void addDemoBankSettings(sql::Database& central, const QString& userId, const QString& firmId);

// POST /auto-posting/settings/read for source BANK (the user's and the firm's documents, the
// effective accounts, the recognition rules).
Reply bankSettingsRead(RequestContext& ctx);

// The user's own settings document (scope USER, the standard values of every section, valid in all
// of the user's firms) as settings/read gives it, and whether the user may save its sections other
// than BANK.
QJsonObject autoPostingUserDocument(RequestContext& ctx);
// The user's standard values and template library: his main operator, also over a link opened
// only for viewing; the firm's values: the main operator over a writable link.
bool autoPostingCanSaveUser(const RequestContext& ctx);
bool autoPostingCanSaveFirm(const RequestContext& ctx);

// The open firm's settings document (scope FIRM, every section of every business year), with the
// firm rows of the open year's database moved into it once.
QJsonObject autoPostingFirmDocument(RequestContext& ctx);
// Each section's effective values: the user's standard values, and over them the firm's.
QJsonObject autoPostingEffectiveSettings(RequestContext& ctx);
// Writes one section of a scope's document over the revision the caller read (409 when stale) and
// returns the new document. A BANK write merges into the section's values; any other replaces them.
QJsonObject autoPostingSaveSection(RequestContext& ctx, const QString& scope, const QString& section, const QJsonObject& values);

// An account of 3 bank digits and 13 party digits with the two control digits that leave the 18
// digits 1 modulo 97, in the 3-13-2 form (the demo's and the tests' accounts).
QString bankAccountWithControl(const QString& bank, qint64 party);

// Minor units as decimal text with two decimals: 12345 gives "123.45", -5 gives "-0.05".
QString bankDecimalText(qint64 minor);

// The ledger's document number (fin_glk.brdok) holds this many characters, as the goods posting
// fills it; a longer BRDOK of a statement item is cut to it in the ledger, and said so.
constexpr int kBankLedgerDocumentWidth = 30;

// The AMG code of a ledger account (blank: its subanalytics are business partners, else rows of
// s_sub of that TIP); empty when the chart has no such column or account.
QString bankLedgerAmg(sql::Database& firmYearDb, const QString& ledger);

// The statement id of a document id "B" and digits (plain digits too); 400 otherwise.
qint64 bankStatementId(const QString& invoiceId);

// The posting proposal of one stored statement under the current rules and the given answers
// ({sequence: choice}), with its `proposal_revision`; it writes nothing. 404 for an unknown
// statement.
QJsonObject bankProposal(RequestContext& ctx, qint64 statementId, const QJsonObject& choices);

// POST /auto-posting/post/preview, post/batch and documents for source BANK: the statement's
// order (its number on its date), the write of one balanced financial order per statement, at
// most once, and the stored statements not yet posted.
Reply bankPostPreview(RequestContext& ctx);
Reply bankPostBatch(RequestContext& ctx);
Reply bankDocuments(RequestContext& ctx);

} // namespace zuv::appserver
