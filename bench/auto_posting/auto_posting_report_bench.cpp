// The batch report of a full batch: 200 documents in 20 orders, a tenth of them left out.

#include "auto_posting/auto_posting_report.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zuv;

// Times buildAutoPostingReport on 200 rows made before the loop. The order number runs from 7 to
// 26 and then repeats, so the first 20 rows open the orders as Nov and the later ones add to them
// as Dopuna.
void BatchReportOfTwoHundredRows(benchmark::State& state)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < 200; ++i) {
        // Rows 9, 19, 29 and so on are left out, 20 in all, and their status gives a reason
        // instead.
        const bool written = i % 10 != 9;
        rows.append({{"document", QStringLiteral("UF-2026-%1").arg(i, 4, 10, QLatin1Char('0'))},
                     {"partner", QStringLiteral("Dobavljač broj %1 d.o.o.").arg(i % 37)},
                     {"pib", QStringLiteral("1%1").arg(10000000 + i)},
                     {"destination", "Finansijsko"},
                     {"vnal", "20"},
                     {"nalog", QString::number(7 + i % 20)},
                     {"datum", "2026-08-01"},
                     {"operation", i < 20 ? "Nov" : "Dopuna"},
                     {"status", written ? QStringLiteral("Proknjiženo") : QStringLiteral("Partner ne postoji u šifarniku firme")}});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAutoPostingReport(true, QStringLiteral("Demo Trgovina d.o.o."), rows, QStringLiteral("2026")));
}
BENCHMARK(BatchReportOfTwoHundredRows)->Unit(benchmark::kMillisecond);

} // namespace
