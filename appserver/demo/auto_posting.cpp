// The demo firm's automatic posting: the cost and input-VAT accounts its schemas use beside the
// supplier account, the schemas of the supplier whose e-invoices it posts (the first demo partner,
// so that the partner list keeps its size), the source settings with an outgoing setup, and the
// numbering command of outgoing goods documents.

#include "appserver/auto_posting_schema.h"
#include "appserver/demo_data.h"
#include "appserver/erac_register.h"
#include "appserver/rob_kontiranje_schema.h"
#include "appserver/server_state.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zuv::appserver {

QString demoAutoPostingSupplierPib()
{
    return demoPartnerPib(1);
}

namespace {

// The goods supplier (the second demo partner): its invoices go to the goods application, and its
// item codes are linked to the firm's articles, so that the proposal is ready to be written.
constexpr int kGoodsSupplier = 2;
// Articles of the lines' tax rates: 20 %, 10 % and none.
const char* const kGoodsSupplierLinks[][2] = {{"A1", "1001"}, {"A2", "1003"}, {"A3", "1007"}};

} // namespace

void addDemoAutoPosting(sql::Database& db, const QString& year)
{
    ensureRobPostingTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    const char* const accounts[][2] = {{"5400", "Troškovi materijala"}, {"2700", "PDV u primljenim fakturama"},
                                       {"5130", "Troškovi goriva i energije"}};
    for (const auto& account : accounts)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, _rev) VALUES(?,?,?)"),
                   {QString::fromLatin1(account[0]), QString::fromUtf8(account[1]), rev});
    ensureAutoPostingTables(db);
    auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
        return QJsonObject{{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}, {"condition", ""},
                           {"description", ""}};
    };
    const QJsonArray entries{entry("5400", "D", "nOsn", "L"), entry("2700", "D", "nPor", "S"),
                             entry("4350", "P", "nIzn + nPor", "L")};
    for (const char* type : {"380", "381"}) {
        const QJsonObject rule{{"name", "Dobavljač"},  {"partner", demoAutoPostingSupplierPib()}, {"document_type", type},
                               {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"}, {"stock_vnal", "KAL"},
                               {"warehouse", "   1"}, {"document_kind", "KAL"}, {"stock_sign", type[2] == '1' ? "-1" : "1"},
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
    const QJsonObject sections{
        {"SEF", QJsonObject{{"client_no_vat", false}, {"match_goods_barcode", true}, {"check_stock_items", true}}},
        {"OUT", QJsonObject{{"380_vnal", "10"}, {"380_destination", "F"},
                            {"entries_380", QJsonArray{QJsonObject{{"ledger", "2020"}, {"side", "D"}, {"amount", "nIzn + nPor"}, {"mode", "L"}},
                                                       QJsonObject{{"ledger", "6040"}, {"side", "P"}, {"amount", "nOsn"}, {"mode", "L"}}}},
                            {"warehouse", "****"}, {"ignore_jbkjs", false}}},
        {"FISK", QJsonObject{{"goods_20", ""}, {"goods_10", ""}}},
        {"OTHER", QJsonObject{{"separate_partners", QJsonArray{}}}}};
    for (auto it = sections.begin(); it != sections.end(); ++it)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_settings(section, settings_json) VALUES(?, ?)"),
                   {it.key(), QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact))});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_revisions(name, revision) VALUES('rules:FIRM', 1), ('settings', 1)"));
    // Warehouse 1 and the invoice number's digits after the slash as the document number.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_numbering(id, file, text, variables_json, revision) VALUES(1, ?, ?, ?, 1)"),
               {QStringLiteral("USER/IR_BRDOK_00123.CMD"),
                QStringLiteral("PARAMETERS cBroj\nLOCAL nPos := AT('/', cBroj)\n"
                               "RETURN {'   1', IIF(nPos > 0, PADL(ALLTRIM(SUBSTR(cBroj, nPos + 1)), 5), NIL)}\n"),
                QStringLiteral("{}")});
    tx.commit();
}

// Received e-invoices of the business year waiting to be posted: the supplier's invoices and a
// credit note (its schemas post them to finance), one from a seller the firm has no schema for, and
// one of the goods supplier (posted to the goods application).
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
    setEracLastCompletedDay(db, last);
    tx.commit();
}

} // namespace zuv::appserver
