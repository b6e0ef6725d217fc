#pragma once

#include "appserver/http/identifier_check_digits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

class ServerState;

// The demo firm's identity, also used by tests.
inline constexpr char kDemoUserId[] = "10001";
inline constexpr char kDemoFirmId[] = "00123";
inline constexpr char kDemoUserName[] = "demo";
// The user's second firm: operator "00" only, received fiscal receipts only, year 2026.
inline constexpr char kDemoSecondFirmId[] = "00125";
// A second user whose operators get offers of access to the demo firms.
inline constexpr char kDemoPartnerUserId[] = "10002";
// The second user's own firm, which the demo user's "00" reads over a link for viewing only.
inline constexpr char kDemoForeignFirmId[] = "00131";
// A firm of the demo user under the demo firm's own PIB (its branch's books), kept by the
// bookkeeper "08" beside the demo firm: a document for that PIB fits both of his firms, so his
// e-mail intake asks which one.
inline constexpr char kDemoSamePibFirmId[] = "00133";

// Fills a new data folder with the demo user, its two operators ("00" with every right, "01" with
// fewer), the demo firm with business years 2025 and 2026 and its code lists, a second firm for
// the main operator's received fiscal receipts, and writes DEMO.txt
// with the freshly generated passwords (they are stored only hashed). Returns false with a message
// on stderr when the folder already holds a server.
bool initDemo(const QString& dataDir, int extraRows);

// Adds `rows` generated goods and partners to the demo firm's year 2026 (large code lists for
// tests and benchmarks).
void addGeneratedRows(ServerState& state, const QString& firmId, const QString& year, int rows);

// The demo firm's journal-type privileges: operator "01" restricted in goods.
void addDemoVnalPrivileges(sql::Database& central, const QString& userId, const QString& firmId);

// The finance reports' part of a firm year: the opening-balance order kind "90", booking by unit,
// the partners' e-mail addresses.
void addDemoFinanceReportSettings(sql::Database& firmYearDb);
// The partner reports' part of a business year: foreign suppliers on 4360 with invoices in EUR and
// part payments, due on both sides of the year's end.
void addDemoPartnerReports(sql::Database& firmYearDb, const QString& year);
// Open items of sixty wholesale customers on 2041, the statutory interest rates over three years
// and two finished interest calculations.
void addDemoIosInterest(ServerState& state, const QString& firmId);
// The price lists "M" (standard, formulas) and "D" (dated, a price of every article per quarter).
void addDemoPriceLists(sql::Database& firmYearDb, const QString& year);
// Five articles the firm never trades as its fixed assets (groups, rates, dates of 2018 and 2019),
// held in warehouse 1 from the year's opening.
void addDemoFixedAssets(sql::Database& firmYearDb, const QString& year);
// Operator "06" ("komercijala"): the finance reports only, restricted to sales representative 1.
void addDemoReportOperator(sql::Database& central, const QString& userId, const QString& firmId, const QString& password,
                           QJsonObject rights);
// Operator "04" ("pregled"): the goods application and its reports, the firm for viewing only;
// returns his line for DEMO.txt.
QString addDemoReportViewer(sql::Database& central, const QString& userId, const QString& firmId, const QJsonObject& rights);

// The financial code lists of both years (exchange rates, interest, bank accounts, the state
// financial statements "BS" and "BU"), AOP.INI and control rules in the firm's APL folder, and
// the operators' rights on them.
void addDemoFinancialCodeLists(ServerState& state, const QString& dataDir, const QString& userId, const QString& firmId);

// The supervisor's demo (admin.cpp): operator "08" of the financial application only with a
// pending activation code, and the firm of another owner; returns its lines for DEMO.txt.
QString addDemoAdmin(ServerState& state, const QString& ownerPib, const QJsonObject& rights);

// The demo firm's code lists for automatic posting, and the PIB of the supplier it posts.
void addDemoAutoPosting(sql::Database& firmYearDb, const QString& year);
// The user's posting template library: an outgoing setup and a supplier's schema, once.
void addDemoAutoPostingTemplates(sql::Database& central, const QString& userId);
// The firm's settings of the sources other than BANK, as sections of its settings document.
QJsonArray demoAutoPostingFirmSections();
QString demoAutoPostingSupplierPib();
// The seller of the receipts the demo's verification pages give (Agro Bačka d.o.o.), which the
// firm's schemas post to finance.
QString demoFiscalLinkSellerPib();
void addDemoAutoPostingInvoices(sql::Database& firmYearDb, const QString& firmPib, const QString& firmName);
// A received and a sent e-invoice of the register tied to the year's first receipt and dispatch.
void addDemoGoodsEracLinks(sql::Database& firmYearDb);
// The change stamps of the year's goods documents, once every family has written its own: each as
// it was entered on its date, an officialized one as it was officialized after it.
void addDemoGoodsStamps(sql::Database& firmYearDb);

// The name and PIB of generated demo partner i (code i, 1..300).
// Whether a demo goods order is written in that year: the posted calculation KAL/2 and dispatch
// OTP/8 only in the previous one, so that the current year's stay those the goods window opens on.
bool demoGoodsOrderInYear(const char* vnal, const char* nalog, const QString& year);

QString demoPartnerName(int i);
QString demoPartnerPib(int i);

// The demo user's e-mail: the intake allowed to the main operator and the bookkeeper, not to the
// others; the bookkeeper on an own SMTP account, one operator without e-mail, the rest on the user's.
void addDemoEmail(sql::Database& central, const QString& userId);

} // namespace zuv::appserver
