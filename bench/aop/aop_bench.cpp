// The AOP statements on one core: a form of 1,500 definition lines calculated over a journal of
// 200,000 ledger rows (aim: under 5 s, peak memory reported), and 300 control rules checked over
// 1,000 positions (aim: under 500 ms).

#include "bench/bench_memory.h"
#include "finance/aop/zuv_aop_calculation.h"
#include "finance/aop/zuv_aop_formats.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace zuv;

namespace {

// Gives four digits from 1000 to 1899 and starts again at i = 900. Definition lines cut their
// prefixes from the same range, so they find matching journal accounts.
QString account(int i)
{
    return QStringLiteral("%1").arg(1000 + i % 900, 4, 10, QLatin1Char('0'));
}

// Makes a repeatable input: journalRows ledger rows, and for each position one heading row
// followed by three definition lines.
QJsonObject ledgerSnapshot(int journalRows, int positions)
{
    QJsonArray journal;
    // Row 34, for example, has konto 10344, vnal PS, dug 0, pot 34.75 and the date 2026-11-15. Odd
    // rows carry a debit and even rows a credit. The fifth digit repeats the fourth, so there are
    // 900 different accounts.
    for (int i = 0; i < journalRows; ++i) {
        journal.append(QJsonObject{{"konto", account(i) + QString::number(i % 10)},
                                   {"sifoj", QString::number(i % 5)},
                                   {"subanal", QString::number(i % 300)},
                                   {"vnal", i % 17 == 0 ? "PS" : "30"},
                                   {"dug", i % 2 ? QStringLiteral("%1.25").arg(i % 1000) : QStringLiteral("0")},
                                   {"pot", i % 2 ? QStringLiteral("0") : QStringLiteral("%1.75").arg(i % 700)},
                                   {"datum", QStringLiteral("2026-%1-15").arg(1 + i % 12, 2, 10, QLatin1Char('0'))}});
    }
    QJsonArray rows{QJsonObject{{"tip", ""}, {"sifra", "BS"}}};
    int id = 0;
    static const char* kinds[] = {"S", "1", "2", "D", "P", "3"};
    for (int p = 1; p <= positions; ++p) {
        const QString code = QStringLiteral("BS%1- ").arg(p, 4, 10, QLatin1Char('0'));
        rows.append(QJsonObject{{"tip", "*"}, {"sifra", code}, {"auto", ++id}, {"cena1", "0"}, {"cenap", "0"}});
        for (int l = 1; l <= 3; ++l) {
            QString fax;
            // Every tenth position refers to the one before it, as position 10 does with A-0009.
            // The position referred to is never itself a multiple of ten, so no chains or cycles
            // arise.
            if (p % 10 == 0 && l == 1)
                fax = QStringLiteral("A-%1").arg(p - 1, 4, 10, QLatin1Char('0'));
            else
                fax = QStringLiteral("%1-%2").arg(QLatin1String(kinds[(p + l) % 6]), account(p * 3 + l).left(2 + (l % 3)));
            rows.append(QJsonObject{{"tip", "Z"}, {"sifra", code}, {"rbr", l}, {"tel", l == 3 ? "-" : "+"}, {"fax", fax},
                                    {"regbr", p % 7 == 0 ? QStringLiteral("2") : QString()}, {"auto", ++id}});
        }
    }
    return {{"rows", rows},
            {"journal", journal},
            {"centers", QJsonArray()},
            {"parameters", QJsonObject{{"form", "BS"}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}}},
            {"globals", QJsonObject{{"*", QJsonObject{{"gsw_psnal", "PS"}}}}}};
}

void BM_AopCalculation(benchmark::State& state)
{
    const QJsonObject snapshot = ledgerSnapshot(200000, 500);
    double peak = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counter shows the peak of the last one. The reading
        // below is taken while the calculation object still exists.
        bench::resetPeak();
        aop::ZuvAopCalculation calculation(snapshot);
        benchmark::DoNotOptimize(calculation.run());
        peak = bench::peakMegabytes();
    }
    // Written by hand: 200000 is the first argument of ledgerSnapshot() and 1500 is 500 positions
    // times three lines. Change them together.
    state.counters["journal_rows"] = 200000;
    state.counters["definition_lines"] = 1500;
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_AopCalculation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AopControlRules(benchmark::State& state)
{
    QJsonArray rows{QJsonObject{{"tip", ""}, {"sifra", "BS"}}};
    for (int p = 1; p <= 1000; ++p)
        rows.append(QJsonObject{{"tip", "*"},
                                {"sifra", QStringLiteral("BS%1- ").arg(p, 4, 10, QLatin1Char('0'))},
                                {"cena1", QString::number(p * 7 % 1000)},
                                {"cenap", QString::number(p % 300)},
                                {"cena2", "0"}});
    QString control;
    for (int r = 1; r <= 300; ++r) {
        // The highest start is 901, for r = 300, and the furthest position named is a + 5 = 906,
        // so each rule refers to positions that exist among the 1,000.
        const int a = 1 + r * 3 % 990;
        control += QStringLiteral("Br.pravila: %1\n").arg(r);
        // The three rule shapes take turns, 100 of each. Rule 3 has a = 10 and compares the range
        // 0010 to 0015 with 0011; rule 2 has a = 7 and names 0010 twice, because arg() replaces
        // both %2 marks.
        if (r % 3 == 0)
            control += QStringLiteral("AOP: AOP %1 DO AOP %2 >= AOP %3 KOL. 2\n").arg(a, 4, 10, QLatin1Char('0')).arg(a + 5, 4, 10, QLatin1Char('0')).arg(a + 1, 4, 10, QLatin1Char('0'));
        else if (r % 3 == 1)
            control += QStringLiteral("AOP: Ako je AOP %1 > 0 onda je AOP %2 + AOP %3 > 0\n").arg(a, 4, 10, QLatin1Char('0')).arg(a + 1, 4, 10, QLatin1Char('0')).arg(a + 2, 4, 10, QLatin1Char('0'));
        else
            control += QStringLiteral("AOP: AOP %1 = AOP %2 i obrnuto AOP %2 < #5000\n").arg(a, 4, 10, QLatin1Char('0')).arg(a + 3, 4, 10, QLatin1Char('0'));
        control += QStringLiteral("Odgovor: Stop\n");
    }
    const QString mapping = QStringLiteral("BS:0001-0999 -> {'1$:-', '2$.-', '3$%-'}\nBS:1000-1000 -> {'1$:-'}\n");
    qsizetype failed = 0;
    for (auto _ : state) {
        // A new object each time, so the measured time includes initialize() as well as the check.
        aop::ZuvAopFormats formats(rows, mapping);
        formats.initialize();
        failed = formats.check(control).size();
    }
    state.counters["rules"] = 300;
    state.counters["positions"] = 1000;
    state.counters["reported"] = static_cast<double>(failed);
}
BENCHMARK(BM_AopControlRules)->Unit(benchmark::kMillisecond);

} // namespace
