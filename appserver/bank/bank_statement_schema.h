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

// The statement id of a document id "B" and digits (plain digits too); 400 otherwise.
qint64 bankStatementId(const QString& invoiceId);

} // namespace zuv::appserver
