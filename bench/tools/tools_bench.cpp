// The tools bar's one-second tick with 500 reminders (limit 0.5 ms): the ticks within a minute,
// and the minute's check that reads the shared list and finds what is due; a price formula; and a
// price list of 30,000 rows x 14 columns re-sorted (limit 100 ms) and exported to CSV, XLSX and
// PDF (limit 2 s each); an image PDF of 100 camera photos (limit 5 s), its JPEGs embedded as they
// are, with the peak memory of the build.

#include "bench/zuv_bench_main.h"
#include "tools/alati_podsetnik_checker.h"
#include "tools/alati_scan_page.h"
#include "tools/cenovnik_export.h"
#include "tools/engine/cenovnik_formula.h"
#include "tools/engine/cenovnik_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QImage>
#include <QPainter>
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

// Ended after the last benchmark, so its folder goes with it.
Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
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

QVariantMap wideList()
{
    QVariantMap d{{"SIFRA", "D"}, {"NAZIV", "Datumski"}, {"VRSTA", "2"}};
    for (const char* suffix : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        d.insert(QStringLiteral("NAZ_CEN") + QLatin1String(suffix), QStringLiteral("Cena ") + QLatin1String(suffix));
    return d;
}

const QList<QVariantMap>& priceRows()
{
    static const QList<QVariantMap> rows = [] {
        QList<QVariantMap> out;
        for (int i = 0; i < 30000; ++i) {
            QVariantMap r{{"SIFRA", QString::number(100000 + (i * 7919) % 30000)},
                          {"NAZIV", QStringLiteral("Artikal %1 pakovanje").arg((i * 104729) % 30000)},
                          {"OPIS", QStringLiteral("Opis %1").arg(i % 97)},
                          {"DATUM", QStringLiteral("2026-%1-01").arg(1 + i % 12, 2, 10, QChar(u'0'))}};
            for (const char* suffix : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
                r.insert(QStringLiteral("CENA") + QLatin1String(suffix), QStringLiteral("%1.%2").arg(10 + i % 9000).arg(i % 100));
            out << r;
        }
        return out;
    }();
    return rows;
}

void BM_PriceListSort(benchmark::State& state)
{
    bool ascending = true;
    benchmark::DoNotOptimize(priceRows().size());
    for (auto _ : state) {
        QList<QVariantMap> rows = priceRows();
        benchmark::DoNotOptimize(cenovnikSortRows(rows, QStringLiteral("NAZIV"), ascending, 17));
        ascending = !ascending;
    }
    state.counters["rows"] = double(priceRows().size());
}
BENCHMARK(BM_PriceListSort)->Unit(benchmark::kMillisecond);

void BM_PriceListExport(benchmark::State& state)
{
    const QVariantMap def = wideList();
    const QStringList fields = cenovnikOutputFields(def);
    const QStringList headers = cenovnikOutputHeaders(def);
    // The list itself is made before the clock runs, whichever export is measured first.
    benchmark::DoNotOptimize(priceRows().size());
    for (auto _ : state) {
        QByteArray bytes;
        switch (state.range(0)) {
        case 0:
            bytes = buildCenovnikCsv(headers, fields, priceRows());
            break;
        case 1:
            bytes = buildCenovnikXlsx(headers, fields, priceRows());
            break;
        case 3:
            bytes = QByteArray::number(cenovnikOutputRows(fields, priceRows()).size());
            break;
        default:
            bytes = buildCenovnikPdf(cenovnikOutputTitle(def), fields, headers, cenovnikOutputRows(fields, priceRows()));
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
}
// 0 CSV, 1 XLSX, 2 PDF (with its printed rows), 3 the printed rows alone.
BENCHMARK(BM_PriceListExport)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100 photos of a camera's size (3000 x 2250, quality 85, with grain), each a different picture so that no
// two files are alike; made once.
const QStringList& photos()
{
    static QTemporaryDir dir;
    static const QStringList paths = [] {
        QStringList out;
        for (int i = 0; i < 100; ++i) {
            QImage image(3000, 2250, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 3000, 2250);
            g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
            g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
            p.fillRect(image.rect(), g);
            for (int k = 0; k < 60; ++k)
                p.fillRect(QRect((k * 997 + i * 131) % 2900, (k * 613 + i * 71) % 2150, 100 + k, 80 + k), QColor::fromHsv((k * 53) % 360, 255, 255));
            p.drawText(QRect(100, 100, 2800, 400), QStringLiteral("Faktura %1").arg(i));
            p.end();
            // A camera's grain, so that the pictures are not trivially small JPEGs.
            quint32 seed = 2654435761u * quint32(i + 1);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    line[x] ^= (seed >> 24) & 0x1f1f1f;
                }
            }
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0')));
            image.save(path, "JPEG", 85);
            out << path;
        }
        return out;
    }();
    return paths;
}

// The peak resident memory in kB (VmHWM), after clear_refs restarted it.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void restartPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_ImagePdfOfPhotos(benchmark::State& state)
{
    const QStringList& paths = photos();
    qint64 pictures = 0;
    for (const QString& path : paths)
        pictures += QFileInfo(path).size();
    AlatiImagePdf made;
    restartPeak();
    const long before = peakKilobytes();
    for (auto _ : state) {
        made = alatiImagePdf(paths);
        benchmark::DoNotOptimize(made.pdf.data());
    }
    const long peak = peakKilobytes();
    // Every photo's bytes stand in the document unchanged: nothing was decoded and encoded again.
    int unchanged = 0;
    for (const QString& path : paths) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && made.pdf.contains(f.readAll()))
            ++unchanged;
    }
    state.counters["pages"] = made.pages;
    state.counters["jpegs_unchanged"] = unchanged;
    state.counters["photos_MB"] = double(pictures) / 1048576.0;
    state.counters["pdf_MB"] = double(made.pdf.size()) / 1048576.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["peak_over_start_MB"] = double(peak - before) / 1024.0;
}
BENCHMARK(BM_ImagePdfOfPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
