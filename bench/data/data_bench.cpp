// DBF work areas on a table of 100,000 records and eight fields (character, numeric, date,
// logical; about 31 MB), driven by legacy programs: reading and summing, writing record by record,
// replacing every record, building a key order and seeking in it. Counters: records/s and the
// peak memory of the process while the benchmark ran (the peak is reset before each one).
#include "bench/bench_memory.h"
#include "legacy/data/zuv_dbf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zuv;
using zuv::bench::peakMegabytes;
using zuv::bench::resetPeak;

namespace {

// The multipliers that scatter the keys below, 7919 and 37, share no factor with this count, so
// the keys do not repeat. The loop in WRITE.CMD spells out the same 100000 and has to change with
// it.
constexpr int kRecords = 100000;

// Spliced into WRITE.CMD as an array literal of the legacy language. It lists the same fields,
// widths and decimals as Fixture, so the written and the read table both have records of 317
// bytes, deletion mark included.
const char kStructure[] =
    "{{'SIFRA','C',10,0},{'NAZIV','C',100,0},{'OPIS','C',140,0},{'MESTO','C',30,0},"
    "{'CENA','N',15,2},{'KOL','N',12,3},{'DATUM','D',8,0},{'AKTIVAN','L',1,0}}";

// The shared folder with the 100,000-record table, written once by the driver itself.
struct Fixture
{
    // Removed with its contents when the static Fixture is destroyed at process exit; the
    // benchmarks put their own tables here too.
    QTemporaryDir dir;
    QString table() const { return dir.filePath(QStringLiteral("VELIKA.DBF")); }

    Fixture()
    {
        QList<ZuvField> fields;
        for (const auto& [n, t, l, d] : std::initializer_list<std::tuple<const char*, const char*, int, int>>{
                 {"SIFRA", "C", 10, 0}, {"NAZIV", "C", 100, 0}, {"OPIS", "C", 140, 0}, {"MESTO", "C", 30, 0},
                 {"CENA", "N", 15, 2}, {"KOL", "N", 12, 3}, {"DATUM", "D", 8, 0}, {"AKTIVAN", "L", 1, 0}})
            fields.append(ZuvField::from(QString::fromLatin1(n), QString::fromLatin1(t), l, d));
        std::vector<ZuvRecord> rows;
        rows.reserve(kRecords);
        const QDate start(2024, 1, 1);
        for (int i = 0; i < kRecords; ++i) {
            // Keys in scrambled order, so that sorting has work to do.
            const int key = int((std::int64_t(i) * 7919) % kRecords);
            // The multiplication yields each key from 0 to 99999 once: row 1 gets 7919, row 13
            // gets 2947 (102947 less 100000). Zero padding to ten digits makes the character order
            // of SIFRA the numeric order, and TenThousandSeeks has to format its keys the same
            // way.
            rows.push_back(zuvNewRecord(
                {{QStringLiteral("SIFRA"), QStringLiteral("%1").arg(key, 10, 10, QChar(u'0'))},
                 {QStringLiteral("NAZIV"), QStringLiteral("Artikal %1 čćšžđ").arg(key).leftJustified(100)},
                 {QStringLiteral("OPIS"), QStringLiteral("Opis artikla broj %1").arg(i).leftJustified(140)},
                 {QStringLiteral("MESTO"), QStringLiteral("Niš").leftJustified(30)},
                 {QStringLiteral("CENA"), ZuvNumber::fromInt(100 + i % 9000, 2)},
                 {QStringLiteral("KOL"), ZuvNumber::fromInt(i % 1000, 3)},
                 {QStringLiteral("DATUM"), start.addDays(i % 365)},
                 {QStringLiteral("AKTIVAN"), i % 2 == 0}}));
        }
        QFile f(table());
        if (f.open(QIODevice::WriteOnly))
            f.write(ZuvDbfFile::encode(fields, rows));
    }
};

// Built on the first call and shared afterwards. Each benchmark calls this before resetPeak() and
// before its loop, so neither the time nor the memory peak of building the table is counted.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// A runtime without the step and expression budgets, so that the work itself is measured.
std::unique_ptr<ZuvRuntime> freeRuntime()
{
    auto rt = std::make_unique<ZuvRuntime>();
    // 2^50 is about 1.1e15, far beyond what loops over 100,000 records use. The 64-bit cast comes
    // first because a shift by 50 does not fit an int.
    rt->configureExecutionLimits(std::int64_t(1) << 50, std::int64_t(1) << 50);
    return rt;
}

// Takes the total over all iterations, since kIsRate divides it by the whole measured time: three
// iterations of 0.5 s give 300,000 / 1.5 = 200,000 records/s. With UseRealTime() that is wall
// time, so waiting for the disk counts.
void finish(benchmark::State& state, std::int64_t records)
{
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}

void ReadAndSum(benchmark::State& state)
{
    Fixture& f = fixture();
    resetPeak();
    std::int64_t records = 0;
    for (auto _ : state) {
        auto rt = freeRuntime();
        auto dbf = std::make_unique<ZuvDbf>(*rt, f.dir.path());
        // The file on disk is VELIKA.DBF, so on a case-sensitive file system this open relies on
        // the driver matching names without regard to case.
        const ZuvValue sum = rt->run(QStringLiteral("SUM.CMD"), {},
                                     QStringLiteral("DBF_OPEN 'velika.dbf'\nS := 0\nDO WHILE !EOF()\nS := S + CENA\n"
                                                    "DBSKIP()\nENDDO\nRETURN S"));
        benchmark::DoNotOptimize(sum);
        records += kRecords;
        dbf->close(); // a table that was only read is not written
        state.PauseTiming();
        // The work area goes before the runtime because it was built on a reference to it; freeing
        // both stays outside the measured time.
        dbf.reset();
        rt.reset();
        state.ResumeTiming();
    }
    finish(state, records);
}
BENCHMARK(ReadAndSum)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteRecordByRecord(benchmark::State& state)
{
    Fixture& f = fixture();
    resetPeak();
    std::int64_t records = 0;
    for (auto _ : state) {
        auto rt = freeRuntime();
        auto dbf = std::make_unique<ZuvDbf>(*rt, f.dir.path());
        // The program reads this public variable as D for the DATUM field of each added record.
        rt->context().setPublic(QStringLiteral("D"), QDate(2025, 6, 30));
        rt->run(QStringLiteral("WRITE.CMD"), {},
                QStringLiteral("DBF_OPEN {'izlaz.dbf', .T., ") + QLatin1StringView(kStructure)
                    + QStringLiteral("}\nN := 'Artikal čćšžđ'\nO := 'Opis artikla'\n"
                                     "FOR I := 1 TO 100000\n"
                                     "DBF_ADDREC {{'SIFRA', 'A'}, {'NAZIV', N}, {'OPIS', O}, {'MESTO', 'Niš'}, "
                                     "{'CENA', I}, {'KOL', 1.5}, {'DATUM', D}, {'AKTIVAN', .T.}}\n"
                                     "NEXT\nDBCOMMIT()\n"));
        records += kRecords;
        state.PauseTiming();
        // The program's own DBCOMMIT() falls inside the measured time, this close does not. The
        // file is removed afterwards so that the next iteration creates it anew.
        dbf->close();
        QFile::remove(f.dir.filePath(QStringLiteral("izlaz.dbf")));
        dbf.reset();
        rt.reset();
        state.ResumeTiming();
    }
    finish(state, records);
}
BENCHMARK(WriteRecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// DBF_REPL on every record of a copy of the table, then the close that writes it back.
void ReplaceEveryRecord(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString copy = f.dir.filePath(QStringLiteral("KOPIJA.DBF"));
    resetPeak();
    std::int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy() does not overwrite an existing file, so without the removal a second
        // iteration would start from records the first had already changed.
        QFile::remove(copy);
        QFile::copy(f.table(), copy);
        auto rt = freeRuntime();
        auto dbf = std::make_unique<ZuvDbf>(*rt, f.dir.path());
        state.ResumeTiming();
        rt->run(QStringLiteral("REPL.CMD"), {},
                QStringLiteral("DBF_OPEN 'kopija.dbf'\nDO WHILE !EOF()\n"
                               "DBF_REPL {{'CENA', CENA + 1}, {'AKTIVAN', !AKTIVAN}, {'MESTO', 'Beograd'}}\n"
                               "DBSKIP()\nENDDO\nDBF_CLOSE\n"));
        records += kRecords;
        state.PauseTiming();
        dbf.reset();
        rt.reset();
        state.ResumeTiming();
    }
    finish(state, records);
}
BENCHMARK(ReplaceEveryRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table is opened once before the loop, so an iteration measures only DBF_INDEX over the
// scrambled keys and the move to the first record.
void BuildIndexOrder(benchmark::State& state)
{
    Fixture& f = fixture();
    resetPeak();
    auto rt = freeRuntime();
    ZuvDbf dbf(*rt, f.dir.path());
    rt->run(QStringLiteral("OPEN.CMD"), {}, QStringLiteral("DBF_OPEN 'velika.dbf'"));
    std::int64_t records = 0;
    for (auto _ : state) {
        rt->run(QStringLiteral("INDEX.CMD"), {}, QStringLiteral("DBF_INDEX 'SIFRA'\nDBGOTOP()"));
        records += kRecords;
    }
    finish(state, records);
    dbf.close();
}
BENCHMARK(BuildIndexOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void TenThousandSeeks(benchmark::State& state)
{
    Fixture& f = fixture();
    resetPeak();
    auto rt = freeRuntime();
    ZuvDbf dbf(*rt, f.dir.path());
    rt->run(QStringLiteral("OPEN.CMD"), {}, QStringLiteral("DBF_OPEN {'velika.dbf', .F., NIL, 'SIFRA'}\nDBGOTOP()"));
    ZuvList keys;
    // Gives 10,000 different keys that all exist in the table, spread over its whole range: i =
    // 2703 makes 100011, which wraps to 0000000011.
    for (int i = 0; i < 10000; ++i)
        keys.emplace_back(QStringLiteral("%1").arg((i * 37) % kRecords, 10, 10, QChar(u'0')));
    rt->context().setPublic(QStringLiteral("AKEYS"), zuvNewArray(std::move(keys)));
    std::int64_t seeks = 0;
    for (auto _ : state) {
        const ZuvValue found = rt->run(QStringLiteral("SEEK.CMD"), {},
                                       QStringLiteral("N := 0\nFOR I := 1 TO 10000\nIF DBSEEK(AKEYS[I])\nN := N + 1\n"
                                                      "ENDIF\nNEXT\nRETURN N"));
        // A miss turns the result into an error, so that the time of failed seeks is not taken for
        // that of successful ones.
        if (found.number() != ZuvNumber::fromInt(10000))
            state.SkipWithError("a key was not found");
        seeks += 10000;
    }
    state.counters["seeks/s"] = benchmark::Counter(double(seeks), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
    dbf.close();
}
BENCHMARK(TenThousandSeeks)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeFile(benchmark::State& state)
{
    Fixture& f = fixture();
    resetPeak();
    QFile file(f.table());
    file.open(QIODevice::ReadOnly);
    // The whole file is in memory before the loop, so the measured time is decoding alone, without
    // the disk.
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvDbfFile::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    finish(state, state.iterations() * kRecords);
}
BENCHMARK(DecodeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
