// The commercial analysis against a real zuv_server: a sale's amount, rebate and margin per
// article and per month, purchases, a partner recapitulation, every narrowing of the documents,
// the payments against invoices, the sort orders and the refusals of codes.

#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Runs the sales and purchase analysis in a real server process and compares its JSON with figures
// worked out by hand or from the stored rows. The suite setup puts a few documents for one article
// into their own warehouse of the demo firm's database, and the tests then post a default request
// with single values replaced. Tests that need more rows write them straight into the same SQLite
// file, which the server reads on the next request. The database is shared by the whole suite, so
// a row left behind is seen by the tests that run after it.
class RobCommercial : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Seeds the firm's 2026 database once for the suite. Warehouse 88 holds nothing but these
    // documents, so the expected sums don't depend on the demo data. Adding a document here
    // changes the expected figures in several tests.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal failure inside the base setup returns only from that function. Without this
        // check the code below would go on to use a server that may not have started.
        if (HasFatalFailure())
            return;
        // The test opens the firm's year file directly, next to the server's own access to it.
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        // The warehouse code is stored padded to four characters while the requests send "88", so
        // the default request also exercises the lookup of the stored form.
        db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv, privileg) VALUES('  88', 'Probna veleprodaja', '')"));
        // Kept exactly as stored, because documents join to partners on the untrimmed code.
        // Comparisons with the answer trim it.
        s_partner = db.scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1"));
        // One row makes one document with a single item of KOM-1. The purchase sets the cost:
        // 600.00 / 10 = 60 a piece, so the sale of 4 costs 240 and leaves 400 - 240 = 160.
        const struct
        {
            const char* vrsta;
            const char* broj;
            const char* datum;
            const char* kolicina;
            const char* cena;
            const char* rabat;
        } docs[] = {
            {"PRI", "1", "2026-01-10", "10", "60.00", "0"},  // input: average price 60
            {"FAK", "1", "2026-02-10", "4", "100.00", "10"}, // 400, rebate 40, RUC 160
            {"FAK", "2", "2026-03-10", "1", "100.00", "0"},  // 100, RUC 40
            // Neither sold nor bought: the inventory count's shortage and surplus, and a kind the
            // firm never defined.
            {"MAN", "1", "2026-03-20", "2", "105.00", "0"},
            {"VIS", "1", "2026-03-21", "3", "10.00", "0"},
            {"XYZ", "1", "2026-03-22", "7", "100.00", "0"},
        };
        // Kinds, documents and items are committed together, so the server can't read a document
        // whose items are still missing.
        sql::Transaction tx(db);
        // Both count kinds get a direction, so direction alone would let them in. Were they
        // counted, MAN would add 2 x 105 = 210 to sales and VIS 3 x 10 = 30 to purchases, and VIS
        // would also pull the average input price below 60. A definition that is already there is
        // kept.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES"
                                  "('VIS', 'Višak po popisu', '', 'D', 'U'), ('MAN', 'Manjak po popisu', '', 'D', 'I')"));
        // The report joins documents to their kinds with an inner join, so with no definition the
        // 700.00 of XYZ drops out of both directions.
        db.execute(QStringLiteral("DELETE FROM rob_vrste_dok WHERE vrsta = 'XYZ'"));
        for (const auto& d : docs) {
            // The document number comes from broj alone, so FAK 1 and PRI 1 both carry KA-1. Lines
            // with payments are therefore keyed by kind, warehouse and broj, not by this number.
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,'  88',?,'ZZ','9',?,?,?)"),
                       {d.vrsta, d.broj, s_partner, d.datum, QStringLiteral("KA-") + QString::fromLatin1(d.broj)});
            // No tax is given, so an invoice total here is just the amount less the rebate.
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat) "
                                      "VALUES(?,'  88',?,1,'KOM-1','Probni artikal','kom',?,?,?)"),
                       {d.vrsta, d.broj, d.kolicina, d.cena, d.rabat});
        }
        tx.commit();
        // The tests open their own connections from this path.
        s_db = db.path();
    }

    // Builds a valid request for the sales of warehouse 88 over the whole of 2026, then lets the
    // entries of extra replace the defaults. For example, body({{"direction", "U"}}) asks for
    // purchases with everything else unchanged.
    static QJsonObject body(QJsonObject extra = {})
    {
        QJsonObject b{{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"sifra_od", ""}, {"sifra_do", ""},
                      {"direction", "I"},         {"magacini", QJsonArray{"88"}}, {"sort", "S"}, {"article_mode", ""},
                      {"monthly", true},          {"recap", false},              {"metric", "izn"}};
        // Inserting under an existing key overwrites its value, and a key the defaults lack, such
        // as "grupa", is added.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }

    static inline QString s_partner;
    static inline QString s_db;
};

// Checks the totals of the two sales and their split into February and March. The margin is 500 -
// 5 x 60 = 200, and marza takes the rebate off as well: 200 - 40 = 160.
TEST_F(RobCommercial, SalesCarryAmountRebateAndMarginPerMonth)
{
    const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray rows = a.body["rows"].toArray();
    // Both invoices sell the same article, and without a payments account they fall into one line.
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject r = rows[0].toObject();
    const struct
    {
        const char* key;
        const char* value;
    } expected[] = {{"sifra", "KOM-1"}, {"kol", "5"},       {"iznos", "500.00"}, {"rabat", "40.00"}, {"neto", "460.00"},
                    {"ruc", "200.00"},  {"marza", "160.00"}, {"kol02", "4"},      {"izn02", "400.00"}, {"ruc02", "160.00"},
                    {"rab02", "40.00"}, {"izn03", "100.00"}, {"ruc03", "40.00"},  {"rab03", "0.00"},   {"izn01", "0.00"}};
    for (const auto& e : expected)
        EXPECT_EQ(r[e.key].toString(), QString::fromLatin1(e.value)) << e.key;
    EXPECT_EQ(a.body["totals"]["iznos"].toString(), "500.00");
    const QJsonArray months = a.body["monthly_totals"].toArray();
    // The twelve months are present even when empty. The array counts from zero, so index 1 is
    // February, while the row's keys count from 01.
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[1].toObject()["amount"].toString(), "400.00");
    EXPECT_EQ(months[1].toObject()["ruc"].toString(), "160.00");
    EXPECT_EQ(months[1].toObject()["rebate"].toString(), "40.00");

    // Purchases have no margin; a recapitulation goes by partner.
    const QJsonObject bought = post(QStringLiteral("/rob/komercijalni"), body({{"direction", "U"}})).body["rows"].toArray()[0].toObject();
    // Only the 10 x 60.00 of PRI. With the surplus of VIS it would read 630.00.
    EXPECT_EQ(bought["iznos"].toString(), "600.00");
    EXPECT_EQ(bought["ruc"].toString(), "0.00");
    const QJsonArray byPartner = post(QStringLiteral("/rob/komercijalni"), body({{"recap", true}})).body["rows"].toArray();
    ASSERT_EQ(byPartner.size(), 1);
    // In a recapitulation the line is keyed by partner, and "sifra" holds his trimmed code in
    // place of the article's.
    EXPECT_EQ(byPartner[0].toObject()["sifra"].toString(), s_partner.trimmed());
}

// Each body carries one bad value, since the server stops at the first it finds. The direction,
// sort, metric, article kind and period are checked before the warehouses, so those five refusals
// don't depend on which warehouses the operator may see.
TEST_F(RobCommercial, CodesAndWarehousesAreChecked)
{
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } refusals[] = {
        {body({{"direction", "X"}}), 400, "Nepoznat smer analize: X"},
        {body({{"sort", "naziv DESC"}}), 400, "Nepoznato sortiranje: naziv DESC"},
        {body({{"metric", "izn; --"}}), 400, "Nepoznat prikaz: izn; --"},
        {body({{"article_mode", "Z"}}), 400, "Nepoznata vrsta artikla: Z"},
        {body({{"datum_do", "2027-01-31"}}), 400, "Period mora biti unutar jedne godine."},
        {body({{"magacini", QJsonArray{"4"}}}), 403, "Nemate pravo na magacin 4."},
    };
    for (const auto& r : refusals) {
        // The token belongs to an operator without the right to warehouse 4. That warehouse has to
        // exist in the firm, otherwise the answer would be 400 for an unknown code instead of 403.
        const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), r.body, s_token01);
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
}

TEST_F(RobCommercial, NarrowedByGroupSupplierAndWarehouseEqualsTheDemoDocuments)
{
    sql::Database db(s_db);
    // The demo articles name no supplier: every third one of group 3 gets one.
    const QString supplier = db.scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1 OFFSET 6"));
    // Stored trimmed, because the next query compares the supplier without trimming the column.
    db.execute(QStringLiteral("UPDATE s_roba SET dobav = ? WHERE TRIM(grupa) = '3' AND auto % 3 = 0"), {supplier.trimmed()});
    // Picks a warehouse that certainly has a sale of such an article, so the comparison below
    // doesn't pass on two empty results.
    const QString warehouse = db.scalar(QStringLiteral("SELECT DISTINCT d.sifoj FROM rob_dokumenti d JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
                                                       "JOIN rob_stavke s ON s.vrsta = d.vrsta AND s.sifoj = d.sifoj AND s.broj = d.broj "
                                                       "JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) WHERE k.smer = 'I' AND r.dobav = ? "
                                                       "ORDER BY d.sifoj LIMIT 1"),
                                        {supplier.trimmed()});
    ASSERT_FALSE(warehouse.isEmpty()) << "the demo has no sale of such an article";
    // The sum over the demo documents the narrowing names, worked out here from the stored items.
    ZuvNumber amount = ZuvNumber::fromInt(0), quantity = amount;
    QSet<QString> articles;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(s.sifra), s.kolicina, s.cena, d.datum FROM rob_stavke s "
                                                        "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                        "JOIN rob_vrste_dok k ON k.vrsta = d.vrsta JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) "
                                                        "WHERE k.smer = 'I' AND d.vrsta NOT IN ('MAN', 'VIS') AND d.sifoj = ? "
                                                        "AND TRIM(r.grupa) = '3' AND TRIM(r.dobav) = ?"),
                                         {warehouse, supplier.trimmed()})) {
        // The default request covers 2026 only, so items of another year must stay out of the
        // expected sum too.
        if (!r[3].startsWith(u"2026"))
            continue;
        articles << r[0];
        quantity = quantity + ZuvNumber::parse(r[1]);
        // Rounded per item before adding, as the report does. Rounding only the final sum could
        // differ by a cent: two items of 0.005 each don't round to the same total as their sum.
        amount = amount + (ZuvNumber::parse(r[1]) * ZuvNumber::parse(r[2])).round(2);
    }
    ASSERT_FALSE(articles.isEmpty());
    const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"),
                                body({{"magacini", QJsonArray{warehouse.trimmed()}}, {"grupa", "3"}, {"dobavljac", supplier.trimmed()}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["totals"]["iznos"].toString(), amount.fixed(2));
    EXPECT_EQ(a.body["totals"]["kol"].toString(), quantity.toString());
    // Without a recapitulation or payments there is one row per article, so the row count must
    // equal the number of distinct codes.
    EXPECT_EQ(a.body["rows"].toArray().size(), articles.size());
    // The same warehouse without the supplier holds more.
    const ServerAnswer wider = post(QStringLiteral("/rob/komercijalni"), body({{"magacini", QJsonArray{warehouse.trimmed()}}, {"grupa", "3"}}));
    EXPECT_GT(wider.body["rows"].toArray().size(), articles.size());
}

TEST_F(RobCommercial, EveryFilterNarrowsTheDocuments)
{
    sql::Database db(s_db);
    // The report finds KOM-1 even without an article record, because that join is a left one, but
    // group, producer and supplier would then read as empty and these filters would match nothing.
    db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, grupa, proizv, dobav) "
                              "VALUES(9901, 'KOM-1', 'Probni artikal', 'kom', '9', '00042', '77')"));
    const QString partner = s_partner.trimmed();
    const QString place = db.scalar(QStringLiteral("SELECT posta FROM s_pp WHERE sifra = ?"), {s_partner}).trimmed();
    const QString komer = db.scalar(QStringLiteral("SELECT TRIM(komer) FROM s_pp WHERE sifra = ?"), {s_partner});
    // The next higher existing code. As the lower bound it excludes the partner of the test
    // documents, and it must exist because an unknown code is refused with 400.
    const QString other = db.scalar(QStringLiteral("SELECT sifra FROM s_pp WHERE sifra > ? ORDER BY sifra LIMIT 1"), {s_partner}).trimmed();
    // Every case adds its filter to the default request. "KA-2" has no wildcard and is searched
    // for anywhere in the number, while "KA-_" is used as typed and matches both KA-1 and KA-2.
    const struct
    {
        QJsonObject extra;
        const char* amount; // of the two invoices 400 + 100; "" for no row
    } cases[] = {
        {{{"grupa", "9"}}, "500.00"},
        {{{"grupa", "1"}}, ""},
        {{{"proizvodjac", "00042"}}, "500.00"},
        {{{"proizvodjac", "00043"}}, ""},
        {{{"dobavljac", "77"}}, "500.00"},
        {{{"vnal", "ZZ"}}, "500.00"},
        {{{"vnal", "KAL"}}, ""},
        {{{"oznake", "FAK, OTP"}}, "500.00"},
        {{{"oznake", "OTP"}}, ""},
        {{{"broj_dokumenta", "KA-2"}}, "100.00"},
        {{{"broj_dokumenta", "KA-_"}}, "500.00"},
        // A number is a value of the query, never part of it.
        {{{"broj_dokumenta", "' OR 1 = 1 --"}}, ""},
        {{{"posta", place.left(4)}}, "500.00"},
        {{{"posta", "Nepostojeće mesto"}}, ""},
        {{{"komer", komer.isEmpty() ? QStringLiteral("99") : komer}}, komer.isEmpty() ? "" : "500.00"},
        {{{"partner_od", partner}, {"partner_do", partner}}, "500.00"},
        {{{"partner_od", other}}, ""},
        {{{"datum_od", "2026-03-01"}}, "100.00"},
    };
    for (const auto& c : cases) {
        const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body(c.extra));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        const QString filter = QString::fromUtf8(QJsonDocument(c.extra).toJson(QJsonDocument::Compact));
        // An empty expected amount starts with the terminating zero, which marks a case where no
        // row may come back.
        if (*c.amount == 0) {
            EXPECT_TRUE(a.body["rows"].toArray().isEmpty()) << filter.toStdString();
        } else {
            EXPECT_EQ(a.body["totals"]["iznos"].toString(), QString::fromLatin1(c.amount)) << filter.toStdString();
        }
    }
    // Refused: a partner or an account the lists lack, and "linked partner" with none named.
    const struct
    {
        QJsonObject extra;
        const char* detail;
    } refusals[] = {
        {{{"partner_od", "NEMA"}}, "Partner ne postoji: NEMA"},
        {{{"vezni_partner", "NEMA"}}, "Partner ne postoji: NEMA"},
        {{{"konto_uplata", "9999"}}, "Konto ne postoji: 9999"},
        {{{"linked_partner", true}}, "Unesi veznog partnera."},
    };
    // The account is looked up only after the rest of the request has been read, so the first,
    // second and fourth refusals come before any payment is summed.
    for (const auto& r : refusals) {
        const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body(r.extra));
        EXPECT_EQ(a.status, 400) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
}

// With a payments account the single article line splits into one line per invoice. Payments are
// matched by partner and document number together, and for sales the credit column pot is summed.
TEST_F(RobCommercial, PaymentsAccountShowsEveryInvoiceWithWhatWasPaid)
{
    sql::Database db(s_db);
    const QString linked = db.scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1 OFFSET 3")).trimmed();
    // Booked payments of 60 and 20 against KA-2, one of 30 still unbooked, one by the linked partner.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, pot, status) VALUES"
                              "('', '10', '99', 1, '2020', ?, 'KA-2', '60.00', '*'), ('', '10', '99', 2, '2020', ?, 'KA-2', '20.00', '*'), "
                              "('', '10', '99', 3, '2020', ?, 'KA-2', '30.00', ''), ('', '10', '99', 4, '2020', ?, 'KA-1', '44.00', '*')"),
               {s_partner.trimmed(), s_partner.trimmed(), s_partner.trimmed(), linked});
    const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body({{"konto_uplata", "2020"}, {"monthly", false}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray rows = a.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // Keyed by document number, so the checks don't rely on the order of the rows.
    QMap<QString, QJsonObject> byDocument;
    for (const QJsonValue& v : rows)
        byDocument.insert(v["brdok"].toString(), v.toObject());
    ASSERT_EQ(byDocument.keys(), (QStringList{"KA-1", "KA-2"}));
    // KA-1: 400 less a rebate of 40 and without tax on the test items; KA-2: 100.
    EXPECT_EQ(byDocument["KA-1"]["invoice"].toString(), "360.00");
    // The only payment against KA-1 is booked under the linked partner, so nothing counts for the
    // buyer.
    EXPECT_EQ(byDocument["KA-1"]["paid"].toString(), "0.00");
    EXPECT_EQ(byDocument["KA-2"]["invoice"].toString(), "100.00");
    // 60 + 20. The line of 30 has an empty status and is left out.
    EXPECT_EQ(byDocument["KA-2"]["paid"].toString(), "80.00");
    EXPECT_EQ(a.body["totals"]["invoice"].toString(), "460.00");
    EXPECT_EQ(a.body["totals"]["paid"].toString(), "80.00");
    // With the linked partner as the payments' subanalytics, his payment counts instead.
    const ServerAnswer byLinked =
        post(QStringLiteral("/rob/komercijalni"), body({{"konto_uplata", "2020"}, {"vezni_partner", linked}, {"linked_partner", true}}));
    ASSERT_EQ(byLinked.status, 200) << byLinked.detail().toStdString();
    // Now KA-1 finds the 44, and KA-2 finds nothing, as its payments stand under the buyer.
    EXPECT_EQ(byLinked.body["totals"]["paid"].toString(), "44.00");
}

// KOM-0 sells 9 pieces for 9.00 against 5 pieces for 500.00 of KOM-1, so it leads by code, name
// and quantity but not by amount. It has no purchase, hence no cost, and its margin of 9.00 stays
// below 200.00.
TEST_F(RobCommercial, SortCodesOrderTheRows)
{
    sql::Database db(s_db);
    // A second article, sold more often for less: "A..." by name, "KOM-0" by code.
    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat) "
                              "VALUES('FAK','  88','2',2,'KOM-0','Artikal manje vrednosti','kom','9','1.00','0')"));
    const struct
    {
        const char* sort;
        const char* first;
    } cases[] = {{"S", "KOM-0"}, {"N", "KOM-0"}, {"K", "KOM-0"}, {"I", "KOM-1"}, {"R", "KOM-1"}};
    for (const auto& c : cases) {
        const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body({{"sort", c.sort}}));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        ASSERT_EQ(a.body["rows"].toArray().size(), 2) << c.sort;
        EXPECT_EQ(a.body["rows"][0]["sifra"].toString(), QString::fromLatin1(c.first)) << c.sort;
    }
    // Left in place, the item would raise invoice KA-2 from 100.00 to 109.00 for any test that
    // runs later.
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE sifra = 'KOM-0'"));
}

TEST_F(RobCommercial, AnOperatorTiedToARepresentativeSeesOnlyHisPartners)
{
    sql::Database central(s_server->centralDatabase());
    const QString firm = ZuvServerProcess::demoFirmId();
    // The stored rights are kept as text, to be put back unchanged at the end.
    const QString before = central.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE oper_id = '01' AND firm_id = ?"), {firm});
    // The representative is added to the rights already there, so the operator's other rights
    // still apply. Its padded " 2" must come out of the init answer as "2".
    QJsonObject rights = QJsonDocument::fromJson(before.toUtf8()).object();
    rights.insert(QStringLiteral("komer"), QStringLiteral(" 2"));
    central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE oper_id = '01' AND firm_id = ?"),
                    {QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact)), firm});
    // Logs in after the rights were changed and uses this new token for the requests made as the
    // tied operator.
    const QString token = login(QStringLiteral("01"));
    const ServerAnswer init = get(QStringLiteral("/rob/init"), {}, token);
    ASSERT_EQ(init.status, 200) << init.detail().toStdString();
    EXPECT_EQ(init.body["operator_komer"].toString(), QStringLiteral("2"));
    // The suite's default operator is tied to no representative, so the field is empty for him.
    EXPECT_EQ(get(QStringLiteral("/rob/init")).body["operator_komer"].toString(), QString());
    const ServerAnswer other = post(QStringLiteral("/rob/komercijalni"), body({{"komer", "1"}}), token);
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.detail(), QStringLiteral("Vaš pristup je ograničen na partnere vašeg komercijaliste."));
    // Without a representative named he gets his own: only partners of representative 2.
    const ServerAnswer own = post(QStringLiteral("/rob/komercijalni"), body({{"magacini", QJsonArray{"1"}}, {"recap", true}}), token);
    ASSERT_EQ(own.status, 200) << own.detail().toStdString();
    sql::Database db(s_db);
    for (const QJsonValue& row : own.body["rows"].toArray())
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(komer) FROM s_pp WHERE TRIM(sifra) = ?"), {row["sifra"].toString()}), QStringLiteral("2"))
            << row["sifra"].toString().toStdString();
    const int all = post(QStringLiteral("/rob/komercijalni"), body({{"magacini", QJsonArray{"1"}}, {"recap", true}})).body["rows"].toArray().size();
    // The same request without the tie must give strictly more partners, which shows that the
    // narrowing removed some.
    EXPECT_LT(own.body["rows"].toArray().size(), all);
    central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE oper_id = '01' AND firm_id = ?"), {before, firm});
}

} // namespace
