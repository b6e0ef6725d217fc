// The commercial analysis against a real zuv_server: a sale's amount, rebate and margin per
// article and per month, purchases, a partner recapitulation, and the refusals of codes.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class RobCommercial : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv, privileg) VALUES('  88', 'Probna veleprodaja', '')"));
        s_partner = db.scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1"));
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
        sql::Transaction tx(db);
        db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES"
                                  "('VIS', 'Višak po popisu', '', 'D', 'U'), ('MAN', 'Manjak po popisu', '', 'D', 'I')"));
        db.execute(QStringLiteral("DELETE FROM rob_vrste_dok WHERE vrsta = 'XYZ'"));
        for (const auto& d : docs) {
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,'  88',?,'ZZ','9',?,?,'')"),
                       {d.vrsta, d.broj, s_partner, d.datum});
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat) "
                                      "VALUES(?,'  88',?,1,'KOM-1','Probni artikal','kom',?,?,?)"),
                       {d.vrsta, d.broj, d.kolicina, d.cena, d.rabat});
        }
        tx.commit();
    }

    static QJsonObject body(QJsonObject extra = {})
    {
        QJsonObject b{{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"sifra_od", ""}, {"sifra_do", ""},
                      {"direction", "I"},         {"magacini", QJsonArray{"88"}}, {"sort", "S"}, {"article_mode", ""},
                      {"monthly", true},          {"recap", false},              {"metric", "izn"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }

    static inline QString s_partner;
};

TEST_F(RobCommercial, SalesCarryAmountRebateAndMarginPerMonth)
{
    const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), body());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray rows = a.body["rows"].toArray();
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
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[1].toObject()["amount"].toString(), "400.00");
    EXPECT_EQ(months[1].toObject()["ruc"].toString(), "160.00");
    EXPECT_EQ(months[1].toObject()["rebate"].toString(), "40.00");

    // Purchases have no margin; a recapitulation goes by partner.
    const QJsonObject bought = post(QStringLiteral("/rob/komercijalni"), body({{"direction", "U"}})).body["rows"].toArray()[0].toObject();
    EXPECT_EQ(bought["iznos"].toString(), "600.00");
    EXPECT_EQ(bought["ruc"].toString(), "0.00");
    const QJsonArray byPartner = post(QStringLiteral("/rob/komercijalni"), body({{"recap", true}})).body["rows"].toArray();
    ASSERT_EQ(byPartner.size(), 1);
    EXPECT_EQ(byPartner[0].toObject()["sifra"].toString(), s_partner.trimmed());
}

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
        const ServerAnswer a = post(QStringLiteral("/rob/komercijalni"), r.body, s_token01);
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
}

} // namespace
