// A goods document of 1,000 items on its page: the server's reply read into the detail, and the
// items grid built from it with its footer of exact totals.

#include "goods/rob_document_inline_table.h"
#include "goods/robno_document_page.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Times the opening of a goods document from the bytes of a server reply to a painted grid. The
// reply is made once by reply() and kept as compact JSON; each round parses it into a
// RobDocumentDetail, hands that to the inline table through a setup, computes the sums and
// repaints. The table, its controller and the session live across the rounds, so a round rebuilds
// the grid in an existing widget, as when another document is opened in the same window.
constexpr int kItems = 1000;

QByteArray reply()
{
    QJsonArray rows;
    QJsonObject itemTotals;
    for (int i = 1; i <= kItems; ++i) {
        // Three times the row number, with the row number modulo 100 as two decimals: row 205
        // gives 615.05. The same text serves as the row's cena2 and as the osnovica in its item
        // totals.
        const QString value = QStringLiteral("%1.%2").arg(i * 3).arg(i % 100, 2, 10, QChar(u'0'));
        rows.append(QJsonObject{{"rbr", i},
                                {"sifra", QString::number(1000 + i % 300)},
                                {"naziv", QStringLiteral("Artikal %1").arg(i)},
                                {"jm", "kom"},
                                {"opis", QStringLiteral("%1, Artikal %2").arg(1000 + i % 300).arg(i)},
                                {"kolicina", QString::number(i % 17 + 1)},
                                {"cena", QStringLiteral("%1.50").arg(i % 90 + 10)},
                                {"rabat", "0"},
                                {"porez", i % 3 ? "20.00" : "10.00"},
                                {"cena2", value},
                                {"stavka_opis", ""},
                                {"stanje_magacina", "12.5"}});
        // The totals of an item are found by its rbr written as text, so the keys here must match
        // the rbr of the rows.
        itemTotals.insert(QString::number(i), QJsonObject{{"osnovica", value}, {"porez", "1.00"}, {"stopa", "20"}});
    }
    // The rows carry more fields than there are columns: sifra and naziv have none of their own
    // and appear joined in opis.
    const QJsonArray columns{
        QJsonObject{{"field", "rbr"}, {"title", "R.br"}, {"width", 60}, {"numeric", true}, {"decimals", 0}},
        QJsonObject{{"field", "opis"}, {"title", "Šifra, naziv"}, {"width", 300}},
        QJsonObject{{"field", "kolicina"}, {"title", "Količina"}, {"width", 105}, {"numeric", true}, {"decimals", 3}},
        QJsonObject{{"field", "cena"}, {"title", "Cena"}, {"width", 110}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "porez"}, {"title", "PDV %"}, {"width", 75}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "cena2"}, {"title", "Vrednost"}, {"width", 120}, {"numeric", true}, {"decimals", 2}}};
    const QJsonObject header{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "2"}, {"items_editable", true}, {"show_stock", true},
                             {"item_extra_fields", QJsonObject{{"opis", QJsonObject{{"label", "Opis stavke"}, {"length", 60}}}}}};
    // The document totals are fixed texts, not sums of the rows above.
    const QJsonObject body{{"header", header},
                           {"columns", columns},
                           {"rows", rows},
                           {"item_totals", itemTotals},
                           {"totals", QJsonObject{{"kolicina", "9000"}, {"n_cena", "123456.78"}, {"porez", "23456.78"}, {"cena2", "123456.78"}}},
                           {"tax_rates", QJsonArray{QJsonObject{{"stopa", "20"}, {"iznos", "20000.00"}}}}};
    // Returned as bytes and not as an object, so that the parsing can be part of the timed loop.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void BM_DocumentOfAThousandItemsOpens(benchmark::State& state)
{
    const QByteArray bytes = reply();
    AppSession session;
    session.storedFirmId = QStringLiteral("00123");
    session.posGod = QStringLiteral("2026");
    session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    // Declared before the table and therefore destroyed after it; the setup passes its address, so
    // it has to outlive every build.
    ZuvTableController controller;
    RobDocumentInlineTable table(RobApi(session.workServerUrl), session);
    table.resize(1100, 600);
    table.show();
    // Handles the events of the first showing now, so that they do not fall into the first timed
    // round.
    QApplication::processEvents();
    for (auto _ : state) {
        const RobDocumentDetail detail = RobDocumentDetail::fromJson(QJsonDocument::fromJson(bytes).object());
        // A new setup is needed in each round because build() takes it by move. The detail is
        // copied into it, which leaves the local one whole for documentSums() below.
        RobDocumentInlineSetup setup;
        setup.detail = detail;
        setup.footerValues = RobnoDocumentPage::footerValues(detail);
        setup.controller = &controller;
        setup.selectedIndex = 0;
        setup.editable = true;
        table.build(std::move(setup));
        const QVariantMap sums = RobnoDocumentPage::documentSums(detail);
        benchmark::DoNotOptimize(sums);
        // repaint() paints before it returns, whereas update() would only queue the painting and
        // leave it outside the measurement.
        table.table()->viewport()->repaint();
    }
    state.SetLabel("reply parsed, grid built and painted");
}
BENCHMARK(BM_DocumentOfAThousandItemsOpens)->Unit(benchmark::kMillisecond);

} // namespace
