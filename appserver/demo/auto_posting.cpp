// The demo firm's automatic posting: the cost and input-VAT accounts its schemas use beside the
// supplier account, the schemas of the supplier whose e-invoices it posts (the first demo partner,
// so that the partner list keeps its size), the schemas of the seller of the demo's receipt links,
// the schemas of the goods customers, the source settings with an outgoing setup, the numbering
// command of outgoing goods documents, and the e-invoices of the year, received and sent, waiting
// to be posted.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/demo/demo_data.h"
#include "appserver/erac/erac_register.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace zuv::appserver {

QString demoAutoPostingSupplierPib()
{
    return demoPartnerPib(1);
}

QString demoFiscalLinkSellerPib()
{
    return QStringLiteral("108200006");
}

namespace {

// The goods supplier (the second demo partner): its invoices go to the goods application, and its
// item codes are linked to the firm's articles, so that the proposal is ready to be written.
constexpr int kGoodsSupplier = 2;
// Articles of the lines' tax rates: 20 %, 10 % and none.
const char* const kGoodsSupplierLinks[][2] = {{"A1", "1001"}, {"A2", "1003"}, {"A3", "1007"}};

// Customers of the sent e-invoices: the first is posted to finance by the outgoing setup, the
// second's invoices become goods issues of warehouse 1, the third's take their warehouse and number
// from the numbering command.
constexpr int kFinanceCustomer = 3;
constexpr int kGoodsCustomer = 5;
constexpr int kNumberedCustomer = 6;

} // namespace

void addDemoAutoPosting(sql::Database& db, const QString& year)
{
    ensureRobPostingTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    const char* const accounts[][2] = {{"5400", "Troškovi materijala"}, {"2700", "PDV u primljenim fakturama"},
                                       {"5130", "Troškovi goriva i energije"}};
    // Costs and input VAT are kept without a subanalytic (kind 1), as the invoices post them.
    for (const auto& account : accounts)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES(?,?,'1',?)"),
                   {QString::fromLatin1(account[0]), QString::fromUtf8(account[1]), rev});
    ensureAutoPostingTables(db);
    auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
        return QJsonObject{{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}, {"condition", ""},
                           {"description", ""}};
    };
    // A line's nIzn and nOsn are its amount before its discount (nRab): the cost is the line after
    // it, and the supplier is owed what the invoice asks, those lines and the VAT.
    const QJsonArray entries{entry("5400", "D", "nIzn - nRab", "L"), entry("2700", "D", "nPor", "S"),
                             entry("4350", "P", "nIzn - nRab + nPor", "L")};
    // A credit note's schema copies the invoice's entries, as the standard rows do: the posting
    // turns a credit note onto the other sides (the supplier debited), only the stock sign is its own.
    for (const char* type : {"380", "381"}) {
        const QJsonObject rule{{"name", "Dobavljač"},  {"partner", demoAutoPostingSupplierPib()}, {"document_type", type},
                               {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"}, {"stock_vnal", "KAL"},
                               {"warehouse", "   1"}, {"document_kind", "KAL"}, {"stock_sign", type[2] == '1' ? "-1" : "1"},
                               {"no_input_vat", false}, {"entries", entries}};
        db.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
                   {QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact))});
    }
    // The seller of the demo's receipt links (Agro Bačka): its receipts and refunds are material
    // bought at the till, posted to finance like the supplier's invoices. It is not among the
    // firm's partners yet: the first posting offers to add it, as for any new seller.
    for (const char* type : {"380", "381"}) {
        const QJsonObject rule{{"name", "Agro Bačka"}, {"partner", demoFiscalLinkSellerPib()}, {"document_type", type},
                               {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"}, {"stock_vnal", ""},
                               {"warehouse", ""}, {"document_kind", ""}, {"stock_sign", type[2] == '1' ? "-1" : "1"},
                               {"no_input_vat", false}, {"entries", entries}};
        db.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
                   {QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact))});
    }
    // The goods supplier's invoices become a receipt calculation of warehouse 1 (order kind KAL).
    const QJsonObject goodsRule{{"name", "Dobavljač robe"}, {"partner", demoPartnerPib(kGoodsSupplier)}, {"document_type", "380"},
                                {"destination", "R"}, {"vnal", "KAL"}, {"financial_vnal", "20"}, {"stock_vnal", "KAL"},
                                {"warehouse", "   1"}, {"document_kind", "KAL"}, {"stock_sign", "1"},
                                {"no_input_vat", false}, {"entries", entries}};
    db.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
               {QString::fromUtf8(QJsonDocument(goodsRule).toJson(QJsonDocument::Compact))});
    // Goods customers: their sent invoices are issued from the warehouse as dispatch notes (order
    // kind OTP); the second customer's warehouse is left to the numbering command.
    for (const auto& [customer, warehouse] : {std::pair{kGoodsCustomer, "   1"}, std::pair{kNumberedCustomer, "****"}}) {
        const QJsonObject issueRule{{"name", "Kupac robe"}, {"partner", demoPartnerPib(customer)}, {"document_type", "380"},
                                    {"destination", "R"}, {"vnal", "OTP"}, {"financial_vnal", "30"}, {"stock_vnal", "OTP"},
                                    {"warehouse", warehouse}, {"document_kind", "OTP"}, {"stock_sign", "1"},
                                    {"no_input_vat", false}, {"entries", QJsonArray{}}};
        db.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
                   {QString::fromUtf8(QJsonDocument(issueRule).toJson(QJsonDocument::Compact))});
    }
    const QString goodsSupplier = QStringLiteral("%1").arg(kGoodsSupplier, 5); // as s_pp keeps its code
    for (const auto& link : kGoodsSupplierLinks) {
        const qint64 key = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM roba_pp")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO roba_pp(auto, sifpp, sifra, sifra2, barkod, naziv, pak, dt_last, _rev) "
                                  "VALUES(?,?,?,?,'','','1','',?)"),
                   {key, goodsSupplier, QString::fromLatin1(link[1]), QString::fromLatin1(link[0]), rev});
    }
    // The year of the received invoices has the firm's VAT formula, from 10.03.2026 (the goods
    // supplier's invoice of 12.03.2026 is checked with it): the item's tax on its price I.
    if (year == u"2026" && db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_po")).toInt() == 0)
        db.execute(QStringLiteral("INSERT INTO s_po(tip, status, datum, rbr, naziv, adresa, posta) "
                                  "VALUES('P', '', '2026-03-10', 0, '', '', ''), ('P', '*', '2026-03-10', 1, '', 'I_CENA1', '')"));
    // The firm's settings are in its central document (demoAutoPostingFirmSections).
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_revisions(name, revision) VALUES('rules:FIRM', 1), ('settings_moved', 1)"));
    // Warehouse 1 and the invoice number's digits after the slash as the document number.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_numbering(id, file, text, variables_json, revision) VALUES(1, ?, ?, ?, 1)"),
               {QStringLiteral("USER/IR_BRDOK_00123.CMD"),
                QStringLiteral("PARAMETERS cBroj\nLOCAL nPos := AT('/', cBroj)\n"
                               "RETURN {'   1', IIF(nPos > 0, PADL(ALLTRIM(SUBSTR(cBroj, nPos + 1)), 5), NIL)}\n"),
                QStringLiteral("{}")});
    tx.commit();
}

// E-invoices of the business year waiting to be posted. Received: the supplier's invoices and a
// credit note (its schemas post them to finance), one from a seller the firm has no schema for, and
// one of the goods supplier (posted to the goods application). Sent: one to finance and two goods
// issues.
void addDemoAutoPostingInvoices(sql::Database& db, const QString& firmPib, const QString& firmName)
{
    ensureEracTables(db);
    sql::Transaction tx(db);
    // The firm works in SEF's production environment.
    const QString eserv = QStringLiteral("M");
    const QStringList supplier = db.query(QStringLiteral("SELECT naziv FROM s_pp WHERE pib = ?"), {demoAutoPostingSupplierPib()}).value(0);
    const EracParty firm{firmPib, firmName};
    const EracParty known{demoAutoPostingSupplierPib(), supplier.value(0).trimmed()};
    const EracParty unknown{pibWithCheckDigit(QStringLiteral("10000002")), QStringLiteral("Nova Nabavka d.o.o.")};
    const QStringList goodsName =
        db.query(QStringLiteral("SELECT naziv FROM s_pp WHERE pib = ?"), {demoPartnerPib(kGoodsSupplier)}).value(0);
    const EracParty goods{demoPartnerPib(kGoodsSupplier), goodsName.value(0).trimmed()};
    const EracParty* const parties[] = {&unknown, &known, &goods};
    const struct
    {
        const char* fixture;
        const char* id;
        const char* number;
        int month;
        int day;
        int party; // of `parties`
    } invoices[] = {{"invoice_380", "90030002", "UF-2026-0202", 3, 5, 1},
                    {"credit_note_381", "90030003", "UK-2026-0203", 3, 9, 1},
                    {"invoice_380", "90030004", "UF-2026-0204", 3, 11, 0},
                    {"invoice_380", "90030005", "UF-2026-0205", 3, 12, 2},
                    {"invoice_380", "90030001", "UF-2026-0201", 8, 1, 1}};
    QDate last;
    for (const auto& invoice : invoices) {
        const QDate day(2026, invoice.month, invoice.day);
        const QString id = QString::fromLatin1(invoice.id);
        putEracSefDocument(db, {eserv, QStringLiteral("I"), id, day,
                                eracFixtureDocument(QString::fromLatin1(invoice.fixture), QString::fromLatin1(invoice.number), day,
                                                    true, firm, *parties[invoice.party]),
                                QString()});
        addEracSefEvent(db, eserv, QStringLiteral("I"), id, QStringLiteral("30"),
                        QDateTime(day, QTime(10, 0)).toString(QStringLiteral("yyyyMMddHHmmss")));
        applyEracSefDay(db, eserv, day);
        last = day;
    }
    // Sent invoices of the year, accepted by the buyers the next day: one to finance, two as goods
    // issues. Their lines name the firm's own articles (of 20 %, 10 % and no VAT) as the seller's
    // codes. Their SEF days are none of the received invoices' days: each day reaches the register once.
    const struct
    {
        const char* id;
        const char* number;
        int day;
        int customer;
    } sent[] = {{"70020001", "IR-2026/00101", 6, kFinanceCustomer},
                {"70020002", "IR-2026/00102", 16, kGoodsCustomer},
                {"70020003", "IR-2026/00103", 18, kNumberedCustomer}};
    for (const auto& invoice : sent) {
        const QDate day(2026, 3, invoice.day);
        const QString id = QString::fromLatin1(invoice.id);
        const QStringList name =
            db.query(QStringLiteral("SELECT naziv FROM s_pp WHERE pib = ?"), {demoPartnerPib(invoice.customer)}).value(0);
        QByteArray xml = eracFixtureDocument(QStringLiteral("invoice_380"), QString::fromLatin1(invoice.number), day, false, firm,
                                             {demoPartnerPib(invoice.customer), name.value(0).trimmed()});
        for (const auto& link : kGoodsSupplierLinks)
            xml.replace(QByteArrayLiteral("<cbc:ID>") + link[0] + "</cbc:ID>", QByteArrayLiteral("<cbc:ID>") + link[1] + "</cbc:ID>");
        putEracSefDocument(db, {eserv, QStringLiteral("O"), id, day, xml, QString()});
        addEracSefEvent(db, eserv, QStringLiteral("O"), id, QStringLiteral("30"),
                        QDateTime(day, QTime(9, 0)).toString(QStringLiteral("yyyyMMddHHmmss")));
        addEracSefEvent(db, eserv, QStringLiteral("O"), id, QStringLiteral("50"),
                        QDateTime(day.addDays(1), QTime(11, 0)).toString(QStringLiteral("yyyyMMddHHmmss")));
        applyEracSefDay(db, eserv, day);
        applyEracSefDay(db, eserv, day.addDays(1));
    }
    setEracLastCompletedDay(db, last);
    tx.commit();
}

} // namespace zuv::appserver

QJsonArray zuv::appserver::demoAutoPostingFirmSections()
{
    const QJsonObject sections{
        // Received invoices' lines are recognised by the firm's own codes: no replacement article by
        // rate (the catalogue's "20", "10" and "0" name no article of the demo).
        {"SEF", QJsonObject{{"client_no_vat", false}, {"match_goods_barcode", true}, {"check_stock_items", true},
                            {"goods_20", ""}, {"goods_10", ""}, {"goods_0", ""}}},
        // Sent invoices go to the order kind of outgoing invoices: the customer owes the gross, the
        // sale and the output VAT are credited.
        {"OUT", QJsonObject{{"380_vnal", "30"}, {"380_destination", "F"},
                            {"entries_380", QJsonArray{QJsonObject{{"ledger", "2020"}, {"side", "D"}, {"amount", "nIzn - nRab + nPor"}, {"mode", "L"}},
                                                       QJsonObject{{"ledger", "6040"}, {"side", "P"}, {"amount", "nIzn - nRab"}, {"mode", "L"}},
                                                       QJsonObject{{"ledger", "4700"}, {"side", "P"}, {"amount", "nPor"}, {"mode", "S"}}}},
                            // The lines of a sent invoice carry the firm's own article codes.
                            {"warehouse", "****"}, {"ignore_jbkjs", false}, {"use_xml_barcode", true}}},
        {"FISK", QJsonObject{{"goods_20", ""}, {"goods_10", ""}}},
        {"OTHER", QJsonObject{{"separate_partners", QJsonArray{}}}}};
    QJsonArray rules;
    for (auto it = sections.begin(); it != sections.end(); ++it)
        rules.append(QJsonObject{{"section", it.key()}, {"values", it.value()}});
    return rules;
}

void zuv::appserver::addDemoAutoPostingTemplates(sql::Database& central, const QString& userId)
{
    ensureAutoPostingTemplateTable(central);
    const auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
        return QJsonObject{{"mode", mode}, {"category", ""}, {"rate", ""}, {"account", account}, {"side", side},
                           {"amount", amount}, {"condition", ""}, {"description", ""}};
    };
    QJsonArray outgoing;
    QJsonArray supplier;
    for (const char* type : {"380", "381", "383", "386"}) {
        // Sent invoices: the customer owes the gross, the sale and the output VAT are credited.
        outgoing.append(QJsonObject{{"document_type", type}, {"destination", "F"}, {"vnal", "30"}, {"financial_vnal", "30"},
                                    {"stock_vnal", ""}, {"warehouse", ""}, {"document_kind", ""}, {"stock_sign", "1"},
                                    {"order_method", "last"},
                                    {"entries", QJsonArray{entry("2020", "D", "nIzn - nRab + nPor", "L"), entry("6040", "P", "nIzn - nRab", "L"),
                                                           entry("4700", "P", "nPor", "S")}}});
        // Received invoices of a supplier of services: the cost and the input VAT against the supplier.
        supplier.append(QJsonObject{{"document_type", type}, {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"},
                                    {"stock_vnal", ""}, {"no_input_vat", false}, {"warehouse", ""}, {"document_kind", ""},
                                    {"stock_sign", "1"},
                                    {"entries", QJsonArray{entry("5400", "D", "nOsn", "L"), entry("2700", "D", "nPor", "S"),
                                                           entry("4350", "P", "nIzn + nPor - nRab", "L")}}});
    }
    const QJsonArray library{QJsonObject{{"name", "Izlazne fakture — finansijsko"}, {"rules", outgoing}},
                             QJsonObject{{"name", "Dobavljač usluga"}, {"rules", supplier}}};
    central.execute(QStringLiteral("INSERT OR IGNORE INTO ap_templates(owner, revision, templates_json) VALUES(?, 1, ?)"),
                    {userId, QString::fromUtf8(QJsonDocument(library).toJson(QJsonDocument::Compact))});
}
