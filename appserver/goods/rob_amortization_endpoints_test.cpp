// The depreciation of a goods order against a real zuv_server: the server's rows are those of the
// workstation's calculation, an apply writes once into an unofficial order, and a stale
// fingerprint, an officialized order or a refused parameter write nothing.

#include "goods/reports/engine/rob_amortization_engine.h"
#include "platform/sql/sqlite_db.h"
#include "testing/rob_fixed_assets.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// The tests share one server and one database, and they build on the order in which they are
// written. The first expects nothing booked yet, the second books depreciation and changes a
// price, and the third adds another article.
class RobAmortization : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal failure in the base class only returns from its own function, so without this
        // check the setup would go on with no running server.
        if (HasFatalFailure())
            return;
        // The test opens the server's database file directly, beside the running server, to lay
        // out data and later to count what was written.
        sql::Database db(dbPath());
        test::addOrderForFixedAssets(db);
        // The first preview lays out the server's own tables.
        ASSERT_EQ(post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}}).status, 200);
        // Comes after the preview above because it fills tables that the preview has laid out.
        test::addFixedAssets(db);
    }

    // The database of the demo firm for 2026, the year in which the dates of the parameters must
    // lie.
    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    // A complete set of valid parameters; members of extra replace those of the same name, so each
    // test states only what differs. The range OS-1 to OS-2 keeps other articles of the demo data
    // out of the expected amounts.
    static QJsonObject parameters(QJsonObject extra = {})
    {
        QJsonObject p{{"vnal", "KAL"},        {"nalog", "950"},         {"date", "2026-06-30"},     {"basis", "purchase"},
                      {"group", "amg"},       {"daily", false},         {"deduct_previous", true},  {"include_zero", false},
                      {"year_days", 365},     {"warehouse", ""},        {"sifra_od", "OS-1"},       {"sifra_do", "OS-2"},
                      {"activation_from", ""}, {"activation_to", ""}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // Counts in the database and not from the server's answer, so a document written by a refused
    // apply would show up here.
    static qint64 writtenDocuments()
    {
        sql::Database db(dbPath());
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vrsta = 'AMO' AND TRIM(nalog) = '950'")).toLongLong();
    }

    // Gives texts such as OS-1=1200.00 in the server's order, so one comparison checks the
    // articles, their amounts and their order.
    static QStringList amounts(const ServerAnswer& a)
    {
        QStringList list;
        for (const QJsonValue& v : a.body["rows"].toArray())
            list << v.toObject()["sifra"].toString() + u'=' + v.toObject()["amount"].toString();
        return list;
    }
};

TEST_F(RobAmortization, TheServersRowsAreTheWorkstationsCalculation)
{
    const ServerAnswer a = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // OS-1 counted from the year's start: 12,000 x 20 % x 6/12; OS-2 from March, its residual value
    // off the purchase value: 2,000 x 20 % x 3/12.
    EXPECT_EQ(amounts(a), (QStringList{"OS-1=1200.00", "OS-2=100.00"}));
    const QJsonArray inputs = a.body["inputs"].toArray();
    const QJsonArray rows = a.body["rows"].toArray();
    // Holds because neither asset is left out by the calculation here; the loop below pairs inputs
    // and rows by index.
    ASSERT_EQ(inputs.size(), rows.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // Runs the workstation's function on the inputs and parameters the server returned, so the
        // whole row is compared and not just its amount.
        const auto local = robAmortizationRow(inputs[i].toObject(), a.body["parameters"].toObject());
        ASSERT_TRUE(local);
        EXPECT_EQ(*local, rows[i].toObject());
    }
    // OS-1 has an activation date of its own, while OS-2 is counted from its acquisition date.
    EXPECT_EQ(inputs[0].toObject()["explicit_activation"], true);
    EXPECT_EQ(inputs[1].toObject()["explicit_activation"], false);

    // Daily from 2019: the 181 days of the first half.
    const ServerAnswer daily = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters({{"daily", true}})}});
    // 31 + 28 + 31 + 30 + 31 + 30 days from January to June. The activation in 2019 does not add
    // days of earlier years.
    EXPECT_EQ(daily.body["rows"].toArray()[0].toObject()["days"].toInt(), 181);
    // Operator 01 is banned from warehouse 4: the asset there is not his.
    const ServerAnswer other = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}}, s_token01);
    ASSERT_EQ(other.status, 200) << other.detail().toStdString();
    // The banned warehouse is left out quietly: the answer is still 200, with one row fewer.
    EXPECT_EQ(amounts(other), QStringList{"OS-1=1200.00"});
}

TEST_F(RobAmortization, AnApplyWritesOnceAndOnlyWhatWasPreviewed)
{
    const ServerAnswer a = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QString fingerprint = a.body["fingerprint"].toString();
    // The parameters are those the preview returned, already normalized, which the apply must turn
    // into the same fingerprint again.
    const QJsonObject applied{{"parameters", a.body["parameters"]}, {"fingerprint", fingerprint}, {"confirmed", true}};

    // Everything is right except that "confirmed" is missing, which alone is enough for a refusal.
    EXPECT_EQ(post(QStringLiteral("/rob/amortization/apply"), {{"parameters", a.body["parameters"]}, {"fingerprint", fingerprint}}).status, 400);
    QJsonObject other = applied;
    // The old fingerprint with another basis: the server computes its own from the parameters sent
    // and finds the two different.
    other.insert("parameters", parameters({{"basis", "current"}}));
    const ServerAnswer changed = post(QStringLiteral("/rob/amortization/apply"), other);
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.detail(), QStringLiteral("Podaci ili parametri su promenjeni posle pregleda. Pripremite pregled ponovo."));
    // Checked after both refusals, so neither of them may have written anything.
    EXPECT_EQ(writtenDocuments(), 0);

    const ServerAnswer first = post(QStringLiteral("/rob/amortization/apply"), applied);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["written"].toInt(), 2);
    // Two assets and also two documents, because the assets are held in different warehouses.
    EXPECT_EQ(writtenDocuments(), 2);
    // A repeat (a lost answer sent again) answers the first result and writes nothing more.
    const ServerAnswer again = post(QStringLiteral("/rob/amortization/apply"), applied);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    // The same document numbers show that the answer is the stored one and not the result of a
    // second booking.
    EXPECT_EQ(again.body["documents"], first.body["documents"]);
    EXPECT_EQ(writtenDocuments(), 2);
    // What is booked is deducted next time: nothing more for the same half year.
    EXPECT_TRUE(amounts(post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}})).isEmpty());
    // OS-1 for the whole year is 12,000 x 20 % = 2,400, less the 1,200 booked. OS-2 is 2,000 x 20
    // % x 9/12 = 300, less the 100 booked.
    EXPECT_EQ(amounts(post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters({{"date", "2026-12-31"}})}})),
              (QStringList{"OS-1=1200.00", "OS-2=200.00"}));

    // A movement after the preview makes it stale.
    const ServerAnswer later = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters({{"date", "2026-12-31"}})}});
    {
        sql::Database db(dbPath());
        // Changes only the price of a receipt outside the order's depreciation documents. The
        // purchase value among the inputs changes with it, and that is what makes the fingerprint
        // differ.
        db.execute(QStringLiteral("UPDATE rob_stavke SET cena = '13000.00' WHERE vrsta = 'PRI' AND broj = '951'"));
    }
    const ServerAnswer stale = post(QStringLiteral("/rob/amortization/apply"), {{"parameters", later.body["parameters"]},
                                                                               {"fingerprint", later.body["fingerprint"]},
                                                                               {"confirmed", true}});
    EXPECT_EQ(stale.status, 409);
    // Still the two documents of the first apply.
    EXPECT_EQ(writtenDocuments(), 2);
}

TEST_F(RobAmortization, RefusedParametersAndOrders)
{
    // Each entry changes one thing in the valid parameters, except the last, which moves both ends
    // of the range to OS-3. Only the preview is called, since the apply goes through the same
    // checks.
    const struct
    {
        QJsonObject parameters;
        int status;
        const char* detail;
    } refusals[] = {
        {parameters({{"date", "2025-06-30"}}), 400, "Neispravan datum obračuna."},
        {parameters({{"basis", "x"}}), 400, "Nepoznata osnovica: x"},
        {parameters({{"group", "amg' OR 1=1"}}), 400, "Nepoznate stope: amg' OR 1=1"},
        {parameters({{"year_days", 300}}), 400, "Dana u godini: 365 ili 366."},
        {parameters({{"activation_from", "32.01.2026"}}), 400, "Neispravan period aktiviranja."},
        {parameters({{"warehouse", "99"}}), 400, "Izaberite postojeću šifru."},
        {parameters({{"nalog", "404"}}), 404, "Nalog KAL/404 ne postoji."},
        {parameters({{"sifra_od", "OS-3"}, {"sifra_do", "OS-3"}}), 400, "Negativna rezidualna vrednost ili stopa."},
    };
    {
        // OS-3 needs an article and also a stock item, because an article that is not held in a
        // warehouse does not reach the calculation and could not cause its error. The default
        // range ends at OS-2, so the other cases do not see it.
        sql::Database db(dbPath());
        db.execute(QStringLiteral("INSERT OR IGNORE INTO s_roba(auto, sifra, naziv, jm, amg, datum, datum2, os_rezi) "
                                  "VALUES(9903, 'OS-3', 'Server', 'kom', '3', '2020-01-01', '', '0')"));
        // The document belongs to order ZZ/9, so order KAL/950 is not touched. Taking the code
        // from s_mag stores the warehouse in exactly the spelling the table uses.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) "
                                  "SELECT 'PRI', sifra, '953', 'ZZ', '9', '2026-01-05' FROM s_mag WHERE TRIM(sifra) = '1'"));
        db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                  "SELECT 'PRI', sifra, '953', 1, 'OS-3', 'OS', 'kom', '1', '500' FROM s_mag WHERE TRIM(sifra) = '1'"));
    }
    for (const auto& r : refusals) {
        const ServerAnswer a = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", r.parameters}});
        // The expected text is printed with a failure, as it is the only thing that tells which
        // entry of the table failed.
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
    // The status * marks the order as officialized. The database object is a temporary, so its
    // connection is gone before the server is asked.
    sql::Database(dbPath()).execute(QStringLiteral("INSERT OR REPLACE INTO rob_nalog_stat(vnal, nalog, status) VALUES('KAL', '950', '*')"));
    const ServerAnswer official = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters()}});
    EXPECT_EQ(official.status, 409);
    EXPECT_EQ(official.detail(), QStringLiteral("Nalog KAL/950 je ozvaničen i ne može se menjati."));
    // Opens the order again, since the database is shared by the whole suite and every later
    // preview of this order would be refused.
    sql::Database(dbPath()).execute(QStringLiteral("DELETE FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '950'"));
}

} // namespace
