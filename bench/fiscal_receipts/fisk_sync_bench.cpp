// The workstation's copy of a firm's received fiscal receipts at 50,000 receipts: a whole server
// state read and written over the previous one in one transaction, and the newest-first list
// (in memory: the database's own disk writes are not what is measured here).
#include "erac/register/erac_row.h"
#include "fiscal/receipts/fisk_repository.h"
#include "fiscal/receipts_ui/fisk_home_page.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

// Builds one server reply of 50,000 receipts and times how it reaches an in-memory SQLite database
// and comes back out of it. The reply is read into a FiskServerState and applied to the two tables
// that Tables creates; the loading benchmarks then read those tables back, one of them going on to
// the rows the page shows. Each benchmark makes its own Tables and applies the state once before
// its loop, since a new database holds no receipts.
constexpr int kReceipts = 50'000;
const QString kFirm = QStringLiteral("00123");

QJsonObject stateReply()
{
    QJsonArray receipts;
    QJsonArray rows;
    for (int i = 0; i < kReceipts; ++i) {
        // The 97 parents repeat, but the running number ends every pfr, so no two receipts
        // collide. For i = 100 the parent is AB12CD34-EF000003, the pfr AB12CD34-EF000003-100 and
        // the date 20260317.
        const QString parent = QStringLiteral("AB12CD34-EF%1").arg(i % 97, 6, 10, QChar(u'0'));
        const QString pfr = parent + u'-' + QString::number(i);
        receipts.append(QJsonObject{{"auto", QString::number(i + 1)}, {"firm_id", kFirm}, {"pfr", pfr}, {"id", "10"}, {"pib", "100200300"},
                                    {"fpib", "108200006"}, {"fnaziv", "Agro Bačka d.o.o."}, {"tip", "PP"}, {"iznos", "1234.50"},
                                    {"datum", QStringLiteral("202603%1").arg(1 + i % 28, 2, 10, QChar(u'0'))}, {"vreme", "10:15:00"},
                                    {"raw_json", QStringLiteral("{\"pfr\":\"%1\",\"za_uplatu\":\"1234.50\"}").arg(pfr)}});
        // The second list describes the same receipt with its pfr split in two: id_parent holds
        // the part before the last dash, id the running number.
        rows.append(QJsonObject{{"eserv", "F"}, {"box", "I"}, {"id_parent", parent}, {"id", QString::number(i)}, {"pib", "108200006"},
                                {"iznos", "1234.50"}, {"dt_last", "2026-03-01 10:15:00.000"}});
    }
    return {{"complete", true}, {"fisk_rows", receipts}, {"rows", rows}, {"deleted", QJsonArray()}};
}

struct Tables
{
    zuv::sql::Database db{QStringLiteral(":memory:")};
    Tables()
    {
        QStringList fisk;
        for (const QString& c : zuv::fiskLocalColumns())
            fisk.append(c + QStringLiteral(" TEXT"));
        QStringList erac;
        for (const QString& c : zuv::eracLocalColumns())
            erac.append(c + QStringLiteral(" TEXT"));
        // The columns come from the lists the application itself gives, so the tables follow any
        // change there. The unique index allows one row per firm and pfr.
        db.execute(QStringLiteral("CREATE TABLE fisk(%1); CREATE UNIQUE INDEX ux_local_fisk_firm_pfr ON fisk(firm_id, pfr);"
                                  "CREATE TABLE erac(%2); CREATE INDEX ix_erac ON erac(eserv, box, id);")
                       .arg(fisk.join(u','), erac.join(u',')));
    }
};

void BM_SyncFromServerState(benchmark::State& state)
{
    const QJsonObject reply = stateReply();
    Tables t;
    // This untimed first pass fills the tables, so that every timed pass writes over 50,000
    // existing receipts and none measures inserting into empty tables.
    zuv::fiskApplyServerState(t.db, kFirm, zuv::FiskServerState::read(reply, kFirm));
    for (auto _ : state)
        zuv::fiskApplyServerState(t.db, kFirm, zuv::FiskServerState::read(reply, kFirm));
}
BENCHMARK(BM_SyncFromServerState)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadLocal(benchmark::State& state)
{
    Tables t;
    zuv::fiskApplyServerState(t.db, kFirm, zuv::FiskServerState::read(stateReply(), kFirm));
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::fiskLoadLocal(t.db, kFirm));
}
BENCHMARK(BM_LoadLocal)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the page does to show them: the local rows read and the table's rows made of them.
void BM_LoadLocalAndTableRows(benchmark::State& state)
{
    Tables t;
    zuv::fiskApplyServerState(t.db, kFirm, zuv::FiskServerState::read(stateReply(), kFirm));
    for (auto _ : state) {
        const QList<zuv::FiskReceipt> receipts = zuv::fiskLoadLocal(t.db, kFirm);
        benchmark::DoNotOptimize(zuv::fiskTableRows(receipts));
    }
}
BENCHMARK(BM_LoadLocalAndTableRows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
