// The goods document search and a found document's contents against a real zuv_server: filters,
// number ranges and the operator's own wildcards, exact values after rebates, and banned
// warehouses neither searched nor opened.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Puts one warehouse and four documents straight into the demo firm's 2026 database, then checks
// over HTTP what the goods search finds, totals and opens. The tests share the suite's server and
// database, so each search starts from the same default body and names only the keys it changes.
// The expected numbers and sums rest on the seeded rows of warehouse 66, and the ledger rows added
// for the advance balance are removed again. The ban checks send operator 01's token instead of
// the default one.
class RobSearch : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal failure in the base setup returns only from that function, so it has to be asked
        // for here before s_server is used.
        if (HasFatalFailure())
            return;
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv, privileg) VALUES('  66', 'Probno skladište', '')"));
        // As text, 12 would sort between 1 and 2; the expected order 1, 2, 3, 12 therefore fails
        // if numbers are sorted as text.
        const struct
        {
            const char* vrsta;
            const char* broj;
            const char* datum;
            const char* brdok;
            const char* kolicina;
            const char* cena;
            const char* rabat;
        } docs[] = {
            {"FAK", "1", "2026-11-02", "UG-7/2026", "3", "33.33", "10"}, // 99.99 less 10.00
            {"FAK", "2", "2026-11-03", "UG-8/2026", "1", "10.00", "0"},
            {"PRI", "3", "2026-11-04", "R%1", "2", "5.00", "0"},
            {"FAK", "12", "2026-11-05", "", "1", "1.00", "0"},
        };
        // Header and item go in under one transaction, so no document is left without its item,
        // and the server's own connection sees the rows only after the commit.
        sql::Transaction tx(db);
        for (const auto& d : docs) {
            // The warehouse code is stored with two leading blanks while the requests say "66", so
            // every hit also depends on the server matching codes without their alignment blanks.
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,'  66',?,'ZZ','9','',?,?)"),
                       {d.vrsta, d.broj, d.datum, d.brdok});
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat) "
                                      "VALUES(?,'  66',?,1,'PR-1','Probni artikal','kom',?,?,?)"),
                       {d.vrsta, d.broj, d.kolicina, d.cena, d.rabat});
        }
        tx.commit();
    }

    static QJsonObject body(QJsonObject extra = {})
    {
        QJsonObject b{{"report", "ROB_SEARCH"}, {"datum_od", "2026-11-01"}, {"datum_do", "2026-11-30"}, {"warehouse", "66"},
                      {"vrsta", ""},            {"partner", ""},            {"brdok", ""},              {"number_from", ""},
                      {"number_to", ""},        {"by_order_date", false}};
        // insert() replaces a key that is already there and adds one that is not, so a test can
        // override `warehouse` or bring in `vnal`, which the defaults leave out.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }

    static QStringList numbers(const ServerAnswer& a)
    {
        // The reply's order is kept, so comparing these lists checks the sorting along with the
        // filter.
        QStringList out;
        for (const QJsonValue& v : a.body["rows"].toArray())
            out << v["broj"].toString();
        return out;
    }
};

TEST_F(RobSearch, FiltersFindTheDocumentsWithTheirValues)
{
    const ServerAnswer all = post(QStringLiteral("/rob/pretraga"), body());
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    EXPECT_EQ(numbers(all), (QStringList{"1", "2", "3", "12"}));
    // 3 x 33.33 = 99.99; ten percent of that is 9.999, rounded to 10.00, which leaves 89.99.
    EXPECT_EQ(all.body["rows"].toArray().first()["iznos"].toString(), "89.99");
    // 89.99 + 10.00 + 2 x 5.00 + 1.00 = 110.99, the sum of the rows after their rebates.
    EXPECT_EQ(all.body["totals"]["iznos"].toString(), "110.99");
    // The kind is found in either letter case and the number bounds may carry leading blanks. "1%"
    // without an upper bound acts as a pattern and finds 1 and 12, while a quote in `brdok` stays
    // part of the searched text and finds nothing.
    const struct
    {
        QJsonObject extra;
        QStringList found;
    } cases[] = {
        {{{"vrsta", "fak"}}, {"1", "2", "12"}},
        {{{"number_from", "    2"}, {"number_to", "    3"}}, {"2", "3"}},
        {{{"number_from", "1%"}}, {"1", "12"}},
        {{{"brdok", "UG-%"}}, {"1", "2"}},
        {{{"brdok", "UG-7/2026"}}, {"1"}},
        {{{"brdok", "x' OR '1'='1"}}, {}},
        {{{"datum_od", "2026-11-04"}}, {"3", "12"}},
        {{{"vnal", "ZZ"}}, {"1", "2", "3", "12"}},
        {{{"vnal", "KAL"}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers(post(QStringLiteral("/rob/pretraga"), body(c.extra))), c.found) << QJsonDocument(c.extra).toJson().toStdString();
}

// The invoices of a partner bring what stands on the advance account for that partner in the
// ledger; any other search brings none.
TEST_F(RobSearch, APartnersInvoicesBringTheBalanceOfTheAdvanceAccount)
{
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    const QString partner = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_pp ORDER BY sifra LIMIT 1"));
    ASSERT_FALSE(partner.isEmpty());
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, sifpp, dug, pot) VALUES('', 'PR', '901', 1, '4309', ?, '0', '1500.00')"), {partner});
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, sifpp, dug, pot) VALUES('', 'PR', '901', 2, '4309', ?, '250.50', '0')"), {partner});
    // The destructor runs even when an ASSERT leaves the test early, so the shared ledger keeps no
    // trace of order 901. It holds a reference to `db`, which must be declared first so that it is
    // still open then.
    struct Restore
    {
        sql::Database& db;
        ~Restore() { db.execute(QStringLiteral("DELETE FROM fin_glk WHERE vnal = 'PR' AND nalog = '901'")); }
    } restore{db};
    // The kind is sent as "F" and the warehouse left empty, so the search is not narrowed to
    // warehouse 66.
    const ServerAnswer invoices =
        post(QStringLiteral("/rob/pretraga"), body({{"vrsta", "F"}, {"partner", partner}, {"advance_account", "4309"}, {"warehouse", ""}}));
    ASSERT_EQ(invoices.status, 200) << invoices.detail().toStdString();
    // The balance is debit less credit: 250.50 - 1500.00 = -1249.50, negative while the partner
    // has paid more in advance than was used.
    EXPECT_EQ(invoices.body["advance_balance"].toString(), QStringLiteral("-1249.50"));
    // Kind "FAK" within the default warehouse 66 is answered normally, but the balance is null
    // even though partner and account are the same.
    const ServerAnswer other = post(QStringLiteral("/rob/pretraga"), body({{"vrsta", "FAK"}, {"partner", partner}, {"advance_account", "4309"}}));
    ASSERT_EQ(other.status, 200) << other.detail().toStdString();
    EXPECT_TRUE(other.body["advance_balance"].isNull());
    const ServerAnswer init = get(QStringLiteral("/rob/pretraga/init"));
    ASSERT_EQ(init.status, 200);
    EXPECT_EQ(init.body["nalozi"].toArray().size(), db.scalar(QStringLiteral("SELECT COUNT(*) FROM r_vnal")).toInt());
}

TEST_F(RobSearch, AFoundDocumentOpensWithItsItems)
{
    // The warehouse goes in without its blanks here too; the amount must equal the one the search
    // showed for the same document.
    const ServerAnswer a = post(QStringLiteral("/rob/pretraga/sadrzaj"), body({{"vrsta", "FAK"}, {"sifoj", "66"}, {"broj", "1"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray rows = a.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()["quantity"].toString(), "3");
    EXPECT_EQ(rows.first()["iznos"].toString(), "89.99");
    EXPECT_EQ(a.body["totals"]["iznos"].toString(), "89.99");
    const ServerAnswer missing = post(QStringLiteral("/rob/pretraga/sadrzaj"), body({{"vrsta", "FAK"}, {"sifoj", "66"}, {"broj", "99"}}));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.detail(), QStringLiteral("Dokument ne postoji."));
}

TEST_F(RobSearch, BannedWarehousesAreNeitherSearchedNorOpened)
{
    const ServerAnswer named = post(QStringLiteral("/rob/pretraga"), body({{"warehouse", "4"}}), s_token01);
    EXPECT_EQ(named.status, 403);
    EXPECT_EQ(named.detail(), QStringLiteral("Nemate pravo na magacin 4."));
    // With no warehouse named, the ban narrows the result instead of refusing the request. The
    // period covers the whole year, so more than November's seeded documents are looked through.
    const ServerAnswer any = post(QStringLiteral("/rob/pretraga"), body({{"warehouse", ""}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}}), s_token01);
    ASSERT_EQ(any.status, 200) << any.detail().toStdString();
    for (const QJsonValue& v : any.body["rows"].toArray())
        EXPECT_NE(v["sifoj"].toString(), "4");
    // Opening a document checks the ban by itself, so knowing a document's key does not get round
    // the search.
    const ServerAnswer opened = post(QStringLiteral("/rob/pretraga/sadrzaj"), body({{"vrsta", "FAK"}, {"sifoj", "4"}, {"broj", "1"}}), s_token01);
    EXPECT_EQ(opened.status, 403);
    const ServerAnswer init = get(QStringLiteral("/rob/pretraga/init"), {}, s_token01);
    ASSERT_EQ(init.status, 200);
    for (const QJsonValue& v : init.body["magacini"].toArray())
        EXPECT_NE(v["sifra"].toString(), "4");
}

} // namespace
