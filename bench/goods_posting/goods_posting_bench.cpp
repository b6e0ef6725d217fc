// One goods item calculation on a posting engine, as the posting run does it
// for every item: a document definition with VAT on top, a discount and a
// second discount, the firm's tax formula, a tariff of two rate rows and two
// cost components. The engine is built once; each iteration sets the item and
// calculates it.
#include "goods/posting/rob_kontiranje_engine.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace zuv;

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

const char kItem[] =
    R"({"RBR": 1, "KOLICINA": 7, "CENA": {"$number": "123.45"}, "RABAT": 5, "TIP_RAB": "%",
  "RABAT2": 2, "TIP_RAB2": "%", "ZTROS": 10, "TIP_TRO": "T", "MARZA": 20, "TIP_MAR": "%", "POREZ": 20, "TBR": "T20"})";

void ItemCalculation(benchmark::State& state)
{
    RobKontiranjeEngine engine(QJsonDocument::fromJson(kTables).object(), false);
    engine.doc = zuvNewRecord({{"VRSTA", QStringLiteral("U")},
                               {"SIFOJ", QStringLiteral("01")},
                               {"BROJ", QStringLiteral("1")},
                               {"DATUM", QDate(2024, 5, 10)},
                               {"SIFPP", QStringLiteral("P001")}});
    const ZuvRecord item = decodePosting(QJsonDocument::fromJson(kItem).object()).record();
    for (auto _ : state) {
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

} // namespace

BENCHMARK_MAIN();
