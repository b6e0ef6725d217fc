// The stock card and the stock list of the workstation's goods reports against a real zuv_server:
// periods with their opening line, warehouses and bans, partner and document filters, and the
// refusals of codes that are not on the allow-lists.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class RobStockReports : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        const QString w1 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
        const QString w4 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '4'"));
        const auto partners = db.query(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 2"));
        ASSERT_EQ(partners.size(), 2);
        s_partnerA = partners[0][0];
        s_partnerB = partners[1][0];
        struct Doc
        {
            const char* vrsta;
            QString sifoj, broj, sifpp, datum;
            const char* sifra;
            const char* kolicina;
            const char* cena;
        };
        const Doc docs[] = {
            {"PRI", w1, "901", s_partnerA, "2026-01-10", "KR-1", "10", "5.00"},
            {"FAK", w1, "901", s_partnerB, "2026-02-10", "KR-1", "4", "7.50"},
            {"PRE", w1, "901", w4, "2026-03-10", "KR-1", "3", "5.00"},
            {"PRI", w1, "902", s_partnerB, "2026-04-10", "KR-1", "2.5", "4.00"},
            {"FAK", w4, "901", s_partnerA, "2026-05-10", "KR-1", "1", "6.00"},
            {"PRI", w1, "903", s_partnerA, "2026-03-15", "KR-2", "1", "2.00"},
            {"FAK", w1, "903", s_partnerA, "2026-03-16", "KR-2", "1", "2.00"},
        };
        sql::Transaction tx(db);
        for (const Doc& d : docs) {
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,?,?,?,?,?,?,?)"),
                       {QString::fromLatin1(d.vrsta), d.sifoj, d.broj, "ZZ", "9", d.sifpp, d.datum, QStringLiteral("T-%1_%2").arg(d.vrsta, d.broj)});
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) VALUES(?,?,?,1,?,?,'kom',?,?)"),
                       {QString::fromLatin1(d.vrsta), d.sifoj, d.broj, QString::fromLatin1(d.sifra), QStringLiteral("Probni artikal"),
                        QString::fromLatin1(d.kolicina), QString::fromLatin1(d.cena)});
        }
        tx.commit();
    }

    static QJsonObject card(QJsonObject extra = {})
    {
        QJsonObject body{{"izvestaj", "KARTICA_ROBE"}, {"magacini", QJsonArray{"1"}}, {"sifra", "KR-1 "}, {"roba", "KR-1 "},
                         {"sifra_robe", "KR-1 "}, {"datum_od", "2026-02-01"}, {"datum_do", "2026-12-31"}, {"partner_ulaz", ""},
                         {"partner_izlaz", ""}, {"vrsta_dok", ""}, {"broj_dok", ""}, {"vrsta_naloga", ""}, {"datum_naloga", false},
                         {"sort_dt_last", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    static QJsonObject list(QJsonObject extra = {})
    {
        QJsonObject body{{"izvestaj", "LAGER_LISTA"}, {"magacini", QJsonArray{"1", "4"}}, {"sifra_od", "KR-1"}, {"sifra_do", "KR-2"},
                         {"datum_od", "2026-03-01"}, {"datum_do", "2026-12-31"}, {"partner_ulaz", ""}, {"partner_izlaz", ""},
                         {"vrsta_artikla", "R"}, {"datum_naloga", false}, {"sa_nulom", false}, {"sort", "S"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    // Each row as document, in, out, stock and balance.
    static QList<QStringList> movements(const ServerAnswer& a)
    {
        QList<QStringList> out;
        for (const QJsonValue& v : a.body["rows"].toArray()) {
            const QJsonObject r = v.toObject();
            out.append({r["dokument"].toString(), r["ulaz"].toString(), r["izlaz"].toString(), r["stanje"].toString(),
                        r["saldo"].toString()});
        }
        return out;
    }

    static inline QString s_partnerA, s_partnerB;
};

TEST_F(RobStockReports, TheCardOpensWithWhatCameBeforeThePeriodAndFollowsItsFilters)
{
    const ServerAnswer all = post(QStringLiteral("/rob/izvestaj"), card());
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    EXPECT_EQ(movements(all), (QList<QStringList>{{QString::fromUtf8("Početno stanje"), "10", "0", "10", "50.00"},
                                                  {"Faktura veleprodaje", "0", "4", "6", "20.00"},
                                                  {QString::fromUtf8("Međumagacinski prenos"), "0", "3", "3", "5.00"},
                                                  {"Prijemnica", "2.5", "0", "5.5", "15.00"}}));

    // Only the invoices: no opening line, since nothing of that kind came before the period.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"vrsta_dok", " fak "}}))),
              (QList<QStringList>{{"Faktura veleprodaje", "0", "4", "-4", "-30.00"}}));
    // The outputs of one partner: the transfer names no partner and drops out.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"partner_izlaz", s_partnerB}}))).size(), 3);
    // A document number is a literal text, its wildcards included.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"broj_dok", "T-FAK_901"}}))).size(), 1);
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"broj_dok", "T-FAK%"}}))).size(), 0);
    // Both warehouses: the transfer goes out of one and into the other.
    const ServerAnswer both = post(QStringLiteral("/rob/izvestaj"), card({{"magacini", QJsonArray{"1", "4"}}}));
    EXPECT_EQ(movements(both).last(), (QStringList{"Faktura veleprodaje", "0", "1", "7.5", "24.00"}));
}

TEST_F(RobStockReports, TheListTotalsThePeriodAndKeepsZeroStockOnlyWhenAsked)
{
    const ServerAnswer answer = post(QStringLiteral("/rob/izvestaj"), list());
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_EQ(answer.body["layout"].toString(), "stock");
    const QJsonArray rows = answer.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject r = rows[0].toObject();
    EXPECT_EQ(r["sifra"].toString(), "KR-1");
    EXPECT_EQ(r["ulaz"].toString(), "5.5");
    EXPECT_EQ(r["izlaz"].toString(), "4");
    EXPECT_EQ(r["stanje"].toString(), "7.5");
    EXPECT_EQ(r["saldo"].toString(), "24.00");
    EXPECT_EQ(r["brojac"].toInt(), 4);

    const QJsonArray withZero = post(QStringLiteral("/rob/izvestaj"), list({{"sa_nulom", true}, {"sort", "N"}})).body["rows"].toArray();
    ASSERT_EQ(withZero.size(), 2);
    EXPECT_EQ(withZero[1].toObject()["stanje"].toString(), "0");
    EXPECT_EQ(post(QStringLiteral("/rob/izvestaj"), list({{"vrsta_artikla", "U"}})).body["rows"].toArray().size(), 0);

    // The list's stock of one warehouse is where the card of that warehouse ends.
    const QJsonArray one = post(QStringLiteral("/rob/izvestaj"), list({{"magacini", QJsonArray{"1"}}})).body["rows"].toArray();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].toObject()["stanje"].toString(), movements(post(QStringLiteral("/rob/izvestaj"), card())).last()[3]);
}

TEST_F(RobStockReports, BansCodesAndDatesAreCheckedByTheServer)
{
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } refusals[] = {
        {card({{"sifra", ""}, {"roba", ""}, {"sifra_robe", ""}}), 400, "Izaberi šifru robe."},
        {card({{"datum_do", "2026-01-31"}}), 400, "Datum do mora biti veći ili jednak datumu od."},
        {card({{"datum_od", "31.02.2026"}}), 400, "Neispravan datum: 31.02.2026"},
        {card({{"magacini", QJsonArray{"99"}}}), 400, "Magacin ne postoji: 99"},
        {card({{"magacini", "1"}}), 400, "Magacini moraju biti lista šifara."},
        {card({{"partner_ulaz", "nema-ga"}}), 400, "Partner ne postoji: nema-ga"},
        {card({{"izvestaj", "KARTICA"}}), 400, "Nepoznat robni izveštaj: KARTICA"},
        {list({{"sort", "naziv; DROP TABLE s_roba"}}), 400, "Nepoznato sortiranje: naziv; DROP TABLE s_roba"},
        {list({{"vrsta_artikla", "X"}}), 400, "Nepoznata vrsta artikla: X"},
    };
    for (const auto& r : refusals) {
        const ServerAnswer a = post(QStringLiteral("/rob/izvestaj"), r.body);
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }

    // Operator 01 is banned from warehouse 4: refused by name, left out of "all".
    const ServerAnswer banned = post(QStringLiteral("/rob/izvestaj"), card({{"magacini", QJsonArray{"1", "4"}}}), s_token01);
    EXPECT_EQ(banned.status, 403);
    EXPECT_EQ(banned.detail(), QStringLiteral("Nemate pravo na magacin 4."));
    const ServerAnswer all = post(QStringLiteral("/rob/izvestaj"), list({{"magacini", QJsonArray()}}), s_token01);
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    ASSERT_EQ(all.body["rows"].toArray().size(), 1);
    EXPECT_EQ(all.body["rows"].toArray()[0].toObject()["stanje"].toString(), "5.5");
    const ServerAnswer oldForm = post(QStringLiteral("/rob/izvestaj"), {{"report", "lager"}, {"sifoj", "4"}}, s_token01);
    EXPECT_EQ(oldForm.status, 403);
}

} // namespace
