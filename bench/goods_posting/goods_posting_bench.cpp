// The goods posting engine: one item calculation, and a whole posting run over an order range.
//
// One goods item calculation on a posting engine, as the posting run does it
// for every item: a document definition with VAT on top, a discount and a
// second discount, the firm's tax formula, a tariff of two rate rows and two
// cost components. The engine is built once; each iteration sets the item and
// calculates it.
#include "bench/bench_memory.h"
#include "goods/posting/rob_kontiranje_engine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>


using namespace zuv;
using zuv::bench::peakMegabytes;
using zuv::bench::resetPeak;

namespace {

const char kTables[] = R"({
  "S_MAG_D": [{"TIP": "D", "SIFRA": "01U", "FAX": "U  P     N", "TEL": "     A  D   1              1 1"}],
  "S_MAG": [{"SIFRA": "01", "KONTO_K": "1320"}],
  "S_PO": [
    {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
    {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "NAZIV": "", "ADRESA": "I_CENA1", "POSTA": ""}],
  "S_TBR": [
    {"TIP": "*", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "KONTO_U1": "2700", "KONTO_I1": "4700"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "STOPA": 10,
     "KONTO_U1": "2701", "KONTO_I1": "4701"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "RBR": 2, "STOPA": 10,
     "KONTO_U1": "2702", "KONTO_I1": "4702"}],
  "UNOS_Z": [
    {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": {"$number": "3.33"}, "TIP_TRO": "T",
     "KONTO_T": "5010", "CENA": 20, "TIP_CEN": "%"},
    {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 2, "ZTROS": {"$number": "6.66"}, "TIP_TRO": "T",
     "KONTO_T": "5011", "LKP_1": true}]
})";

// RBR 1 and TBR T20 repeat the values in the UNOS_Z and S_TBR rows above; with another RBR the two
// cost rows would carry a different item's number.
const char kItem[] =
    R"({"RBR": 1, "KOLICINA": 7, "CENA": {"$number": "123.45"}, "RABAT": 5, "TIP_RAB": "%",
  "RABAT2": 2, "TIP_RAB2": "%", "ZTROS": 10, "TIP_TRO": "T", "MARZA": 20, "TIP_MAR": "%", "POREZ": 20, "TBR": "T20"})";

// Parsing, engine construction and item decoding come before the loop, so the measured time is the
// copy of the item, the two clears and calculate().
void ItemCalculation(benchmark::State& state)
{
    // fromJson() returns a null document for malformed text and object() then returns an empty
    // object, without raising an error. A slip in kTables would therefore leave the engine with
    // the same empty tables as PlainItemCalculation, and show only as a faster result.
    RobKontiranjeEngine engine(QJsonDocument::fromJson(kTables).object(), false);
    // VRSTA, SIFOJ and BROJ equal those of the UNOS_Z rows, and the date lies after the 2024-01-01
    // of the dated rows.
    engine.doc = zuvNewRecord({{"VRSTA", QStringLiteral("U")},
                               {"SIFOJ", QStringLiteral("01")},
                               {"BROJ", QStringLiteral("1")},
                               {"DATUM", QDate(2024, 5, 10)},
                               {"SIFPP", QStringLiteral("P001")}});
    const ZuvRecord item = decodePosting(QJsonDocument::fromJson(kItem).object()).record();
    for (auto _ : state) {
        // A fresh copy makes each calculation start from the same input, whatever the previous one
        // left in engine.item.
        engine.item = item;
        // The run empties the document totals per document; here every item starts
        // a document.
        engine.documentCosts.clear();
        engine.taxTotals.clear();
        engine.calculate();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ItemCalculation)->Unit(benchmark::kMicrosecond);

// An item of a warehouse and kind without a definition: price, quantity and a discount only.
void PlainItemCalculation(benchmark::State& state)
{
    // The empty object stands for no tables at all; the document is the same as in
    // ItemCalculation, so the two results differ by the tables and the item.
    RobKontiranjeEngine engine(QJsonObject{}, false);
    engine.doc = zuvNewRecord({{"VRSTA", QStringLiteral("U")},
                               {"SIFOJ", QStringLiteral("01")},
                               {"BROJ", QStringLiteral("1")},
                               {"DATUM", QDate(2024, 5, 10)},
                               {"SIFPP", QStringLiteral("P001")}});
    const ZuvRecord item = zuvNewRecord({{"KOLICINA", 3}, {"CENA", ZuvNumber::fromInt(1999, 2)}, {"RABAT", 10},
                                         {"TIP_RAB", QStringLiteral("%")}});
    for (auto _ : state) {
        engine.item = item;
        engine.calculate();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainItemCalculation)->Unit(benchmark::kMicrosecond);

// A posting run over 1,000 documents of 20 items each, in 10 goods orders; one posting position
// of 10 lines (two variables, seven postings to goods, discount, tax, supplier and cost accounts,
// one description change), as a firm's receipts post.
QJsonObject runTables()
{
    QJsonArray unos, items, orders;
    // Order numbers are text padded to five digits, "00001" to "00010". The documents below pad
    // their NALOG the same way, because "1" and "00001" would be different keys.
    for (int o = 1; o <= 10; ++o)
        orders.append(QJsonObject{{"VNAL", "10"}, {"NALOG", QString::number(o).rightJustified(5, u'0')}});
    for (int d = 1; d <= 1000; ++d) {
        const QString number = QString::number(d);
        // Integer division puts 100 documents in each order: d = 100 gives 99 / 100 + 1 = 1, d =
        // 101 gives 2 and d = 1000 gives 10. SIFPP cycles through 50 values, P0000 to P0049.
        unos.append(QJsonObject{{"VNAL", "10"},
                                {"NALOG", QString::number((d - 1) / 100 + 1).rightJustified(5, u'0')},
                                {"VRSTA", "U"},
                                {"SIFOJ", "01"},
                                {"BROJ", number},
                                {"DATUM", QJsonObject{{"$date", "2024-05-10"}}},
                                {"SIFPP", QStringLiteral("P%1").arg(d % 50, 4, 10, QChar(u'0'))},
                                {"STATUS", "*"},
                                {"BRDOK", "UF-" + number}});
        // Each document gets the same 20 items, which differ among themselves: i = 4 has quantity
        // 5, price "22.28" and a discount of 5, which every fourth item carries. The part after
        // the point is not padded, so i = 1 gives "13.7", which is 13.70 and not 13.07.
        for (int i = 1; i <= 20; ++i)
            items.append(QJsonObject{{"VRSTA", "U"},
                                     {"SIFOJ", "01"},
                                     {"BROJ", number},
                                     {"RBR", i},
                                     {"SIFRA", QString::number(1000 + i)},
                                     {"KOLICINA", i % 7 + 1},
                                     {"CENA", QJsonObject{{"$number", QStringLiteral("%1.%2").arg(10 + i * 3).arg(i * 7 % 100)}}},
                                     {"RABAT", i % 4 == 0 ? 5 : 0},
                                     {"TIP_RAB", "%"},
                                     {"POREZ", 20}});
    }
    // Builds one G row of the position; the rows share one SIFRA, whose inner blanks are part of
    // the text, and are told apart by RBR.
    auto line = [](int rbr, const char* tel, int porez, const char* fax, const char* formula) {
        return QJsonObject{{"TIP", "G"}, {"SIFRA", "01U  1"}, {"RBR", rbr}, {"TEL", tel},
                           {"POREZ", porez}, {"FAX", fax}, {"ADRESA", formula}};
    };
    // The formulas of the D rows and of the P rows add up to the same sum, PP1 + PP2 + I_RABAT, so
    // a changed amount on one side needs its counterpart on the other. PP1 and PP2 appear in
    // formulas only after the two rows with TEL "P".
    QJsonArray definitions{
        QJsonObject{{"TIP", "F"}, {"SIFRA", "01U"}, {"RBR", 1}},
        QJsonObject{{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 1}, {"KONTO_K", "1320"}},
        QJsonObject{{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 2}, {"KONTO_K", "2700"}},
        QJsonObject{{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 3}, {"KONTO_K", "4350"}},
        QJsonObject{{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 4}, {"KONTO_K", "5010"}},
        line(1, "P", 1, "", "I_NCENA - I_RABAT"),
        line(2, "P", 2, "", "PP1 * J_POREZ / 100"),
        line(3, "T", 0, "", "\"Prijem \" + ALLTRIM(BROJ)"),
        line(4, "1", 1, "D", "PP1"),
        line(5, "1", 2, "D", "PP2"),
        line(6, "1", 3, "P", "PP1 + PP2"),
        line(7, "1", 4, "D", "I_RABAT"),
        line(8, "1", 4, "P", "I_RABAT"),
        line(9, "1", 1, "D 2", "0"),
        line(10, "X", 0, "", "PP1 > 0")};
    // The tables must agree on their keys: S_KP lists the four accounts named in the K rows, and
    // VNAL "10" is shared by the documents, the orders and R_VNAL.
    return QJsonObject{{"UNOS", unos},
                       {"UNOS_S", items},
                       {"S_MAG_D", definitions},
                       {"S_KP", QJsonArray{QJsonObject{{"SIFRA", "1320"}, {"FAX", "1"}}, QJsonObject{{"SIFRA", "2700"}, {"FAX", "3"}},
                                          QJsonObject{{"SIFRA", "4350"}, {"FAX", "2"}}, QJsonObject{{"SIFRA", "5010"}, {"FAX", "3"}}}},
                       {"R_VNAL", QJsonArray{QJsonObject{{"VNAL", "10"}, {"VNAL_GLK", "20"}}}},
                       {"R_NALOG", orders},
                       {"FGLOBAL", QJsonArray{QJsonObject{{"ID", "*"}, {"GSW_S_ERR2", "N"}}}}};
}

// Each iteration prepares a new engine from the same tables, so no run starts with state left by
// an earlier one. The result and the engine are destroyed at the end of the loop body, with the
// timer running, so their release is part of the time.
void PostingRun(benchmark::State& state)
{
    const QJsonObject tables = runTables();
    size_t lines = 0;
    for (auto _ : state) {
        // The pause keeps engine construction out of the time, while resetting the peak before it
        // keeps the engine's own memory in the peak. As the reset is repeated, peak_MiB describes
        // the last iteration.
        state.PauseTiming();
        resetPeak();
        auto engine = std::make_unique<RobKontiranjeEngine>(tables, false);
        state.ResumeTiming();
        const PostingResult result = engine->prepare();
        benchmark::DoNotOptimize(result.entries.data());
        lines = result.entries.size();
        // A run with errors is reported as failed, so a posting that gave up early cannot pass for
        // a fast one.
        if (!result.errors.isEmpty())
            state.SkipWithError(result.errors.first().toStdString().c_str());
    }
    state.counters["ledger_lines"] = double(lines);
    state.counters["peak_MiB"] = peakMegabytes();
}
BENCHMARK(PostingRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// This defines main(), so it has to stand outside the unnamed namespace and may appear once in a
// program.
BENCHMARK_MAIN();
