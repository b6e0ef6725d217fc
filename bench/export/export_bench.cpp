// Browse exports of large lists: 50,000 rows to XLSX and to PDF.

#include "bench/export/export_bench_support.h"

#include "app/export/zuv_browse_export.h"
#include "app/export/zuv_export_font.h"

#include <benchmark/benchmark.h>

namespace zuv {
namespace {

QList<QStringList> rowsOf(qsizetype count, int columns)
{
    QList<QStringList> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        rows.append(bench::benchRow(i, columns));
    return rows;
}

QStringList headersOf(int columns)
{
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers.append(QStringLiteral("Kolona %1").arg(c));
    return headers;
}

void BM_BrowseXlsx(benchmark::State& state)
{
    const qsizetype count = state.range(0);
    const QList<QStringList> rows = rowsOf(count, 6);
    const QStringList headers = headersOf(6);
    qint64 bytes = 0;
    bench::resetPeakMemory();
    for (auto _ : state)
        bytes = buildZuvBrowseXlsx(headers, rows).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_BrowseXlsx)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_BrowsePdf(benchmark::State& state)
{
    const qsizetype count = state.range(0);
    const QList<QStringList> rows = rowsOf(count, 6);
    const QStringList headers = headersOf(6);
    zuvExportFace();
    qint64 bytes = 0;
    bench::resetPeakMemory();
    for (auto _ : state)
        bytes = buildZuvBrowsePdf(QStringLiteral("Artikli"), headers, ZuvExportListRows(rows)).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_BrowsePdf)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zuv
