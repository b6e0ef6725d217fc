#pragma once

#include "platform/sql/sqlite_db.h"

#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

class ServerState;

// The demo firm's received fiscal receipts of one year (the receipt family's own table).
void addDemoFiscalReceipts(sql::Database& firmYearDb, const QString& firmId, const QString& buyerPib);
// The seller of the demo receipt kept with its XML (the supplier with posting schemas),
// and that receipt's XML as the receipt store keeps it and a posting reads it.
struct DemoFiscalSeller
{
    QString pib;
    QString name;
};
DemoFiscalSeller demoFiscalSeller();
QString demoFiscalReceiptXml(const QString& firmId, const QJsonObject& receipt);
// The demo firm's e-invoice data of one year: tariffs with the SEF tax markers, their articles, a
// budget user among the partners and the sales invoices the firm prepares for SEF.
void addDemoEracData(sql::Database& firmYearDb, const QString& year);
// The demo firm's officialized financial orders of one year with its partners' ledger lines.
void addDemoLedger(sql::Database& firmYearDb, const QString& year);
// The demo firm's orders of the general kind 70 still open to work on (finance.cpp).
void addDemoFinance(sql::Database& firmYearDb, const QString& year);
// The demo firm's shared documents under DIR/container/<firm_id>/ (shared_documents.cpp): contracts,
// the printed price list "M" of the year in `firmYearDb`, scanned receipts.
void addDemoSharedDocuments(const QString& dataDir, const QString& firmId, sql::Database& firmYearDb);
// Stored files of the firm in its e-document and receipt groups, and its storage limit (none when 0).
void addDemoStorage(ServerState& state, const QString& firmId, qint64 limitBytes);
// The demo firm's VAT code lists of one year: tariffs with their tax accounts, rates by numeric
// tariff (S_SS) and the tax accounts.
void addDemoVat(sql::Database& firmYearDb, const QString& year);
// The demo firm's VAT documents in fin_glk, one order a month from firstMonth to lastMonth
// (vat.cpp): each month's documents of every book the firm's PDV.INI gives, with their partners.
void addDemoVatLedger(sql::Database& firmYearDb, const QString& year, int firstMonth = 4, int lastMonth = 12);
// The e-invoices of the VAT order 80/1 of `year` in the e-invoice register (vat.cpp): two sent and
// two received documents of January as SEF holds them, each marked as booked on its order line.
void addDemoVatEinvoices(sql::Database& firmYearDb, const QString& year, const QString& firmPib, const QString& firmName);
// January's monthly preliminary return as SEF keeps it for the firm, made from that month's VAT
// order, with its Appendix 1 analytics (after the VAT ledger).
void addDemoVatReturns(sql::Database& firmYearDb, const QString& year, const QString& firmPib, const QString& firmName);
// The firm's own VAT programs in the signed asset tree DIR/assets (APL, SYS).
void writeDemoVatPrograms(const QString& dataDir);
// The demo's help pages (RTF, PDF and the help index) under DIR/assets/DOC/Help (help.cpp).
void writeDemoHelp(const QString& dataDir);
// The maker's support, user "00000" (help.cpp): its operator "00", linked to no firm, who edits help
// holding Ctrl, and the support session the demo's owner granted it for his main operator's work in
// his firms (firmId is the one DEMO.txt names); returns its lines for DEMO.txt.
QString addDemoMakerSupport(ServerState& state, const QString& grantorUserId, const QString& firmId);

// The legacy e-invoice register of a firm's year under DIR/zuv_legacy/<firm>/<year>/ (legacy_import.cpp).
void addDemoLegacyRegister(const QString& dataDir, const QString& firmId, const QString& year);

} // namespace zuv::appserver
