// The arithmetic of the stock reports at the sizes a firm meets: a 100,000-movement stock card
// decoded and balanced, 10,000 fixed assets depreciated and compared with a second result as the
// depreciation dialog does it, and 10,000 inventory items turned into difference lines.
#include "goods/reports/engine/rob_amortization_engine.h"
#include "goods/reports/engine/rob_inventory_engine.h"
#include "goods/reports/rob_report_context.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

QByteArray cardReply(int rows)
{
    QJsonArray list;
    for (int i = 0; i < rows; ++i) {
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

void StockCardDecodeAndBalance(benchmark::State& state)
{
    const QByteArray reply = cardReply(int(state.range(0)));
    for (auto _ : state) {
        QList<RobKarticaRow> rows;
        for (const QJsonValue& v : QJsonDocument::fromJson(reply).object()["rows"].toArray())
            rows.append(RobKarticaRow::fromJson(v.toObject()));
        benchmark::DoNotOptimize(robApplyRunningBalances(rows));
    }
}
BENCHMARK(StockCardDecodeAndBalance)->Arg(100000)->Unit(benchmark::kMillisecond);

// The share of the running balances alone.
void StockCardBalances(benchmark::State& state)
{
    QList<RobKarticaRow> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(cardReply(int(state.range(0)))).object()["rows"].toArray())
        rows.append(RobKarticaRow::fromJson(v.toObject()));
    for (auto _ : state)
        benchmark::DoNotOptimize(robApplyRunningBalances(rows));
}
BENCHMARK(StockCardBalances)->Arg(100000)->Unit(benchmark::kMillisecond);

void DepreciationComputedAndCompared(benchmark::State& state)
{
    QList<QJsonObject> inputs;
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
            agree += local && server && (*local)["amount"] == (*server)["amount"] && (*local)["days"] == (*server)["days"];
        }
        benchmark::DoNotOptimize(agree);
    }
}
BENCHMARK(DepreciationComputedAndCompared)->Arg(10000)->Unit(benchmark::kMillisecond);

void InventoryDifferences(benchmark::State& state)
{
    QList<QJsonObject> items;
    for (int i = 0; i < state.range(0); ++i)
        items.append(QJsonObject{{"rbr", i + 1}, {"sifra", QString::number(1000 + i)}, {"naziv", "Artikal"},
                                 {"kol", QStringLiteral("%1.5").arg(i % 90)}, {"cena", QStringLiteral("%1.25").arg(10 + i % 500)},
                                 {"tip_cen", i % 7 == 0 ? "T" : ""}, {"k_kol", QString::number(i % 95)},
                                 {"k_cena", QStringLiteral("%1.10").arg(10 + i % 480)}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(inventoryDifferences(items));
        for (const QJsonObject& item : items)
            benchmark::DoNotOptimize(inventoryReportRow(item));
    }
}
BENCHMARK(InventoryDifferences)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
