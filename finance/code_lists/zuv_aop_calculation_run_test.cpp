// A form calculated in its three phases against the real zuv_server.

#include "finance/code_lists/zuv_aop_calculation_run.h"

#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

class AopCalculationRun : public test::DemoServerSuite
{
protected:
    // The whole of 2026, the same year as the 2026.db file the tests open directly.
    static QJsonObject parameters()
    {
        return {{"form", "BS"}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"digits", 0}, {"decimals", 0}};
    }
    // The phases and reports of one run, and its failure text.
    struct Seen
    {
        QStringList phases;
        QStringList failures;
        int updates = 0;
        QString error;
    };
    // Waits for the run to finish and turns a thrown AppError into text, so one Seen describes
    // success and failure alike; an empty error means the run got through its commit.
    static Seen run(const AppSession& session, std::shared_ptr<std::atomic<bool>> stop = {})
    {
        Seen seen;
        // The callbacks write into the local seen by reference. That holds because the wait below
        // ends before seen is returned, and the counter, raised on the worker, is read only
        // afterwards.
        ZuvAopRunReport report{[&](const QString& p) { seen.phases.append(p); },
                               [&](const QString&) { ++seen.updates; },
                               [&](const QString& e) { seen.failures.append(e); }};
        try {
            awaitTask(runZuvAopCalculation(ZuvFinancialApi(session), "BS", parameters(), report, stop));
        } catch (const AppError& e) {
            seen.error = e.message();
        }
        return seen;
    }
};

} // namespace

TEST_F(AopCalculationRun, ThreePhasesEndWithTheResultStored)
{
    const Seen seen = run(demoSession());
    EXPECT_EQ(seen.error, "");
    EXPECT_EQ(seen.phases, (QStringList{"Priprema AOP podataka", "Obračun AOP pozicija", "Čuvanje rezultata i rezervne kopije"}));
    EXPECT_GT(seen.updates, 0);
    // Looks into the firm's database file itself, so the check covers what the commit stored and
    // not just the reply.
    sql::Database db(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
    EXPECT_EQ(db.scalar("SELECT lkp_1 FROM s_aop WHERE TRIM(sifra) = 'BS0010-' AND TRIM(tip) = '*'"), "T");
}

TEST_F(AopCalculationRun, RefusalsAndFailuresOfEachPhase)
{
    // This operator still gets a snapshot, and the refusal follows from its can_edit value. That
    // is why exactly one phase is seen and the calculation is never announced.
    const Seen reader = run(demoSession({.operId = QStringLiteral("01"), .apl = QStringLiteral("Rr")}));
    EXPECT_EQ(reader.error, "Nemate pravo obračuna u ovoj bazi");
    EXPECT_EQ(reader.phases, QStringList{"Priprema AOP podataka"});

    // The flag is up before the run begins, so the snapshot is still fetched and the calculation
    // is cancelled before its first step. The cancellation arrives as a failed second phase with
    // its own cause.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    const Seen stopped = run(demoSession(), stop);
    EXPECT_EQ(stopped.error, "Obračun AOP nije završen");
    EXPECT_EQ(stopped.failures, QStringList{"Obrada je prekinuta"});

    // A definition the calculation cannot read.
    {
        // The inner block ends the Database object before the run starts.
        sql::Database db(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
        db.execute("UPDATE s_aop SET fax = ' S-20' WHERE TRIM(tip) = 'Z' AND TRIM(sifra) = 'BS0001-'");
    }
    const Seen broken = run(demoSession());
    EXPECT_EQ(broken.error, "Obračun AOP nije završen");
    EXPECT_EQ(broken.failures, QStringList{"Neispravna AOP definicija  S-20"});
    {
        // Puts a readable definition back, so that a later calculation of BS on this database does
        // not stop at the broken one.
        sql::Database db(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
        db.execute("UPDATE s_aop SET fax = '1-241' WHERE TRIM(tip) = 'Z' AND TRIM(sifra) = 'BS0001-'");
    }
    const Seen badDates = [&] {
        Seen seen;
        // The update callback is left empty, which the run allows; this run fails in its first
        // phase and does not get as far as the worker.
        ZuvAopRunReport report{[&](const QString& p) { seen.phases.append(p); }, {}, [&](const QString& e) { seen.failures.append(e); }};
        try {
            awaitTask(runZuvAopCalculation(ZuvFinancialApi(demoSession()), "BS", QJsonObject{{"datum_od", "x"}}, report));
        } catch (const AppError& e) {
            seen.error = e.message();
        }
        return seen;
    }();
    EXPECT_EQ(badDates.error, "Priprema AOP nije završena");
    // The cause is the server's own text with the rejected value in it, while the error above is
    // the general wording of the phase.
    EXPECT_EQ(badDates.failures, QStringList{"Neispravan datum perioda: x"});
}
