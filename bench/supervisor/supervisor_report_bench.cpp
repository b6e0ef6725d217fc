// "Firme i operateri" of 500 firms with 20 operators linked to each, in the detailed view (every
// firm a framed block with its operators' table), written twice for "Strana N / M".

#include "admin/console/supervisor_report.h"
#include "bench/bench_memory.h"

#include <benchmark/benchmark.h>

namespace zuv {
namespace {

// Builds a report's data in memory, then times the making of its detailed PDF and records the peak
// memory and the file's size. Operators, firms and links are joined by id alone, so both loops
// over operators must format oper_id alike. With 500 firms and 20 operators this gives 10,000
// links.
admin::SupervisorReportData reportData(int firms, int operators)
{
    admin::SupervisorReportData d;
    d.userId = QStringLiteral("10001");
    d.userRow = {{"user_id", "10001"}, {"naziv", "Korisnik d.o.o."}, {"pib", "101234569"}};
    d.allowedApl = QStringLiteral("RFKZrfeox");
    // Padded to two digits: 0 becomes "00" and 7 becomes "07", as in the links below.
    for (int o = 0; o < operators; ++o)
        d.operators.append({QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0')), QStringLiteral("Operater %1").arg(o),
                            QStringLiteral("op%1@example.invalid").arg(o)});
    for (int f = 0; f < firms; ++f) {
        const QString id = QStringLiteral("%1").arg(10000 + f);
        d.firms.append({{"firm_id", id}, {"naziv", QStringLiteral("Firma broj %1 d.o.o.").arg(f)}, {"adresa", "Bulevar 12"},
                        {"mesto", "Novi Sad"}, {"pib", "101234569"}, {"vlasnik_id", f % 10 ? "10001" : "20002"}});
        for (int o = 0; o < operators; ++o)
            d.links.append({{"firm_id", id}, {"oper_id", QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0'))}, {"apl", "RFr"},
                            {"readonly", o % 3 == 0}});
    }
    return d;
}

void BM_SupervisorReportDetailed(benchmark::State& state)
{
    const admin::SupervisorReportData data = reportData(int(state.range(0)), int(state.range(1)));
    qint64 bytes = 0;
    // Restarted only after the data is made, so the peak belongs to the build, with the data
    // already held.
    bench::resetPeak();
    for (auto _ : state)
        bytes = admin::buildSupervisorReportPdf(data, admin::SupervisorReportMode::Detailed).size();
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
// The arguments are firms, then operators, as range(0) and range(1) read them.
BENCHMARK(BM_SupervisorReportDetailed)->Args({500, 20})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace zuv
