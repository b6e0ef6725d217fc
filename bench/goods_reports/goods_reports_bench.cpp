// The arithmetic of the stock reports at the sizes a firm meets: a 100,000-movement stock card
// decoded and balanced, 10,000 fixed assets depreciated and compared with a second result as the
// depreciation dialog does it, and 10,000 inventory items turned into difference lines.
#include "goods/reports/engine/rob_amortization_engine.h"
#include "goods/reports/engine/rob_inventory_engine.h"
#include "goods/reports/rob_inventory_report.h"
#include "goods/reports/rob_report_context.h"
#include "goods/rob_report_decode.h"
#include "goods/reports/rob_lager_lista_page.h"
#include "goods/reports/rob_report_outputs.h"
#include "bench/bench_memory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Writes a reply body with one object per movement under "rows". Amounts are text with a fixed
// fraction, and article, warehouse and date are the same in all rows, so the result is one long
// card.
QByteArray cardReply(int rows)
{
    QJsonArray list;
    for (int i = 0; i < rows; ++i) {
        // Every third row, starting with the first, is an issue and the others are receipts. Row 0
        // has izlaz "0.5" and potrazuje "0.11"; row 1 has ulaz "1.250" and duguje "1.37". The
        // opposite side is zero, so a row moves the balance one way only.
        const bool in = i % 3 != 0;
        list.append(QJsonObject{{"sifra", "1001"}, {"vrsta", in ? "PRI" : "FAK"}, {"magacin", "1"}, {"broj", QString::number(i)},
                                {"dokument", in ? "Prijemnica" : "Faktura"}, {"datum", "2026-03-01"},
                                {"ulaz", in ? QStringLiteral("%1.250").arg(i % 40) : QStringLiteral("0")},
                                {"izlaz", in ? QStringLiteral("0") : QStringLiteral("%1.5").arg(i % 30)},
                                {"duguje", in ? QStringLiteral("%1.37").arg(i % 900) : QStringLiteral("0.00")},
                                {"potrazuje", in ? QStringLiteral("0.00") : QStringLiteral("%1.11").arg(i % 700)}});
    }
    return QJsonDocument(QJsonObject{{"rows", list}}).toJson(QJsonDocument::Compact);
}

// The reply's bytes to balanced movements, as the card's call reads them (target: under 300 ms).
void StockCardDecodeAndBalance(benchmark::State& state)
{
    // The bytes are made once before the loop; writing 100,000 rows as JSON would otherwise be
    // counted as decoding.
    const QByteArray reply = cardReply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(robApplyRunningBalances(robKarticaRowsFromReply(reply).value()));
}
BENCHMARK(StockCardDecodeAndBalance)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same through the general JSON reader, which the call keeps for unusual bodies.
void StockCardDecodeGeneral(benchmark::State& state)
{
    // The same generator and size as in StockCardDecodeAndBalance, so the difference between the
    // two results is the cost of the reader.
    const QByteArray reply = cardReply(int(state.range(0)));
    for (auto _ : state) {
        QList<RobKarticaRow> rows;
        // toArray() returns the array by value and the loop keeps it alive, although the document
        // and the object it came from are temporaries.
        for (const QJsonValue& v : QJsonDocument::fromJson(reply).object()["rows"].toArray())
            rows.append(RobKarticaRow::fromJson(v.toObject()));
        benchmark::DoNotOptimize(robApplyRunningBalances(rows));
    }
}
BENCHMARK(StockCardDecodeGeneral)->Arg(100000)->Unit(benchmark::kMillisecond);

// The share of the running balances alone.
void StockCardBalances(benchmark::State& state)
{
    // Decoding is done here, outside the loop. Taking this benchmark's time from either of the two
    // above leaves the decoding share.
    QList<RobKarticaRow> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(cardReply(int(state.range(0)))).object()["rows"].toArray())
        rows.append(RobKarticaRow::fromJson(v.toObject()));
    for (auto _ : state)
        benchmark::DoNotOptimize(robApplyRunningBalances(rows));
}
BENCHMARK(StockCardBalances)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each asset is calculated twice from identical input, so the time covers two calculations and one
// comparison per asset.
void DepreciationComputedAndCompared(benchmark::State& state)
{
    QList<QJsonObject> inputs;
    // The fixed "0" before the month needs a single digit, which 1 + i % 9 guarantees. i = 0 gives
    // 2015-01-15 and i = 10 gives 2025-02-15, so all activations precede the date in the
    // parameters. Credit stays below 5,000 and debit starts at 10,000.55, so each asset has value
    // left.
    for (int i = 0; i < state.range(0); ++i)
        inputs.append(QJsonObject{{"activation", QStringLiteral("20%1-0%2-15").arg(15 + i % 11).arg(1 + i % 9)},
                                  {"quantity", "1"}, {"debit", QStringLiteral("%1.55").arg(10000 + i)},
                                  {"credit", QStringLiteral("%1.10").arg(i % 5000)}, {"residual", "100.00"},
                                  {"previous", "0"}, {"rate", QStringLiteral("%1.5").arg(5 + i % 20)}, {"sifra", QString::number(i)}});
    const QJsonObject parameters{{"date", "2026-06-30"}, {"basis", "purchase"}, {"group", "amg"}, {"daily", true},
                                 {"deduct_previous", true}, {"include_zero", false}, {"year_days", 365}};
    for (auto _ : state) {
        int agree = 0;
        for (const QJsonObject& input : inputs) {
            const auto local = robAmortizationRow(input, parameters);
            const auto server = robAmortizationRow(input, parameters);
            // Both results are tested before they are dereferenced, so an asset without a result
            // counts as no agreement.
            agree += local && server && (*local)["amount"] == (*server)["amount"] && (*local)["days"] == (*server)["days"];
        }
        // Using the count keeps the compiler from dropping the calculations and comparisons.
        benchmark::DoNotOptimize(agree);
    }
}
BENCHMARK(DepreciationComputedAndCompared)->Arg(10000)->Unit(benchmark::kMillisecond);

QList<QJsonObject> inventoryItems(int count)
{
    QList<QJsonObject> items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"rbr", i + 1}, {"sifra", QString::number(1000 + i)}, {"naziv", "Artikal"},
                                 {"kol", QStringLiteral("%1.5").arg(i % 90)}, {"cena", QStringLiteral("%1.25").arg(10 + i % 500)},
                                 {"tip_cen", i % 7 == 0 ? "T" : ""}, {"k_kol", QString::number(i % 95)},
                                 {"k_cena", QStringLiteral("%1.10").arg(10 + i % 480)}});
    return items;
}

// One iteration makes the difference lines for the whole list and then the report row of each
// item; the reported time is the sum of both.
void InventoryDifferences(benchmark::State& state)
{
    const QList<QJsonObject> items = inventoryItems(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(inventoryDifferences(items));
        for (const QJsonObject& item : items)
            benchmark::DoNotOptimize(inventoryReportRow(item));
    }
}
BENCHMARK(InventoryDifferences)->Arg(10000)->Unit(benchmark::kMillisecond);

// The full count list of those items as its PDF.
void InventoryFullListPdf(benchmark::State& state)
{
    const QList<QJsonObject> items = inventoryItems(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildInventoryPdf(QStringLiteral("Popis — Demo — 1 — 31.12.2026"), items, QStringLiteral("full")));
}
// One fixed iteration keeps the benchmark short, but the time is a single sample and not an
// average.
BENCHMARK(InventoryFullListPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Makes rows with distinct article codes in a scattered order. 7919 is prime, so (i * 7919) % rows
// visits each remainder once unless rows is a multiple of it: with 50,000 rows, i = 1 gives 107919
// and i = 7 gives 105433. The product fits a 32-bit int up to i = 271181, which limits the row
// count. Only 997 different names occur, so a sort by name meets many ties.
QByteArray listReply(int rows)
{
    QJsonArray list;
    for (int i = 0; i < rows; ++i)
        list.append(QJsonObject{{"sifra", QString::number(100000 + (i * 7919) % rows)}, {"naziv", QStringLiteral("Artikal %1 Šećer").arg((i * 31) % 997)},
                                {"jm", i % 3 ? "kom" : "kg"}, {"ulaz", QStringLiteral("%1.250").arg(i % 400)}, {"izlaz", QStringLiteral("%1.5").arg(i % 300)},
                                {"stanje", QStringLiteral("%1.750").arg(i % 100)}, {"cena", QStringLiteral("%1.99").arg(i % 5000)},
                                {"duguje", QStringLiteral("%1.37").arg(i % 90000)}, {"potrazuje", QStringLiteral("%1.11").arg(i % 70000)},
                                {"saldo", QStringLiteral("%1.26").arg(i % 20000)}, {"brojac", i % 50}});
    return QJsonDocument(QJsonObject{{"rows", list}}).toJson(QJsonDocument::Compact);
}

// Used to prepare input for the sort and output benchmarks, which call it before their loops so
// that decoding is not in their time.
QList<RobLagerRow> listRows(int rows)
{
    return RobLagerReport::fromJson(QJsonDocument::fromJson(listReply(rows)).object()).rows;
}

// The list's reply read as the list's call reads it, sorted by "Naziv", filtered and totalled
// (target: under 400 ms).
void StockListDecodeSortFilterTotal(benchmark::State& state)
{
    // Decoding belongs to the measured work here, so only the raw bytes are prepared in advance.
    const QByteArray reply = listReply(int(state.range(0)));
    for (auto _ : state) {
        const RobLagerReport report = robLagerReportFromReply(reply).value();
        const QList<RobLagerRow> sorted = robLagerSorted(report.rows, false, 1, true);
        QList<RobLagerRow> kept;
        // The generated names all contain "Šećer", which the case-insensitive search finds, so all
        // rows are kept and the totals run over the full list. The name is searched only where the
        // code has no 5.
        for (const RobLagerRow& r : sorted)
            if (r.sifra.contains(u'5') || r.naziv.contains(QStringLiteral("šećer"), Qt::CaseInsensitive) || r.jm.contains(u'g'))
                kept.append(r);
        benchmark::DoNotOptimize(robLagerTotals(kept, false, false));
    }
}
BENCHMARK(StockListDecodeSortFilterTotal)->Arg(50000)->Unit(benchmark::kMillisecond);

// A second sort of the loaded list, by another column (target: under 100 ms).
void StockListResort(benchmark::State& state)
{
    // The list is const and each sort returns a new one, so every iteration starts from the same
    // unsorted order.
    const QList<RobLagerRow> rows = listRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(robLagerSorted(rows, false, 9, false));
}
BENCHMARK(StockListResort)->Arg(50000)->Unit(benchmark::kMillisecond);

// The list's PDF (target: under 10 s) and workbook (under 3 s), with the peak memory.
void StockListPdf(benchmark::State& state)
{
    RobLagerOutput list;
    list.firm = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("101234567"), QStringLiteral("Bulevar 1"), QStringLiteral("Beograd")};
    list.context = QStringLiteral("Period: 01.01.2026 — 31.12.2026  |  Magacin: svi magacini");
    list.counter = true;
    list.rows = listRows(int(state.range(0)));
    // The reset comes after the rows are loaded, so the JSON work of listRows() does not set the
    // peak.
    bench::resetPeak();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = robLagerPdf(list).size();
    state.counters["MiB_peak"] = bench::peakMegabytes();
    // The cast comes before the division, so the fraction survives: 1,572,864 bytes give 1.5 and
    // not 1.
    state.counters["MiB_file"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(StockListPdf)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prepares the rows and resets the peak in the same order as StockListPdf, so the memory and file
// size counters of the two outputs can be compared.
void StockListXlsx(benchmark::State& state)
{
    const QList<RobLagerRow> rows = listRows(int(state.range(0)));
    bench::resetPeak();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = robLagerXlsx(false, true, QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("01.01.2026 - 31.12.2026"), rows).size();
    state.counters["MiB_peak"] = bench::peakMegabytes();
    state.counters["MiB_file"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(StockListXlsx)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
