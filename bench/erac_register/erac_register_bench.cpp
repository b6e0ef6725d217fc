// The e-invoice register's own work on large registers: reading 50,000 local rows into the list
// (merge by business identity, records with their display texts) and writing a delta of 50,000
// server rows into the local table in one transaction.
#include "erac/register/erac_row.h"

#include "platform/sql/sqlite_db.h"

#include <benchmark/benchmark.h>

#include <QJsonObject>

using namespace zuv;

namespace {

const QStringList kIndex{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};

QJsonObject serverRow(int i)
{
    return QJsonObject{{"auto", QString::number(i + 1)}, {"eserv", "M"}, {"box", i % 2 ? "I" : "O"}, {"id", QString::number(70000000 + i)},
        {"brdok", QStringLiteral("F-%1/2025").arg(i)}, {"status", "30"}, {"st_30", "20250302091500"}, {"code", "380"}, {"predmet", "IR"},
        {"pib", QString::number(100000000 + i % 300)}, {"naziv", QStringLiteral("Partner %1 d.o.o.").arg(i % 300)},
        {"datizd", "2025-03-02"}, {"iznos", "3180.00"}, {"bd_poziv", QStringLiteral("97 %1").arg(i)},
        {"dt_last", QStringLiteral("2025-03-02 09:15:%1.000").arg(i % 60, 2, 10, QChar(u'0'))}};
}

void createTable(sql::Database& db)
{
    QStringList columns;
    for (const QString& c : eracLocalColumns())
        columns.append(c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("CREATE TABLE erac(%1, PRIMARY KEY(auto))").arg(columns.join(u',')));
}

void BM_ListOfFiftyThousandLocalRows(benchmark::State& state)
{
    QList<QVariantMap> local;
    for (int i = 0; i < 50000; ++i)
        local.append(normalizeEracServerRow(serverRow(i)));
    for (auto _ : state) {
        QList<EracRow> rows;
        rows.reserve(local.size());
        for (const QVariantMap& r : uniqueEracReplicaRows(local, kIndex))
            rows.append(EracRow::fromJson(r));
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ListOfFiftyThousandLocalRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeltaOfFiftyThousandRowsInOneTransaction(benchmark::State& state)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 50000; ++i)
        rows.append(serverRow(i));
    for (auto _ : state) {
        sql::Database db(QStringLiteral(":memory:"));
        createTable(db);
        sql::Transaction tx(db);
        applyEracLocalRows(db, rows, kIndex);
        tx.commit();
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("SELECT count(*) FROM erac")));
    }
}
BENCHMARK(BM_DeltaOfFiftyThousandRowsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
