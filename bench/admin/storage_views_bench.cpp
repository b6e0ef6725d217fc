// "Zauzeće prostora svih firmi" for 300 firms: its PDF and its workbook (limit 2 s each), and a
// keystroke's filter of a storage folder of 10,000 entries (limit 10 ms).

#include "admin/databases/storage_usage_dialog.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Builds the same 300 records on each call: 294 with figures and 6 with an error, so that both
// kinds of row are laid out.
QList<QJsonObject> firms()
{
    QList<QJsonObject> list;
    for (int i = 0; i < 300; ++i) {
        // True for i = 7, 57, 107, 157, 207 and 257. Such a record has only a label and an error,
        // with none of the byte counts.
        if (i % 50 == 7) {
            list.append(QJsonObject{{"firm_label", QStringLiteral("%1 - Firma %2").arg(10000 + i).arg(i)},
                                    {"error", "/storage/usage HTTP 403: Nemate pristup firmi."}});
            continue;
        }
        // The figures are synthetic: used_bytes is not the sum of the sections. Free space stays
        // positive, down to 52428800 - 1196000 = 51232800 for i = 299, and every third firm is
        // unlimited though it still carries a limit.
        list.append(QJsonObject{{"firm_label", QStringLiteral("%1 - Firma %2 d.o.o.").arg(10000 + i).arg(i)},
                                {"storage_type", "LOCAL"},
                                {"erac_bytes", 1000.0 * i * 37},
                                {"zeva_bytes", 500.0 * i},
                                {"documents_bytes", 2048.0 * i},
                                {"fisk_bytes", 100.0 * i},
                                {"mysql_bytes", 1048576.0 * (i % 9 + 1)},
                                {"used_bytes", 4000.0 * i},
                                {"unlimited", i % 3 == 0},
                                {"limit_bytes", 52428800},
                                {"free_bytes", 52428800 - 4000.0 * i}});
    }
    return list;
}

void BM_AllFirmsPdfOf300Firms(benchmark::State& state)
{
    // Built before the loop, so that only the making of the PDF is timed.
    const QList<QJsonObject> records = firms();
    for (auto _ : state)
        benchmark::DoNotOptimize(admin::buildStorageAllFirmsPdf(records, QStringLiteral("29.12.2026 08:00")));
    state.SetLabel("300 firms; limit 2 s");
}
BENCHMARK(BM_AllFirmsPdfOf300Firms)->Unit(benchmark::kMillisecond);

void BM_AllFirmsXlsxOf300Firms(benchmark::State& state)
{
    const QList<QJsonObject> records = firms();
    for (auto _ : state)
        benchmark::DoNotOptimize(admin::buildStorageAllFirmsXlsx(records, QStringLiteral("29.12.2026 08:00")));
    state.SetLabel("300 firms; limit 2 s");
}
BENCHMARK(BM_AllFirmsXlsxOf300Firms)->Unit(benchmark::kMillisecond);

void BM_FolderOf10000EntriesFilteredByAKeystroke(benchmark::State& state)
{
    // The folder listing is prepared once; the loop times the filter alone.
    QJsonArray rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(QJsonObject{{"name", QStringLiteral("faktura-%1-2026.xml").arg(i)}, {"is_dir", false}, {"size_bytes", 2048}});
    int round = 0;
    // The typed text changes each time, from faktura-1 to faktura-9 and then faktura-0. The first
    // begins 1,111 of the names, the last only one.
    for (auto _ : state)
        benchmark::DoNotOptimize(admin::storageVisibleRows(rows, QStringLiteral("faktura-%1").arg(++round % 10)));
    state.SetLabel("10,000 entries; limit 10 ms");
}
BENCHMARK(BM_FolderOf10000EntriesFilteredByAKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
