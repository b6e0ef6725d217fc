// The documents of an inventory count against a real zuv_server: the lines written are those the
// workstation's arithmetic derives from the counted items, once, into an unofficial order; a stale
// fingerprint, a missing right and a repeat write nothing.

#include "goods/reports/engine/rob_inventory_engine.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class RobInventory : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        sql::Database db(dbPath());
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9960, 'KAL', '960', '2026-06-30', 'Popis')"));
        // The first preview lays out the count's table; it has no count yet.
        ASSERT_EQ(post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}}).status, 404);
        const QString w1 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
        db.execute(QStringLiteral("INSERT INTO popis(status, datum) VALUES('D', '2026-06-30')"));
        db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, naziv) VALUES('M', '2026-06-30', ?, 'Centralni')"), {w1});
        const char* const items[][8] = {
            {"1", "A-1", "8", "5.50", " ", "10", "5", " "},    // short by 2, counted dearer
            {"2", "A-2", "8", "100", "T", "10", "5", " "},      // counted as a total
            {"3", "A-3", "10", "5", " ", "10", "5", " "},       // as booked
            {"4", "A-4", "12.5", "5", " ", "10", "5", " "},     // a surplus
        };
        for (const auto& it : items)
            db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, rbr, sifra, naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen) "
                                      "VALUES('P', '2026-06-30', ?, ?, ?, 'Artikal', ?, ?, ?, ?, ?, ?)"),
                       {w1, it[0], it[1], it[2], it[3], it[4], it[5], it[6], it[7]});
    }

    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    static QJsonObject parameters(QJsonObject extra = {})
    {
        QJsonObject p{{"action", "documents"}, {"date", "2026-06-30"}, {"warehouse", "1"}, {"vnal", "KAL"}, {"nalog", "960"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // The written lines of the order: kind, article, quantity and price.
    static QList<QStringList> written()
    {
        sql::Database db(dbPath());
        QList<QStringList> lines;
        for (const QStringList& r : db.query(QStringLiteral("SELECT s.vrsta, s.sifra, s.kolicina, s.cena FROM rob_stavke s JOIN rob_dokumenti d "
                                                            "ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                            "WHERE TRIM(d.nalog) = '960' ORDER BY s.vrsta, s.rbr")))
            lines.append(r);
        return lines;
    }
};

TEST_F(RobInventory, TheDocumentsHoldTheLinesDerivedFromTheCountOnce)
{
    const ServerAnswer a = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray inventory = a.body["inventory"].toArray();
    ASSERT_EQ(inventory.size(), 4);
    QList<QJsonObject> items;
    for (const QJsonValue& v : inventory)
        items.append(v.toObject());
    // The page's own preview of the same items gives the count the server names.
    EXPECT_EQ(a.body["count"].toInt(), inventoryDifferences(items).size());
    EXPECT_EQ(a.body["count"].toInt(), 5);

    const QJsonObject apply{{"parameters", parameters()}, {"fingerprint", a.body["fingerprint"]}, {"confirmed", true}};
    // Operator 01 may read counts but not change them.
    const ServerAnswer refused = post(QStringLiteral("/rob/inventory/apply"), apply, s_token01);
    EXPECT_EQ(refused.status, 403) << refused.detail().toStdString();
    EXPECT_TRUE(written().isEmpty());

    const ServerAnswer first = post(QStringLiteral("/rob/inventory/apply"), apply);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["count"].toInt(), 5);
    EXPECT_EQ(written(), (QList<QStringList>{{"MAN", "A-1", "2.000", "5.50"},
                                             {"MAN", "A-2", "2.000", "12.50"},
                                             {"N", "A-1", "10.000", "5.00"},
                                             {"N", "A-2", "10.000", "75.00"},
                                             {"VIS", "A-4", "2.500", "5.00"}}));
    const ServerAnswer again = post(QStringLiteral("/rob/inventory/apply"), apply);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(again.body["documents"], first.body["documents"]);
    EXPECT_EQ(written().size(), 5);
}

TEST_F(RobInventory, AStaleCountOrABadRequestWritesNothing)
{
    const QList<QStringList> before = written();
    const ServerAnswer a = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '9' WHERE status = 'P' AND sifra = 'A-1'"));
    const ServerAnswer stale = post(QStringLiteral("/rob/inventory/apply"),
                                    {{"parameters", parameters()}, {"fingerprint", a.body["fingerprint"]}, {"confirmed", true}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    EXPECT_EQ(written(), before);

    const struct
    {
        QJsonObject parameters;
        int status;
        const char* detail;
    } refusals[] = {
        {parameters({{"action", "documents; DELETE FROM popis"}}), 400, "Nepoznata obrada popisa: documents; DELETE FROM popis"},
        {parameters({{"date", "2026-02-30"}}), 400, "Neispravan datum popisa."},
        {parameters({{"date", "2026-07-01"}}), 404, "Popis magacina 1 na dan 01.07.2026 ne postoji."},
        {parameters({{"warehouse", "99"}}), 400, "Magacin ne postoji: 99"},
        {parameters({{"nalog", "404"}}), 404, "Nalog KAL/404 ne postoji."},
    };
    for (const auto& r : refusals) {
        const ServerAnswer answer = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", r.parameters}});
        EXPECT_EQ(answer.status, r.status) << r.detail;
        EXPECT_EQ(answer.detail(), QString::fromUtf8(r.detail));
    }
    // An item whose count is no number fails the preview with the decimal's message.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '1,5' WHERE status = 'P' AND sifra = 'A-3'"));
    const ServerAnswer unreadable = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    EXPECT_EQ(unreadable.status, 400);
    EXPECT_EQ(unreadable.detail(), QStringLiteral("Neispravan decimalni broj"));
    // Operator 01 may not use warehouse 4.
    const ServerAnswer banned = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters({{"warehouse", "4"}})}}, s_token01);
    EXPECT_EQ(banned.status, 403);
}

} // namespace
