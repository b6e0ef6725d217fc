// The console over a large user: 2,000 operators, 500 firms and 10,000 operator-firm links read
// from the real zuv_server and both grids filled; then one keystroke in the operator search.

#include "admin/console/supervisor_apps_dialog.h"
#include "app/server/server_test_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Writes a large user's rows into a demo database, starts a server on that folder and logs in,
// then times the console's loading from it. The rows are committed before the server process is
// started. The benchmark takes the fixture before its rounds, so none of this is timed, and hands
// its url and token to the console. Each round opens a console, waits until it has loaded, types
// one key and closes it again.
struct LargeUser
{
    // Declared before the server, so it is destroyed after it and the folder outlives the object
    // that runs on it.
    QTemporaryDir dir;
    std::unique_ptr<test::ZuvServerProcess> server;
    QString token;

    LargeUser()
    {
        QString error;
        test::ZuvServerProcess::initDemo(dir.path(), 0, &error);
        {
            sql::Database c(dir.filePath(QStringLiteral("central.db")));
            // One transaction around all 12,500 inserts: SQLite commits once, not after each row.
            sql::Transaction tx(c);
            const QString user = test::ZuvServerProcess::demoUserId();
            for (int o = 100; o < 2100; ++o)
                c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl) VALUES(?,?,?,?,?,?)"),
                          {user, QString::number(o), QStringLiteral("op%1").arg(o), QStringLiteral("Operater %1").arg(o),
                           QStringLiteral("op%1@example.invalid").arg(o), QStringLiteral("RFr")});
            for (int f = 0; f < 500; ++f) {
                const QString firm = QString::number(50000 + f);
                c.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib) VALUES(?,?,?)"),
                          {firm, QStringLiteral("Firma %1 d.o.o.").arg(f), QStringLiteral("101234569")});
                c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl) VALUES(?,?,?,?)"),
                          {user, QStringLiteral("00"), firm, QStringLiteral("RFr")});
                // Takes 19 operators in a row and wraps after 2,000, so no firm gets the same one
                // twice: firm 105 starts at 1995, links operators 2095 to 2099 and goes on from
                // 100. With the link of 00 above, that makes 20 for each firm.
                for (int k = 0; k < 19; ++k)
                    c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl) VALUES(?,?,?,?)"),
                              {user, QString::number(100 + (f * 19 + k) % 2000), firm, QStringLiteral("R")});
            }
            tx.commit();
        }
        test::ZuvServerProcess::Options options;
        options.dataDir = dir.path();
        server = std::make_unique<test::ZuvServerProcess>(options);
        token = server::test::login(*server);
    }
};

void BM_ConsoleLoadsALargeUser(benchmark::State& state)
{
    LargeUser& user = bench::benchFixture<LargeUser>();
    QWidget window;
    window.resize(1600, 1000);
    window.show();
    double searchMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto running = admin::showSupervisorAppsDialog(&window, user.server->url(), user.token, test::ZuvServerProcess::demoUserId(), {});
        admin::SupervisorAppsDialog* console = nullptr;
        // The condition also sets console, which is therefore neither null nor still loading once
        // the wait succeeds.
        if (!QTest::qWaitFor([&] { return (console = window.findChild<admin::SupervisorAppsDialog*>()) && !console->loading(); }, 60000)) {
            state.SkipWithError("the console did not load");
            return;
        }
        // Manual time in seconds, taken before the search and the closing, so neither counts
        // towards the load.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["operators"] = double(console->operators().size());
        state.counters["firms"] = double(console->firms().size());
        state.counters["links"] = double(console->links().size());
        auto* search = console->findChild<QLineEdit*>(QStringLiteral("operator-search"));
        QElapsedTimer typing;
        typing.start();
        QTest::keyClicks(search, QStringLiteral("7"));
        searchMs = double(typing.nsecsElapsed()) / 1e6;
        state.counters["search_ms"] = searchMs;
        state.counters["shown"] = double(console->operatorsGrid()->rowCount() - 1);
        state.counters["visible"] = double(console->visibleOperators().size());
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&window))
            s->finish();
        // The next round finds only its own console.
        (void)QTest::qWaitFor([&] { return window.findChild<admin::SupervisorAppsDialog*>() == nullptr; }, 2000);
        // Does nothing if the console is already gone. One left behind could be found by the next
        // round with its loading long finished, and that round would measure almost nothing.
        delete window.findChild<admin::SupervisorAppsDialog*>();
    }
}
BENCHMARK(BM_ConsoleLoadsALargeUser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
