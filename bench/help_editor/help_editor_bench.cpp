// The rich-document editor's hot paths: a keystroke in a cell of a 1,000 × 20 table holding
// 2,000,000 characters written back into its embed and the document (also in a cell of 600
// characters; the target is 30 ms); pagination of 50 pages with
// tables and pictures, cold and warm; a "find next" over text and every cell; a replace-all of
// 5,000 hits as one change; the paged editor's sheets of the fifty pages, cold and per keystroke.
#include "ui/help/document/zuv_delta.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_search.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <QTextFrame>
#include <benchmark/benchmark.h>

namespace zuv {
namespace {

ZuvDocMap single(const QString& key, ZuvDocValue value)
{
    ZuvDocMap map;
    map.set(key, std::move(value));
    return map;
}

ZuvHelpTable bigTable(int rows, int columns, int cellLength)
{
    ZuvHelpTable table = ZuvHelpTable::empty(rows, columns);
    const QString text = QString(cellLength, u'x');
    for (auto& row : table.rows)
        for (auto& cell : row)
            cell = ZuvDocList{ZuvDocValue(single(QStringLiteral("insert"), text + u'\n'))};
    return table;
}

QString picture()
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// About fifty A4 pages: paragraphs, a small table and a picture every few paragraphs.
ZuvDelta fiftyPages()
{
    ZuvDelta d;
    const QString image = picture();
    const ZuvHelpTable small = bigTable(4, 3, 12);
    for (int i = 0; i < 800; ++i) {
        d.insert(QStringLiteral("Odeljak %1: tekst uputstva sa dovoljno reči da se prelomi u dva ili tri reda na strani A4, "
                                "dokument i napomena %1.\n").arg(i));
        if (i % 20 == 5)
            d.insertEmbed(small.embed()).insert(QStringLiteral("\n"));
        if (i % 25 == 7)
            d.insertEmbed(ZuvDocValue(single(QStringLiteral("image"), image)), single(QStringLiteral("style"), QStringLiteral("width:40.00%")))
                .insert(QStringLiteral("\n"));
    }
    return d;
}

// The table after "Tabela:", measured once, as the editor has it on screen before the first keystroke.
void loadMeasured(ZuvRichTextController& controller, const ZuvHelpTable& table)
{
    controller.load(ZuvDelta().insert(QStringLiteral("Tabela:\n")).insertEmbed(table.embed()).insert(QStringLiteral("\n")));
    controller.writeTable(8, table, false);
}

void BM_CellKeystrokeWrittenBack(benchmark::State& state)
{
    // 1,000 × 20 cells of 99 characters and a line break: 2,000,000 characters.
    ZuvHelpTable table = bigTable(1000, 20, 99);
    ZuvRichTextController controller;
    loadMeasured(controller, table);
    int keystroke = 1;
    for (auto _ : state) {
        // The cell's change, the table written back into its embed, the embed into the document.
        ZuvHelpTable::Cell& cell = table.rows[500][10];
        const ZuvDelta edited = ZuvDelta::fromDocument(cell).compose(ZuvDelta().retain(keystroke % 50).insert(QStringLiteral("č")));
        cell = edited.toDocument();
        controller.writeTable(8, table, keystroke > 0);
        ++keystroke;
        benchmark::DoNotOptimize(controller.length());
    }
}
BENCHMARK(BM_CellKeystrokeWrittenBack)->Unit(benchmark::kMillisecond);

// The same keystroke in a cell that has grown to 600 characters: the row is encoded and measured
// again, the other 999 keep their text and heights.
void BM_CellKeystrokeInALongCell(benchmark::State& state)
{
    ZuvHelpTable table = bigTable(1000, 20, 99);
    table.rows[500][10] = ZuvDocList{ZuvDocValue(single(QStringLiteral("insert"), QString(600, u'y') + u'\n'))};
    ZuvRichTextController controller;
    loadMeasured(controller, table);
    int keystroke = 1;
    for (auto _ : state) {
        ZuvHelpTable::Cell& cell = table.rows[500][10];
        // Typing and deleting in turn keeps the cell at 600 and 601 characters.
        ZuvDelta change = ZuvDelta().retain(300);
        if (keystroke % 2 == 0)
            change.insert(QStringLiteral("č"));
        else
            change.remove(1);
        cell = ZuvDelta::fromDocument(cell).compose(change).toDocument();
        controller.writeTable(8, table, keystroke > 0);
        ++keystroke;
        benchmark::DoNotOptimize(controller.length());
    }
}
BENCHMARK(BM_CellKeystrokeInALongCell)->Unit(benchmark::kMillisecond);

void BM_PaginateFiftyPagesCold(benchmark::State& state)
{
    const ZuvDelta document = fiftyPages();
    size_t pages = 0;
    for (auto _ : state) {
        ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
        pages = ZuvEditorPagination::split(document, estimates, ZuvHeightCache(ZuvEditorPagination::kRenderedCapacity)).size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PaginateFiftyPagesCold)->Unit(benchmark::kMillisecond);

void BM_PaginateFiftyPagesWarm(benchmark::State& state)
{
    const ZuvDelta document = fiftyPages();
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const ZuvHeightCache rendered(ZuvEditorPagination::kRenderedCapacity);
    ZuvEditorPagination::split(document, estimates, rendered);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvEditorPagination::split(document, estimates, rendered).size());
}
BENCHMARK(BM_PaginateFiftyPagesWarm)->Unit(benchmark::kMillisecond);

// The sheets as the paged editor lays them out: the document at a 120 % scale (the layout's
// device at 86 dots per inch), pages of 745.89 points between the root's margins.
struct Sheets
{
    QImage device{1, 1, QImage::Format_ARGB32};
    ZuvRichTextController controller;
    Sheets()
    {
        device.setDotsPerMeterX(int(86 / 0.0254));
        device.setDotsPerMeterY(int(86 / 0.0254));
        controller.setPageBreaks(true);
        ZuvEmbedObject::install(controller.document());
        controller.document()->documentLayout()->setPaintDevice(&device);
    }
    void load(const ZuvDelta& document)
    {
        const double scale = 86 / 72.0;
        controller.load(document);
        QTextDocument* doc = controller.document();
        QTextFrameFormat root = doc->rootFrame()->frameFormat();
        root.setTopMargin(40 * scale + 9);
        root.setBottomMargin(56 * scale + 9);
        root.setLeftMargin(0);
        root.setRightMargin(0);
        doc->setUndoRedoEnabled(false);
        doc->rootFrame()->setFrameFormat(root);
        doc->setUndoRedoEnabled(true);
        doc->setPageSize(QSizeF(515.28 * scale, 745.89 * scale + root.topMargin() + root.bottomMargin()));
        // As the editor does after a load: tall paragraphs get their own sheets.
        controller.markPageBreaks();
    }
};

void BM_SheetsFiftyPagesCold(benchmark::State& state)
{
    const ZuvDelta document = fiftyPages().insert(QStringLiteral("\f\nKraj\n"));
    size_t pages = 0;
    for (auto _ : state) {
        Sheets sheets;
        sheets.load(document);
        pages = ZuvRichTextController::pageStarts(sheets.controller.document()).size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_SheetsFiftyPagesCold)->Unit(benchmark::kMillisecond);

// A keystroke in the middle of the fifty pages: the change, its relayout and the pages counted again.
void BM_SheetsFiftyPagesKeystroke(benchmark::State& state)
{
    Sheets sheets;
    sheets.load(fiftyPages());
    const qsizetype middle = sheets.controller.length() / 2;
    ZuvRichTextController::pageStarts(sheets.controller.document());
    int keystroke = 0;
    for (auto _ : state) {
        if (keystroke++ % 2 == 0)
            sheets.controller.replace(middle, middle, ZuvDelta().insert(QStringLiteral("č")));
        else
            sheets.controller.replace(middle, middle + 1, ZuvDelta());
        sheets.controller.markPageBreaks();
        benchmark::DoNotOptimize(ZuvRichTextController::pageStarts(sheets.controller.document()).size());
    }
}
BENCHMARK(BM_SheetsFiftyPagesKeystroke)->Unit(benchmark::kMillisecond);

void BM_FindNextOverTextAndCells(benchmark::State& state)
{
    ZuvDelta document = fiftyPages();
    document.insertEmbed(bigTable(100, 10, 30).embed()).insert(QStringLiteral("\n"));
    const ZuvHelpSearchHit anchor{document.length() / 2, 0, 0, std::nullopt, std::nullopt};
    for (auto _ : state) {
        const auto hits = ZuvHelpSearch::matches(document, QStringLiteral("NAPOMENA 59"), false);
        benchmark::DoNotOptimize(ZuvHelpSearch::next(hits, anchor, true, true));
    }
}
BENCHMARK(BM_FindNextOverTextAndCells)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllFiveThousandHits(benchmark::State& state)
{
    ZuvDelta document;
    for (int i = 0; i < 5000; ++i)
        document.insert(QStringLiteral("red %1 sa reči dokument u sredini\n").arg(i));
    ZuvRichTextController controller;
    for (auto _ : state) {
        state.PauseTiming();
        controller.load(document);
        state.ResumeTiming();
        const ZuvDelta current = controller.delta();
        const auto hits = ZuvHelpSearch::matches(current, QStringLiteral("dokument"), false);
        controller.apply(ZuvHelpSearch::replaceAll(current, hits, QStringLiteral("spis")));
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_ReplaceAllFiveThousandHits)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// The part of a keystroke that writes the table's JSON.
void BM_CellTableEncode(benchmark::State& state)
{
    const ZuvHelpTable table = bigTable(1000, 20, 99);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.embed());
}
BENCHMARK(BM_CellTableEncode)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zuv
