// Browse exports of large lists (50,000 rows to XLSX and to PDF) and dictionary reports of
// 100,000 rows by 10 columns, cut into parts of 500 rows as the code-list page does.

#include "bench/export/export_bench_support.h"

#include "app/export/zuv_browse_export.h"
#include "app/export/zuv_export_font.h"
#include "code_lists/common/zuv_dictionary_report.h"

#include <benchmark/benchmark.h>

namespace zuv {
namespace {

// Each row depends only on its index and the column count, so repeated runs export identical data.
// With 50,000 rows of 6 columns the codes run from 100000 to 149999, and the columns after code
// and name hold text, number, date, text.
QList<QStringList> rowsOf(qsizetype count, int columns)
{
    QList<QStringList> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        rows.append(bench::benchRow(i, columns));
    return rows;
}

// Must get the same column count as rowsOf, so that each cell has a header.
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
    // Reset after the input is built: building it does not count, but the rows still held in
    // memory remain part of the peak.
    bench::resetPeakMemory();
    for (auto _ : state)
        bytes = buildZuvBrowseXlsx(headers, rows).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    // The size is that of the last iteration's file; the cast comes before the division, so
    // fractions of a MiB survive.
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_BrowseXlsx)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_BrowsePdf(benchmark::State& state)
{
    const qsizetype count = state.range(0);
    const QList<QStringList> rows = rowsOf(count, 6);
    const QStringList headers = headersOf(6);
    // The result is dropped; calling it here keeps any first-call work out of the timed loop.
    zuvExportFace();
    qint64 bytes = 0;
    bench::resetPeakMemory();
    // The ZuvExportListRows wrapper is built anew in each iteration, so its cost is timed too.
    for (auto _ : state)
        bytes = buildZuvBrowsePdf(QStringLiteral("Artikli"), headers, ZuvExportListRows(rows)).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_BrowsePdf)->Arg(50000)->Unit(benchmark::kMillisecond);

// One group with one section holds all rows: 100,000 rows at 500 per part make 200 parts.
QList<DictionaryReportGroup> dictionaryReport(qsizetype count, int columns)
{
    DictionaryReportSection section;
    section.partSize = 500;
    section.headers = headersOf(columns);
    section.rows = rowsOf(count, columns);
    return {{QStringLiteral("Artikli"), {section}}};
}

void BM_DictionaryReportPdf(benchmark::State& state)
{
    const QList<DictionaryReportGroup> groups = dictionaryReport(state.range(0), 10);
    const ZuvPdfFace face = zuvExportFace();
    qint64 bytes = 0;
    bench::resetPeakMemory();
    for (auto _ : state)
        bytes = buildDictionaryReportPdf(QStringLiteral("Artikli — Demo / 2026"), groups, face).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
// Iterations(1) fixes a single build, so the reported time is one sample, not an average.
BENCHMARK(BM_DictionaryReportPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DictionaryReportXlsx(benchmark::State& state)
{
    const QList<DictionaryReportGroup> groups = dictionaryReport(state.range(0), 10);
    qint64 bytes = 0;
    bench::resetPeakMemory();
    for (auto _ : state)
        bytes = buildDictionaryReportXlsx(groups).size();
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
// Without a fixed count the library may call the function again with more iterations, rebuilding
// the report and resetting the peak each time.
BENCHMARK(BM_DictionaryReportXlsx)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zuv
