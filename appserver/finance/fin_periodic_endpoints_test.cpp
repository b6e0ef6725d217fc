// Periodic processing against the running server: class 5 closed from a preview into an empty
// order, a preview gone stale refused, a second apply refused, balancing confined to classes 0-4.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Drives a running server over HTTP and opens its year database directly to see what the calls
// really wrote. The suite setup adds the chart accounts that closing needs, and each test creates
// its own orders, so the tests do not share order numbers. The helpers build the closing
// parameters and send a preview's answer back as a client would. Expectations rest on zero
// balances, line counts and messages, not on particular amounts in the demo ledger.
class FinancePeriodic : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal failure in the base setup only returns from that function, so it has to be
        // checked here before the server's data directory is used.
        if (HasFatalFailure())
            return;
        sql::Database db = yearDb();
        // Closing refuses accounts that the chart does not have. 5990 sorts after 5400, which
        // keeps it outside the closed range.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax) VALUES('5', 'Rashodi', '3'), "
                                  "('5990', 'Prenos rashoda', '3')"));
    }
    static sql::Database yearDb()
    {
        // Each call opens its own connection to the 2026 file, so the orders and dates posted by
        // these tests have to lie in that year.
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    static void newOrder(const QString& nalog)
    {
        // ASSERT_EQ leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well.
        ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", nalog}, {"datum", "31.12.2026"}}).status,
                  200);
    }
    static QJsonObject closing(const QString& nalog)
    {
        // With order_date true the server takes the order's own date and ignores the one given
        // here; newOrder sets the same day.
        return {{"mode", "closing"}, {"account_from", "5"},   {"account_to", "5400"}, {"transfer_account", "5990"},
                {"reference", "ZK-5"}, {"description", "Zatvaranje klase 5"}, {"vnal", "20"}, {"nalog", nalog},
                {"date", "2026-12-31"}, {"order_date", true}};
    }
    static ServerAnswer apply(const QJsonObject& previewed)
    {
        // Sends the parameters as the server normalised them, together with their fingerprint, not
        // the ones the test first built.
        return post(QStringLiteral("/fin/periodic/apply"), {{"parameters", previewed["parameters"]}, {"fingerprint", previewed["fingerprint"]},
                                                          {"confirmed", true}});
    }
    // The balance of an account in the year, debit minus credit, to the cent.
    static QString balance(const QString& konto)
    {
        // SQLite prints a NULL sum as 0.00, so an account without any lines also reads as zero.
        return yearDb().scalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL) - CAST(pot AS REAL))) FROM fin_glk WHERE TRIM(konto) = ?"),
                               {konto});
    }
};

TEST_F(FinancePeriodic, ClassFiveIsClosedOnceFromAFreshPreview)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("840")));
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("841")));
    // Used only in the failure message below, to show where the balance started.
    const QString before = balance(QStringLiteral("5400"));
    const ServerAnswer first = post(QStringLiteral("/fin/periodic/preview"), {{"parameters", closing(QStringLiteral("840"))}});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // With no groups the later checks on closed accounts would prove nothing.
    ASSERT_FALSE(first.body["groups"].toArray().isEmpty());
    EXPECT_EQ(first.body["parameters"].toObject()["date"].toString(), QStringLiteral("2026-12-31"));
    EXPECT_EQ(first.body["warnings"].toArray()[0].toString(), QStringLiteral("Zatvaraju se konta klase 5 od 5 do 5400, prenos na konto 5990."));

    // Another item on the range after the preview: its fingerprint no longer matches.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavka/save"),
                   {{"vnal", "20"}, {"nalog", "841"}, {"mode", "append"},
                    {"revision", get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "841"}}).body["revision"]},
                    {"values", QJsonObject{{"KONTO", "5"}, {"DUG", "0.50"}}}})
                  .status,
              200);
    // The extra 0.50 went to account 5, inside the range, but into order 841. Order 840 is still
    // empty, so this refusal can only come from the fingerprint.
    const ServerAnswer stale = apply(first.body);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Podaci ili parametri su promenjeni posle pregleda. Pripremite pregled ponovo."));
    // This fingerprint is stale too, yet the answer is about the confirmation, because that is
    // checked before the sums are computed.
    const ServerAnswer unconfirmed = post(QStringLiteral("/fin/periodic/apply"), {{"parameters", first.body["parameters"]}, {"fingerprint", first.body["fingerprint"]}});
    EXPECT_EQ(unconfirmed.detail(), QStringLiteral("Upis u nalog nije potvrđen."));
    // Neither refused call may have left a line behind.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '840'")).toInt(), 0);

    const ServerAnswer fresh = post(QStringLiteral("/fin/periodic/preview"), {{"parameters", closing(QStringLiteral("840"))}});
    ASSERT_EQ(fresh.status, 200) << fresh.detail().toStdString();
    const ServerAnswer done = apply(fresh.body);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // One reversing line for each group, plus the single line that carries the sum to 5990.
    EXPECT_EQ(done.body["written"].toInt(), fresh.body["groups"].toArray().size() + 1);
    // Every closed account is at zero and the order balances; its lines are the periodic posting's.
    EXPECT_EQ(balance(QStringLiteral("5400")), QStringLiteral("0.00")) << "was " << before.toStdString();
    EXPECT_EQ(balance(QStringLiteral("5")), QStringLiteral("0.00"));
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL) - CAST(pot AS REAL))) FROM fin_glk "
                                             "WHERE vnal = '20' AND nalog = '840'")),
              QStringLiteral("0.00"));
    // The posting's key starts with "periodic:" and is found in priprema, so each written line can
    // be traced to its run.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '840' AND priprema LIKE 'periodic:%'")).toInt(),
              done.body["written"].toInt());
    // The fingerprint still matches here; it is the lines now in order 840 that cause the refusal.
    EXPECT_EQ(apply(fresh.body).status, 409);
}

TEST_F(FinancePeriodic, BalancingTakesClassesZeroToFourAndRefusesAnOfficialOrder)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("850")));
    // With order_date false the date given is the one used, so it has to be present and within the
    // business year.
    QJsonObject parameters{{"mode", "balancing"}, {"vnal", "20"}, {"nalog", "850"}, {"date", "2026-12-31"}, {"order_date", false}};
    const ServerAnswer p = post(QStringLiteral("/fin/periodic/preview"), {{"parameters", parameters}});
    ASSERT_EQ(p.status, 200) << p.detail().toStdString();
    EXPECT_EQ(p.body["warnings"].toArray()[0].toString(), QStringLiteral("Bilansiranje obuhvata konta klasa 0 do 4."));
    ASSERT_FALSE(p.body["groups"].toArray().isEmpty());
    // Comparing the first character is enough, since the class is the account's first digit.
    for (const QJsonValue& g : p.body["groups"].toArray())
        EXPECT_LE(g.toObject()["konto"].toString().at(0), u'4') << g.toObject()["konto"].toString().toStdString();
    // Relies on the demo data holding order 20/2 as an official one.
    parameters.insert(QStringLiteral("nalog"), QStringLiteral("2"));
    const ServerAnswer official = post(QStringLiteral("/fin/periodic/preview"), {{"parameters", parameters}});
    EXPECT_EQ(official.status, 409);
    EXPECT_EQ(official.detail(), QStringLiteral("Ozvaničen nalog se ne može obrađivati."));
    // Without order_date the order's own date is used and passes, so the first thing refused is
    // the missing account_from, which reads as empty.
    const ServerAnswer noAccount = post(QStringLiteral("/fin/periodic/preview"),
                                        {{"parameters", QJsonObject{{"mode", "closing"}, {"vnal", "20"}, {"nalog", "850"}}}});
    EXPECT_EQ(noAccount.detail(), QStringLiteral("Izaberite postojeći konto."));
}

} // namespace
