// The exact decimal on invoice-sized operands: a quotient of two 20-digit amounts at 12 places,
// and the line arithmetic (price times quantity, rounded to two places) an invoice repeats.
#include "platform/decimal/zuv_decimal.h"

#include <benchmark/benchmark.h>

using zuv::ZuvDecimal;

static void BM_DivideTwentyDigitsAtTwelvePlaces(benchmark::State& state)
{
    const ZuvDecimal n = ZuvDecimal::parse(QStringLiteral("123456789012345678.91"));
    const ZuvDecimal d = ZuvDecimal::parse(QStringLiteral("98765432109876.54321"));
    for (auto _ : state)
        benchmark::DoNotOptimize(n.divide(d, 12));
}
BENCHMARK(BM_DivideTwentyDigitsAtTwelvePlaces);

static void BM_InvoiceLineAmount(benchmark::State& state)
{
    const ZuvDecimal price = ZuvDecimal::parse(QStringLiteral("1234.5678"));
    const ZuvDecimal quantity = ZuvDecimal::parse(QStringLiteral("17.250"));
    const ZuvDecimal rate = ZuvDecimal::parse(QStringLiteral("0.20"));
    for (auto _ : state) {
        const ZuvDecimal amount = (price * quantity).rounded(2);
        benchmark::DoNotOptimize((amount * rate).toFixed(2));
    }
}
BENCHMARK(BM_InvoiceLineAmount);

static void BM_ParseAmount(benchmark::State& state)
{
    const QString text = QStringLiteral("-1234567.89");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvDecimal::parse(text));
}
BENCHMARK(BM_ParseAmount);

BENCHMARK_MAIN();
