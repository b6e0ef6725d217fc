// The posting window's document list: 10,000 loaded rows of four sources filtered (chosen sources,
// posted rows, excepted partners) and sorted newest first, then by the operator's header click
// (partner, oldest first); the addresses of 10,000 register rows
// completed from 20,000 partners.
#include "auto_posting/auto_posting_rows.h"

#include <QDate>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Times three operations of the document list: filtering with sorting, sorting by one key, and
// filling in partner addresses. loadedRows feeds the first two and uses no random numbers, so runs
// stay comparable. The first benchmark receives a new list from the call and can reuse its input.
// The other two work on their list in place, so the sort flips its direction and the address
// benchmark takes a new copy for every iteration.
QList<QVariantMap> loadedRows(int count)
{
    static const char* sources[] = {"SEF", "FISK", "BANK", "RIZUZ"};
    const QDate start(2026, 1, 1);
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i) {
        const char* source = sources[i % 4];
        // 7919 shares no factor with 365, so 365 successive rows fall on different days in mixed
        // order: row 1 lies 254 days after the start, row 2 only 143.
        const QDate day = start.addDays((i * 7919) % 365);
        QVariantMap raw;
        // Every tenth row carries an order, which makes 1,000 posted rows among 10,000.
        if (i % 10 == 0) {
            raw.insert(QStringLiteral("VNAL"), QStringLiteral("20"));
            raw.insert(QStringLiteral("NALOG"), QString::number(i));
        }
        // Odd rows write the day as dd.MM.yyyy and even ones in ISO form, so comparing the texts
        // would not put the days in order.
        rows.append({{QStringLiteral("source"), QString::fromLatin1(source)},
                     {QStringLiteral("id"), QString::number(i)},
                     {QStringLiteral("pib"), QString::number(100000000 + i % 500)},
                     {QStringLiteral("date"), i % 2 ? day.toString(QStringLiteral("dd.MM.yyyy")) : day.toString(Qt::ISODate)},
                     {QStringLiteral("raw"), raw}});
    }
    return rows;
}

void FilterAndSortTenThousandRows(benchmark::State& state)
{
    const QList<QVariantMap> loaded = loadedRows(10000);
    const QStringList sources{QStringLiteral("SEF"), QStringLiteral("FISK"), QStringLiteral("BANK"), QStringLiteral("RIZUZ")};
    QList<QVariantMap> exceptions;
    // The prefix RS is missing in the rows, so the two spellings differ. The 20 numbers stand for
    // 400 of the 10,000 rows.
    for (int i = 0; i < 20; ++i)
        exceptions.append({{QStringLiteral("pib"), QStringLiteral("RS") + QString::number(100000000 + i)}});
    for (auto _ : state) {
        QList<QVariantMap> shown = postingShownRows(loaded, sources, exceptions);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(FilterAndSortTenThousandRows)->Unit(benchmark::kMillisecond);

// A click on a header sorts the shown rows again: by the partner's text, or by the day upwards.
void SortTenThousandRowsByAHeader(benchmark::State& state)
{
    QList<QVariantMap> rows = loadedRows(10000);
    // Each of the 2,000 names falls on five rows, so the partner sort meets ties.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].insert(QStringLiteral("partner"), QStringLiteral("Partner ") + QString::number((i * 7919) % 2000));
    const QString key = state.range(0) ? QStringLiteral("date") : QStringLiteral("partner");
    bool descending = false;
    for (auto _ : state) {
        postingSortRows(rows, key, descending);
        // Without the flip, later iterations would sort a list already in order.
        descending = !descending;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(SortTenThousandRowsByAHeader)->Arg(0)->Arg(1)->ArgName("date")->Unit(benchmark::kMillisecond);

void CompleteAddressesOverTwentyThousandPartners(benchmark::State& state)
{
    QList<QVariantMap> partners;
    for (int i = 0; i < 20000; ++i)
        partners.append({{QStringLiteral("PIB"), QString::number(100000000 + i)},
                         {QStringLiteral("ADRESA"), QStringLiteral("Ulica ") + QString::number(i)},
                         {QStringLiteral("MESTO"), QStringLiteral("Novi Sad")}});
    QVariantList items;
    // The step of 3 gives 10,000 different PIBs, all of them present among the partners.
    for (int i = 0; i < 10000; ++i)
        items.append(QVariantMap{{QStringLiteral("id"), QString::number(i)},
                                 {QStringLiteral("row"), QVariantMap{{QStringLiteral("PIB"), QString::number(100000000 + (i * 3) % 20000)}}}});
    for (auto _ : state) {
        state.PauseTiming();
        // Qt shares the list's data until the first write, so the actual duplication falls into
        // the timed call.
        QVariantList work = items;
        state.ResumeTiming();
        postingCompleteAddresses(work, partners);
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(CompleteAddressesOverTwentyThousandPartners)->Unit(benchmark::kMillisecond);

} // namespace
