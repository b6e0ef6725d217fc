// The receipt's line grid filled again from a 200-line receipt and drawn, as after every saved line.

#include "pos/screens/pos_receipt_panel.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table_controller.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>

namespace {

using namespace zuv;

// The refill never calls the service.
class NoTransport : public pos::PosTransport
{
public:
    // The co_return makes this a coroutine that finishes at once with an empty object.
    QCoro::Task<QJsonObject> post(QString, QJsonObject, std::chrono::seconds) override { co_return QJsonObject(); }
};

// The revision doubles as the snapshot. With 200 lines the codes run from 1001 to 1200 without a
// repeat.
QJsonObject receiptOf(int lines, int revision)
{
    QJsonArray rows;
    for (int i = 0; i < lines; ++i)
        rows.append(QJsonObject{{"auto", i + 1}, {"rbr", i + 1}, {"sifra", QString::number(1001 + i % 300)},
                                {"naziv", QStringLiteral("Artikal %1").arg(i)}, {"kolicina", "1.5"}, {"cena", "1234.56"}});
    return {{"document", QJsonObject{{"pos_id", "bench"}, {"revizija", revision}, {"status", "OPEN"}}},
            {"lines", rows},
            {"snapshot", QString::number(revision)},
            {"entry", QJsonObject{{"barcode_enabled", true}}}};
}

void BM_LineGridRefillOf200LineReceipt(benchmark::State& state)
{
    NoTransport transport;
    pos::PosRepository repository(transport, QStringLiteral("00123"), QStringLiteral("2026"));
    ZuvTableController controller;
    ZuvFocusNode focus;
    pos::PosReceiptPanel::Inputs inputs;
    // The panel gets plain pointers, so controller and focus are declared before it and are
    // destroyed after it.
    inputs.controller = &controller;
    inputs.focusNode = &focus;
    pos::PosReceiptPanel panel(repository, inputs);
    panel.resize(1150, 700);
    panel.show();
    // The two receipts differ only in revision and snapshot. Taking them in turn gives the panel
    // another document in each pass, so it never gets the one it already shows; the first pass
    // takes revision 2.
    const QJsonObject views[2] = {receiptOf(200, 1), receiptOf(200, 2)};
    int i = 0;
    for (auto _ : state) {
        panel.setData(views[++i % 2], true);
        // Drawn as well: the refill the cashier sees.
        benchmark::DoNotOptimize(panel.grid()->grab());
        benchmark::DoNotOptimize(panel.grid()->displayedCount());
    }
    // Checked once, after the loop: a grid that dropped lines would have been quicker to draw.
    if (panel.grid()->displayedCount() != 200)
        state.SkipWithError("the grid lost lines");
}
BENCHMARK(BM_LineGridRefillOf200LineReceipt)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
