// Data packages: one goods table of 100,000 rows (text, numbers as exact text, a date and a truth
// value, as the server exports them) encoded into a package and decoded back. The aim is under
// 2 s for each direction. Counters: rows/s, the package's size and the peak memory of the process.
#include "admin/data/zuv_transfer_codec.h"
#include "bench/bench_memory.h"

#include <benchmark/benchmark.h>

using namespace zuv::admin;
using zuv::bench::peakMegabytes;
using zuv::bench::resetPeak;

namespace {

constexpr int kRows = 100000;

// Built on the first call and then shared by both benchmarks, which only read it. Both call it
// before resetPeak(), so making the rows is neither timed nor part of the peak measured
// afterwards.
const ZuvTransferTables& tables()
{
    static const ZuvTransferTables t = [] {
        // Column names are in capitals while the row keys below are in lower case; a new column
        // needs an entry in both places.
        ZuvTransferTable goods{QStringLiteral("s_roba"),
                               QJsonArray{QJsonArray{"SIFRA", "C", 13, 0}, QJsonArray{"NAZIV", "C", 60, 0}, QJsonArray{"JM", "C", 3, 0},
                                          QJsonArray{"CENA", "N", 15, 2}, QJsonArray{"KOL", "N", 12, 3}, QJsonArray{"DATUM", "D", 8, 0},
                                          QJsonArray{"AKTIVAN", "L", 1, 0}},
                               {}};
        // Row 9001, for example, has sifra 109001, cena "1.01", kol "1.125" and aktivan false. The
        // names hold letters outside ASCII, so text conversion is measured as well.
        for (int i = 0; i < kRows; ++i)
            goods.rows.append(QJsonObject{{"sifra", QString::number(100000 + i)},
                                          {"naziv", QStringLiteral("Artikal broj %1 - šećer, čaj").arg(i)},
                                          {"jm", "kom"},
                                          {"cena", QStringLiteral("%1.%2").arg(i % 9000).arg(i % 100, 2, 10, QLatin1Char('0'))},
                                          {"kol", QStringLiteral("%1.125").arg(i % 500)},
                                          {"datum", "2026-03-14"},
                                          {"aktivan", i % 3 == 0}});
        return ZuvTransferTables{goods};
    }();
    return t;
}

void BM_EncodePackage(benchmark::State& state)
{
    const ZuvTransferTables& t = tables();
    resetPeak();
    // Declared outside the loop because each package is destroyed at the end of its iteration, and
    // the counter needs the size afterwards.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray package = ZuvTransferCodec::encode(QStringLiteral("rob"), t);
        size = package.size();
        benchmark::DoNotOptimize(package.constData());
    }
    // kIsRate divides the total by the measured time; three iterations make 300,000 rows.
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["package_MB"] = double(size) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_EncodePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodePackage(benchmark::State& state)
{
    // Encoded once before resetPeak(), so the figures describe decoding alone. The same "rob" is
    // passed to both directions.
    const QByteArray package = ZuvTransferCodec::encode(QStringLiteral("rob"), tables());
    resetPeak();
    for (auto _ : state) {
        // The decoded tables are freed at the end of each iteration, so their destruction is timed
        // too.
        const ZuvTransferTables back = ZuvTransferCodec::decode(QStringLiteral("rob"), package);
        benchmark::DoNotOptimize(back.size());
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_DecodePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
