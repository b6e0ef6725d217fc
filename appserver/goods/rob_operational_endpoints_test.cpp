// The trade record book KEP and the start lists of the operational page against a real
// zuv_server: charges and discharges per document, customer returns both ways, numbering and
// pages, and the refusals of codes, dates, numbering and banned warehouses.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Seeds one firm database directly through SQL, then asks a running server for the trade book over
// HTTP and compares the JSON it returns. SetUpTestSuite writes the warehouses and documents once,
// and the tests only read them, so they can run in any order. kep() builds a valid request that a
// test changes field by field, and lines() reduces the returned rows to plain strings that compare
// in one step. Dates keep the data sets apart: the default period covers October and November,
// while the paging test asks for December alone.
class RobOperationalReports : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal assertion in the base setup only leaves that function, so it has to be checked
        // here before s_server is used.
        if (HasFatalFailure())
            return;
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        // Two shops of their own, so that the demo firm's documents stay out of the book.
        db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv, privileg) VALUES('  77', 'Probna prodavnica', ''), "
                                  "('  78', 'Probna radionica', '')"));
        // Any existing partner will do; the lowest code makes the choice repeatable. Its name is
        // read back rather than written into the expectations.
        const QString partner = db.scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1"));
        s_partnerName = db.scalar(QStringLiteral("SELECT TRIM(naziv) FROM s_pp WHERE sifra = ?"), {partner});
        // sifpp is a QString because it can hold the partner code read at run time; the other
        // fields are literals.
        struct Doc
        {
            const char* vrsta;
            const char* sifoj;
            const char* broj;
            QString sifpp;
            const char* datum;
            const char* kolicina;
            const char* cena;
        };
        // Quantity times price gives the expected amounts: 10 x 100.10 = 1001.00 in, then 3 x
        // 150.00 = 450.00, 2 x 100.10 = 200.20, a return of 1 x 150.00, and 99.99 out. Numbers may
        // repeat because the kind is part of a document's key. In the transfer, sifpp holds the
        // receiving warehouse instead of a partner.
        const Doc docs[] = {
            {"PRI", "  77", "1", partner, "2026-10-01", "10", "100.10"},
            {"MP", "  77", "1", "", "2026-10-02", "3", "150.00"},
            {"PRE", "  77", "1", "  78", "2026-10-03", "2", "100.10"},
            {"1", "  77", "1", "", "2026-10-04", "1", "150.00"},
            {"FAK", "  77", "2", partner, "2026-11-05", "1", "99.99"},
        };
        sql::Transaction tx(db);
        // Writes a header and exactly one item, so a document's value is simply kolicina times
        // cena. brdok becomes "V-" plus the number, which the second description of a book row
        // shows later.
        const auto add = [&](const QString& vrsta, const QString& sifoj, const QString& broj, const QString& sifpp, const QString& datum,
                             const QString& kolicina, const QString& cena) {
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,?,?,?,?,?,?,?)"),
                       {vrsta, sifoj, broj, "ZZ", "9", sifpp, datum, QStringLiteral("V-%1").arg(broj)});
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) VALUES(?,?,?,1,'KEP-1','Probni artikal','kom',?,?)"),
                       {vrsta, sifoj, broj, kolicina, cena});
        };
        for (const Doc& d : docs)
            add(QString::fromLatin1(d.vrsta), QString::fromLatin1(d.sifoj), QString::fromLatin1(d.broj), d.sifpp, QString::fromLatin1(d.datum),
                QString::fromLatin1(d.kolicina), QString::fromLatin1(d.cena));
        // A busy December: 31 receipts, one page and one line over.
        for (int i = 1; i <= 31; ++i)
            add("MP", "  77", QString::number(100 + i), "", QStringLiteral("2026-12-%1").arg(i, 2, 10, QChar(u'0')), "1", "10.00");
        // The server reads through its own connection and sees none of these rows before this
        // commit.
        tx.commit();
    }

    static QJsonObject kep(QJsonObject extra = {})
    {
        QJsonObject body{{"report", "KEP"}, {"warehouse1", "77"}, {"warehouse2", ""}, {"account1", ""}, {"account2", ""},
                         {"datum_od", "2026-10-01"}, {"datum_do", "2026-11-30"}, {"first_row", "1"}, {"first_page", "1"},
                         {"by_order", false}, {"returns_debit", false}, {"blank_rows", false}};
        // insert() replaces the value of a key already present, so an extra field overrides the
        // default and the rest of the request stays valid.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    // Each line as number, date, text, charge and discharge.
    static QList<QStringList> lines(const QJsonArray& rows)
    {
        QList<QStringList> out;
        for (const QJsonValue& v : rows) {
            const QJsonObject r = v.toObject();
            // toString() gives an empty string for a JSON number, so these comparisons also
            // require the amounts to arrive as text with two decimals.
            out.append({QString::number(r["brojac"].toInt()), r["datum"].toString(), r["opis"].toString(), r["zaduzenje"].toString(),
                        r["razduzenje"].toString()});
        }
        return out;
    }

    static inline QString s_partnerName;
};

TEST_F(RobOperationalReports, TheBookChargesInputsAndDischargesOutputsPerDocument)
{
    const ServerAnswer a = post(QStringLiteral("/rob/operativni"), kep());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(lines(a.body["rows"].toArray()),
              (QList<QStringList>{{"1", "2026-10-01", "Prijemnica 1", "1001.00", "0.00"},
                                  {"2", "2026-10-02", QString::fromUtf8("Maloprodajni račun 1"), "0.00", "450.00"},
                                  {"3", "2026-10-03", QString::fromUtf8("Međumagacinski prenos 1"), "0.00", "200.20"},
                                  {"4", "2026-10-04", QString::fromUtf8("Povraćaj po fiskalnim računima 1"), "0.00", "-150.00"},
                                  {"5", "2026-11-05", "Faktura veleprodaje 2", "0.00", "99.99"}}));
    // The second description joins the document's brdok with the trimmed partner name.
    EXPECT_EQ(a.body["rows"].toArray()[0].toObject()["opis2"].toString(), QStringLiteral("V-1, ") + s_partnerName);
    const QJsonObject totals = a.body["totals"].toObject();
    EXPECT_EQ(totals["zaduzenje"].toString(), "1001.00");
    // The return lowers the discharge instead of adding a charge: 450.00 + 200.20 - 150.00 + 99.99
    // = 600.19, which leaves 1001.00 - 600.19 = 400.81.
    EXPECT_EQ(totals["razduzenje"].toString(), "600.19");
    EXPECT_EQ(totals["saldo"].toString(), "400.81");
    // The separate returns figure is positive even though its row carries -150.00.
    EXPECT_EQ(a.body["returns"].toString(), "150.00");
    EXPECT_EQ(a.body["warehouse_caption"].toString(), QString::fromUtf8("77 — Probna prodavnica"));

    // Returns charged back instead; the transfer between the book's own two warehouses moves nothing.
    const ServerAnswer both = post(QStringLiteral("/rob/operativni"), kep({{"warehouse2", "78"}, {"returns_debit", true}}));
    ASSERT_EQ(both.status, 200) << both.detail().toStdString();
    const QList<QStringList> l = lines(both.body["rows"].toArray());
    // Must be fatal, since l[2] below would read past the end of a shorter list.
    ASSERT_EQ(l.size(), 4);
    // With the transfer gone the numbering closes up, so the return moves from 4 to 3.
    EXPECT_EQ(l[2], (QStringList{"3", "2026-10-04", QString::fromUtf8("Povraćaj po fiskalnim računima 1"), "150.00", "0.00"}));
    // Charges are 1001.00 + 150.00 = 1151.00 and discharges 450.00 + 99.99 = 549.99, so the
    // balance is 601.01.
    EXPECT_EQ(both.body["totals"].toObject()["saldo"].toString(), "601.01");
    EXPECT_EQ(both.body["warehouse_caption"].toString(), QString::fromUtf8("77 — Probna prodavnica, 78 — Probna radionica"));

    // The finished-products warehouse alone takes the transfer in.
    const QList<QStringList> workshop = lines(post(QStringLiteral("/rob/operativni"), kep({{"warehouse1", ""}, {"warehouse2", "78"}})).body["rows"].toArray());
    // The same transfer that discharged warehouse 77 is a charge here, because 78 is its receiving
    // side.
    EXPECT_EQ(workshop, (QList<QStringList>{{"1", "2026-10-03", QString::fromUtf8("Međumagacinski prenos 1"), "200.20", "0.00"}}));
}

TEST_F(RobOperationalReports, RowsAreNumberedAndCutIntoPagesOnTheServer)
{
    const ServerAnswer a = post(QStringLiteral("/rob/operativni"),
                                kep({{"datum_od", "2026-12-01"}, {"datum_do", "2026-12-31"}, {"first_row", "41"}, {"first_page", "7"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray pages = a.body["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].toObject()["number"].toInt(), 7);
    EXPECT_EQ(pages[0].toObject()["rows"].toArray().size(), 30);
    EXPECT_EQ(pages[1].toObject()["number"].toInt(), 8);
    ASSERT_EQ(pages[1].toObject()["rows"].toArray().size(), 1);
    // Numbering runs on across pages: 30 rows from 41 end at 70, so the single row on the second
    // page is 71.
    EXPECT_EQ(pages[1].toObject()["rows"].toArray()[0].toObject()["brojac"].toInt(), 71);
    // The total covers both pages: 31 x 10.00.
    EXPECT_EQ(a.body["totals"].toObject()["razduzenje"].toString(), "310.00");

    // Blank rows fill the last page; the numbered rows stay 31.
    const ServerAnswer blank = post(QStringLiteral("/rob/operativni"), kep({{"datum_od", "2026-12-01"}, {"datum_do", "2026-12-31"}, {"blank_rows", true}}));
    ASSERT_EQ(blank.status, 200);
    EXPECT_EQ(blank.body["pages"].toArray()[1].toObject()["rows"].toArray().size(), 30);
    // Index 29 is the last of the 29 fillers after the one real row; a filler has a null number.
    EXPECT_TRUE(blank.body["pages"].toArray()[1].toObject()["rows"].toArray()[29].toObject()["brojac"].isNull());
    EXPECT_EQ(blank.body["rows"].toArray().size(), 31);

    // A period without documents has no pages; the page says so itself.
    const ServerAnswer empty = post(QStringLiteral("/rob/operativni"), kep({{"datum_od", "2026-09-01"}, {"datum_do", "2026-09-30"}}));
    ASSERT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body["pages"].toArray().isEmpty());
    // An empty period still returns totals, as "0.00" rather than an empty text.
    EXPECT_EQ(empty.body["totals"].toObject()["saldo"].toString(), "0.00");
}

TEST_F(RobOperationalReports, CodesDatesNumberingAndBansAreCheckedByTheServer)
{
    // Each case spoils one field of an otherwise valid request, so the expected message can only
    // come from that field. An empty warehouse1 is refused here because warehouse2 is empty too;
    // the book of 78 alone is accepted.
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } refusals[] = {
        {kep({{"report", "KEP; DROP TABLE s_mag"}}), 400, "Nepoznat operativni izveštaj: KEP; DROP TABLE s_mag"},
        {kep({{"warehouse1", ""}}), 400, "Izaberite magacin trgovačke robe."},
        {kep({{"warehouse1", "99"}}), 400, "Magacin ne postoji: 99"},
        {kep({{"datum_od", "32.01.2026"}}), 400, "Neispravan datum: 32.01.2026"},
        {kep({{"datum_do", "2026-09-30"}}), 400, "Datum do mora biti veći ili jednak datumu od."},
        {kep({{"first_row", "0"}}), 400, "Numeracija mora biti ceo broj veći od nule."},
        {kep({{"first_page", "x"}}), 400, "Numeracija mora biti ceo broj veći od nule."},
        {kep({{"warehouse1", "4"}}), 403, "Nemate pravo na magacin 4."},
    };
    for (const auto& r : refusals) {
        // The whole table runs as the s_token01 user, for whom warehouse 4 is banned; the last
        // case depends on that.
        const ServerAnswer a = post(QStringLiteral("/rob/operativni"), r.body, s_token01);
        EXPECT_EQ(a.status, r.status) << r.detail;
        // The expected texts hold letters outside ASCII, hence fromUtf8.
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
}

TEST_F(RobOperationalReports, TheStartListsLeaveOutBannedWarehouses)
{
    // contains() matches whole strings, so the checks below also show that codes arrive without
    // the leading spaces they are stored with, "77" for "  77".
    const auto codes = [](const ServerAnswer& a) {
        QStringList out;
        for (const QJsonValue& v : a.body["magacini"].toArray())
            out << v.toObject()["sifra"].toString();
        return out;
    };
    const ServerAnswer all = get(QStringLiteral("/rob/operativni/init"));
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    // Proves that warehouse 4 exists, so its absence from the limited list below comes from the
    // ban.
    EXPECT_TRUE(codes(all).contains("4"));
    EXPECT_TRUE(codes(all).contains("77"));
    EXPECT_FALSE(all.body["konta"].toArray().isEmpty());
    EXPECT_TRUE(all.body["default_accounts"].isObject());
    const ServerAnswer limited = get(QStringLiteral("/rob/operativni/init"), {}, s_token01);
    ASSERT_EQ(limited.status, 200);
    EXPECT_FALSE(codes(limited).contains("4"));
    // Guards against an empty list, which would pass the check above as well.
    EXPECT_TRUE(codes(limited).contains("1"));
}

} // namespace
