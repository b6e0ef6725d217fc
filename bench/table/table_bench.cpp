// The grid with 100,000 rows: first paint, paging and arrow repaints, footer totals after a change
// and one typed search character.
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

constexpr int kRows = 100000;

QList<ZuvTableRow> bigRows()
{
    QList<ZuvTableRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.append({{"RBR", i + 1},
                     {"KONTO", QString::number(2000 + i % 7000)},
                     {"NAZIV", QStringLiteral("Stavka naloga %1").arg(i + 1)},
                     {"DUG", QStringLiteral("%1,%2").arg(i % 100000).arg(i % 100, 2, 10, QChar('0'))},
                     {"POT", QStringLiteral("%1.50").arg(i % 3000)},
                     {"IZNOS", i % 977}});
    }
    return rows;
}

ZuvTableConfig bigConfig()
{
    ZuvTableConfig c;
    auto column = [](const char* key, double width, bool numeric) {
        ZuvTableColumn col;
        col.key = key;
        col.title = key;
        col.width = width;
        col.numeric = numeric;
        return col;
    };
    c.columns = {column("RBR", 60, true), column("KONTO", 90, false), column("NAZIV", 260, false),
                 column("DUG", 120, true), column("POT", 120, true), column("IZNOS", 120, true)};
    c.numberKey = "RBR";
    c.searchKey = "NAZIV";
    return c;
}

ZuvTableParams bigParams()
{
    ZuvTableParams p;
    p.showFooter = true;
    return p;
}

struct Grid
{
    Grid()
    {
        table.resize(1100, 700);
        image = QImage(table.size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The whole grid as the window's backing store gets it: rows, header, footer and gutter.
    void paint()
    {
        table.render(&image);
    }
    // The first paint and the totals that follow it, as the event loop would run them.
    void settle()
    {
        paint();
        QCoreApplication::processEvents();
        paint();
    }
    void key(int k, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(&table, &e);
    }
    ZuvTable table;
    QImage image;
};

const QList<ZuvTableRow>& rowsOnce()
{
    static const QList<ZuvTableRow> rows = bigRows();
    return rows;
}

// The rows paint at once; the totals of a list this long follow in the next turn of the event loop.
void FirstPaint(benchmark::State& state)
{
    const QList<ZuvTableRow>& rows = rowsOnce();
    for (auto _ : state) {
        Grid g;
        g.table.build(rows, bigConfig(), bigParams());
        g.paint();
        benchmark::DoNotOptimize(g.image.bits());
    }
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond);

void FirstPaintWithoutFooter(benchmark::State& state)
{
    const QList<ZuvTableRow>& rows = rowsOnce();
    for (auto _ : state) {
        Grid g;
        g.table.build(rows, bigConfig(), {});
        g.paint();
        benchmark::DoNotOptimize(g.image.bits());
    }
}
BENCHMARK(FirstPaintWithoutFooter)->Unit(benchmark::kMillisecond);

void FooterTotalsFromScratch(benchmark::State& state)
{
    Grid g;
    QList<ZuvTableRow> rows = rowsOnce();
    for (auto _ : state) {
        // Every row read afresh from the owner: nothing to reuse.
        state.PauseTiming();
        for (ZuvTableRow& row : rows)
            row.detach();
        state.ResumeTiming();
        g.table.build(rows, bigConfig(), bigParams());
        benchmark::DoNotOptimize(g.table.footerText(3));
    }
}
BENCHMARK(FooterTotalsFromScratch)->Unit(benchmark::kMillisecond);

// One key and the repaint it causes, going forth and back so the selection stays inside the list.
void repaintAfterKey(benchmark::State& state, int forward, int back, int period)
{
    Grid g;
    g.table.build(rowsOnce(), bigConfig(), bigParams());
    g.table.show();
    g.settle();
    int presses = 0;
    for (auto _ : state) {
        g.key(++presses % (2 * period) < period ? forward : back);
        g.paint();
    }
}

void PageDownRepaint(benchmark::State& state)
{
    repaintAfterKey(state, Qt::Key_PageDown, Qt::Key_PageUp, 200);
}
BENCHMARK(PageDownRepaint)->Unit(benchmark::kMillisecond);

void ArrowRepaint(benchmark::State& state)
{
    repaintAfterKey(state, Qt::Key_Down, Qt::Key_Up, 1000);
}
BENCHMARK(ArrowRepaint)->Unit(benchmark::kMillisecond);

// A list a little longer than the window: the scroll thumb stands most of the grid's height.
void ShortListArrowRepaint(benchmark::State& state)
{
    Grid g;
    const QList<ZuvTableRow> rows = rowsOnce().mid(0, 30);
    g.table.build(rows, bigConfig(), bigParams());
    g.table.show();
    g.settle();
    int presses = 0;
    for (auto _ : state) {
        g.key(++presses % 40 < 20 ? Qt::Key_Down : Qt::Key_Up);
        g.paint();
    }
}
BENCHMARK(ShortListArrowRepaint)->Unit(benchmark::kMillisecond);

void FooterTotalsAfterChange(benchmark::State& state)
{
    Grid g;
    QList<ZuvTableRow> rows = rowsOnce();
    g.table.build(rows, bigConfig(), bigParams());
    int n = 0;
    for (auto _ : state) {
        ++n;
        rows[n % kRows]["DUG"] = QString::number(n);
        g.table.setRows(rows);
        benchmark::DoNotOptimize(g.table.footerText(3));
    }
}
BENCHMARK(FooterTotalsAfterChange)->Unit(benchmark::kMillisecond);

void TypedSearchCharacter(benchmark::State& state)
{
    Grid g;
    g.table.build(rowsOnce(), bigConfig(), bigParams());
    g.table.show();
    g.settle();
    for (auto _ : state) {
        // "Stavka naloga 99999": the match stands near the end of the list.
        state.PauseTiming();
        g.table.search().reset();
        for (QChar c : QStringLiteral("Stavka naloga 9999"))
            g.table.search().append(QString(c), 0);
        state.ResumeTiming();
        g.key(Qt::Key_9, {}, QStringLiteral("9"));
        g.paint();
    }
    if (g.table.selectedIndex() != 99998)
        state.SkipWithError("the typed search did not find the row");
}
BENCHMARK(TypedSearchCharacter)->Unit(benchmark::kMillisecond);

} // namespace
