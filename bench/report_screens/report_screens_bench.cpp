// Report screens speed: a CMD dialog with a 10,000 x 64 table laid out and shown, and the look-up
// picker filtering 100,000 partners for one more typed key.

#include "reports/screens/zuv_cmd_dialog.h"
#include "reports/screens/zuv_parameter_lookup.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <benchmark/benchmark.h>

namespace {

using namespace zuv;

// Measures the CMD dialog and the look-up grid in this process, with the question and the rows
// made in memory. The data is built before the timed loops; inside them the widgets receive it and
// pending Qt events are processed, so layout and painting that are due count as well. The dialog
// is made and destroyed in each pass, while the look-up keeps one filter, model and grid and
// changes the rows.
QVariantMap tableQuestion(int rows, int columns)
{
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings.append(QStringLiteral("Kolona %1").arg(c + 1));
    QVariantList data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells.append(QStringLiteral("R%1K%2").arg(r).arg(c));
        data.append(cells);
    }
    auto bounds = [](double x, double y, double w, double h) {
        return QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), w}, {QStringLiteral("height"), h}};
    };
    const QVariantMap table{{QStringLiteral("id"), QStringLiteral("2")}, {QStringLiteral("kind"), QStringLiteral("table")},
                            {QStringLiteral("parent"), QStringLiteral("1")}, {QStringLiteral("value_type"), QStringLiteral("null")},
                            {QStringLiteral("value"), QVariant()}, {QStringLiteral("items"), QVariantList()},
                            {QStringLiteral("readonly"), false}, {QStringLiteral("caption"), QString()},
                            {QStringLiteral("enabled"), true}, {QStringLiteral("visible"), true}, {QStringLiteral("active"), true},
                            {QStringLiteral("columns"), headings}, {QStringLiteral("rows"), data},
                            {QStringLiteral("selected_row"), 1}, {QStringLiteral("bounds"), bounds(10, 10, 900, 500)}};
    // The window starts as a copy of the table, so keys not replaced or removed below, such as
    // bounds and enabled, keep the table's values.
    QVariantMap window = table;
    window.insert(QStringLiteral("id"), QStringLiteral("1"));
    window.insert(QStringLiteral("kind"), QStringLiteral("dialog"));
    window.insert(QStringLiteral("parent"), QString());
    window.insert(QStringLiteral("caption"), QStringLiteral("Stavke"));
    // Large enough for the table, whose bounds end at 10 + 900 = 910 across and 10 + 500 = 510
    // down.
    window.insert(QStringLiteral("size"), QVariantList{920.0, 540.0});
    // Without these removals the window would carry the headings and the 10,000 rows a second
    // time.
    window.remove(QStringLiteral("columns"));
    window.remove(QStringLiteral("rows"));
    return {{QStringLiteral("kind"), QStringLiteral("cmd_dialog")},
            {QStringLiteral("id"), QStringLiteral("local-1")},
            {QStringLiteral("window"), window},
            {QStringLiteral("controls"), QVariantList{table}},
            {QStringLiteral("error"), QVariant()},
            {QStringLiteral("focus"), QVariant()}};
}

void BM_CmdDialogWithLargeTable(benchmark::State& state)
{
    const QVariantMap question = tableQuestion(10000, 64);
    for (auto _ : state) {
        ZuvCmdDialog dialog(question);
        dialog.resize(960, 620);
        dialog.show();
        QCoreApplication::processEvents();
        // The id 2 is the table's in the question. The cast gives null for a missing widget and
        // for one of another class, so the test below covers both before it reads the sizes.
        auto* table = qobject_cast<QTableWidget*>(dialog.widgetFor(QStringLiteral("2")));
        if (!table || table->rowCount() != 10000 || table->columnCount() != 64) {
            state.SkipWithError("the table was not laid out");
            break;
        }
    }
}
BENCHMARK(BM_CmdDialogWithLargeTable)->Unit(benchmark::kMillisecond);

QList<ZuvLookupRow> partners(int count)
{
    QList<ZuvLookupRow> rows;
    rows.reserve(count);
    static const char* const kNames[] = {"Petrović", "Jovanović", "Nikolić", "Marković", "Đorđević", "Stojanović"};
    // The number is padded with spaces on the left to six places, and the names repeat every six
    // rows: row 3 is Marković trgovina 3 d.o.o. fromUtf8 is needed for the letters outside ASCII.
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("%1").arg(i, 6), QString::fromUtf8(kNames[i % 6]) + QStringLiteral(" trgovina %1 d.o.o.").arg(i), {}});
    return rows;
}

// One more key typed into the search: the rows filtered again and the grid shown with them.
void BM_LookupFilterPerKey(benchmark::State& state)
{
    const ZuvLookupFilter rows(partners(100000));
    ZuvLookupRowsModel model;
    QTableView grid;
    grid.setModel(&model);
    grid.resize(720, 480);
    grid.show();
    const QStringList searches{QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mar"), QStringLiteral("mark"),
                               QStringLiteral("marko"), QStringLiteral("markov")};
    int at = 0;
    for (auto _ : state) {
        // The searches come round in turn: after markov the next pass filters for m again, so the
        // mean covers short and long texts.
        model.setRows(rows.filter(searches.at(at++ % searches.size())));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_LookupFilterPerKey)->Unit(benchmark::kMillisecond);

} // namespace
