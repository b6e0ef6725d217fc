// The tools bar's one-second tick with 500 reminders (limit 0.5 ms): the ticks within a minute,
// and the minute's check that reads the shared list and finds what is due; and a price formula.

#include "tools/alati_podsetnik_checker.h"
#include "tools/engine/cenovnik_formula.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

constexpr int kReminders = 500;

struct Fixture
{
    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2027, 1, 31), QTime(8, 0, 0));
    std::unique_ptr<AlatiPodsetniciStore> store;
    std::unique_ptr<AlatiPodsetnikChecker> checker;

    Fixture()
    {
        qputenv("APPDATA", dir.path().toUtf8());
        store = std::make_unique<AlatiPodsetniciStore>();
        store->ucitaj();
        AlatiPodsetnikList list;
        for (int i = 0; i < kReminders; ++i) {
            AlatiPodsetnik r;
            r.id = QString::number(1800000000000000LL + i);
            r.poruka = QStringLiteral("Podsetnik broj %1 sa nešto dužom porukom").arg(i);
            r.vreme = QTime(i % 24, i % 60);
            r.ponavljanje = PodsetnikPonavljanje(i % 5);
            r.datum = QDateTime(QDate(2027, 1 + i % 12, 1 + i % 28), QTime(0, 0));
            r.danUNedelji = 1 + i % 7;
            r.danUMesecu = 1 + i % 31;
            r.mesecUGodini = 1 + i % 12;
            store->dodaj(r);
        }
        // Nothing is due at 08:00 in these minutes' checks: the alerts would wait for a user.
        checker = std::make_unique<AlatiPodsetnikChecker>(
            store.get(), [] { return static_cast<QWidget*>(nullptr); }, [this] { return now; });
        QCoro::Task<> start = checker->start();
        (void)start;
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture; // lives as long as the program
    return *f;
}

// 59 of 60 ticks: the clock's minute has not changed.
void BM_TickWithinAMinute(benchmark::State& state)
{
    Fixture& f = fixture();
    f.checker->tick();
    for (auto _ : state)
        f.checker->tick();
}
BENCHMARK(BM_TickWithinAMinute);

// The first tick of a minute: the shared list is read again and every reminder asked.
void BM_TickOfANewMinute(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.now = f.now.addSecs(60);
        if (f.now.time().hour() != 8)
            f.now.setTime(QTime(8, 0));
        f.checker->tick();
        QCoreApplication::processEvents();
    }
    state.counters["reminders"] = kReminders;
}
BENCHMARK(BM_TickOfANewMinute)->Unit(benchmark::kMicrosecond);

void BM_PriceFormula(benchmark::State& state)
{
    CenovnikCene values;
    values.insert(QStringLiteral("CENA1"), ZuvNumber::parse(QStringLiteral("1234.56")));
    values.insert(QStringLiteral("CENA2"), ZuvNumber::parse(QStringLiteral("999.99")));
    const QString formula = QStringLiteral("(Cena1 * 1.2 - Cena2 / 3) * (1 + 0.05)");
    for (auto _ : state)
        benchmark::DoNotOptimize(cenovnikFormula(formula, values));
}
BENCHMARK(BM_PriceFormula);

} // namespace
