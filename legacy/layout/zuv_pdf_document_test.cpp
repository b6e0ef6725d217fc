/*
 * Checks text measuring, page flow, barcodes and painter state, mostly by building a document,
 * saving it and inspecting the resulting PDF. Small helpers supply a style, a paper and blocks,
 * which a test puts into a flow. Adding the flow lays its pages out at once, so page counts and
 * layout errors show before anything is painted. Saving paints the pages later, and text, fonts
 * and paper sizes are checked on those bytes. A function given to addPage is run by the save, so
 * whatever it captures by reference must live until then.
 */
#include "legacy/layout/zuv_pdf_barcode.h"
#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Leaves every setting except face and size at its default. The standard face is cached by name,
// so calling this for every block reads the font file once.
ZuvTextStyle sans(qreal size = 10)
{
    ZuvTextStyle style;
    style.face = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
    style.size = size;
    return style;
}

// The 34-point margins leave about 527.3 by 773.9 points for content.
ZuvPdfPageSpec a4()
{
    return {QSizeF(595.275590551181, 841.8897637795275), QMarginsF(34, 34, 34, 34)};
}

ZuvPdfBlockPtr text(const QString& t, qreal size = 10)
{
    return std::make_shared<ZuvPdfTextBlock>(t, sans(size));
}

// The height is the same at any width and needs no font metrics, so the page breaks in the tests
// below can be worked out by hand.
ZuvPdfBlockPtr fixed(qreal height)
{
    return std::make_shared<ZuvPdfPaintBlock>(height, [](QPainter& p, const QRectF& box) {
        p.setPen(QPen(Qt::black, 0.5));
        p.drawRect(box);
    });
}

TEST(ZuvTextMeasure, WidthIsTheFaceAdvanceAtTheSize)
{
    const ZuvPdfFace face = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
    // Liberation Sans keeps Helvetica's advances: "0" is 0.556 em.
    EXPECT_NEAR(ZuvTextMeasure::width(face, 10, QStringLiteral("00")), 11.12, 0.05);
    // Advances grow in proportion to the size, so twice the size gives twice the width, with the
    // tolerance doubled to match.
    EXPECT_NEAR(ZuvTextMeasure::width(face, 20, QStringLiteral("00")), 22.24, 0.1);
    EXPECT_EQ(ZuvTextMeasure::width(face, 10, QString()), 0);
}

TEST(ZuvTextLayout, WrapsAtBlanksAndBreaksOverlongWords)
{
    const ZuvTextLayout wrapped(QStringLiteral("jedan dva tri četiri"), sans(), 45);
    EXPECT_GT(wrapped.lines().size(), 1);
    // Every line must fit the width, not just the first; the extra 0.001 absorbs floating-point
    // rounding.
    for (int i = 0; i < wrapped.lines().size(); ++i)
        EXPECT_LE(ZuvTextMeasure::width(sans().face, 10, wrapped.lines()[i]), 45.001) << i;
    // Joining with one blank restores the input, so a break uses up its blank and loses no other
    // character.
    EXPECT_EQ(wrapped.lines().join(QLatin1Char(' ')), QStringLiteral("jedan dva tri četiri"));

    // An "A" is about 0.667 em, or 6.67 points here, so four fit in 30 points and twenty need
    // about five lines. There is no blank to break at, and joining with nothing shows that no
    // hyphen or blank was put in.
    const ZuvTextLayout word(QStringLiteral("AAAAAAAAAAAAAAAAAAAA"), sans(), 30);
    EXPECT_GT(word.lines().size(), 3);
    EXPECT_EQ(word.lines().join(QString()), QStringLiteral("AAAAAAAAAAAAAAAAAAAA"));

    // With wrapping off the width of 20 is ignored, and only the newline in the text starts
    // another line.
    ZuvTextStyle noWrap = sans();
    noWrap.wrap = false;
    const ZuvTextLayout kept(QStringLiteral("jedan dva tri četiri\ndrugi"), noWrap, 20);
    EXPECT_EQ(kept.lines(), QStringList({QStringLiteral("jedan dva tri četiri"), QStringLiteral("drugi")}));
}

TEST(ZuvPdfDocument, HeadersAndFootersKnowThePageCount)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow flow;
    flow.page = a4();
    // Runs once while the page is laid out, with the count so far, and again on saving with the
    // final count, so it must give a valid block for both.
    flow.header = [](int page, int count) {
        return text(QStringLiteral("Strana %1 od %2").arg(page).arg(count));
    };
    flow.footer = [](int, int) { return text(QStringLiteral("Podnožje Ђорђе")); };
    for (int i = 0; i < 120; ++i)
        flow.body.append({text(QStringLiteral("Red %1 čćšžđ ČĆŠŽĐ").arg(i)), {}, 0, true});
    doc.addFlow(std::move(flow));
    ASSERT_GE(doc.pageCount(), 2);
    const int pages = doc.pageCount();
    const test::PdfFile pdf(doc.save());
    EXPECT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded()) << pdf.fonts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pdf.pageCount(), pages);
    const QString all = pdf.text();
    // Page 1 was laid out before the later pages existed, so it can show the final count only if
    // its header was built again on saving.
    EXPECT_TRUE(all.contains(QStringLiteral("Strana 1 od %1").arg(pages)));
    // One arg call fills both places with the same number, which gives the last page's header.
    EXPECT_TRUE(all.contains(QStringLiteral("Strana %1 od %1").arg(pages)));
    EXPECT_TRUE(all.contains(QStringLiteral("Red 119 čćšžđ ČĆŠŽĐ")));
    EXPECT_TRUE(all.contains(QStringLiteral("Podnožje Ђорђе")));
    pdf.savePagePng(1, QStringLiteral("layout_flow_page1"));
}

// The rows may be split, yet the third moves down whole: being splittable matters only for a block
// taller than a page.
TEST(ZuvPdfDocument, RowsNeverSplitAcrossPages)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow flow;
    flow.page = {QSizeF(200, 200), QMarginsF(0, 0, 0, 0)};
    // Three rows of 80 points: two fit on a page of 200, the third starts the next page.
    for (int i = 0; i < 3; ++i)
        flow.body.append({fixed(80), {}, 0, true});
    doc.addFlow(std::move(flow));
    EXPECT_EQ(doc.pageCount(), 2);
}

TEST(ZuvPdfDocument, RowTallerThanAPageIsCutAtThePageEnds)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow flow;
    flow.page = {QSizeF(200, 200), QMarginsF(0, 0, 0, 0)};
    flow.header = [](int, int) { return fixed(20); };
    // 500 points of row on pages with 180 points of body: the row takes three pages, then the
    // small row follows on the third.
    flow.body.append({fixed(500), {}, 0, true});
    // The tall row uses 180 + 180 + 140 points, which leaves 40 on the third page, enough for
    // these 10 without a fourth.
    flow.body.append({fixed(10), {}, 0, true});
    doc.addFlow(std::move(flow));
    EXPECT_EQ(doc.pageCount(), 3);
    const test::PdfFile pdf(doc.save());
    EXPECT_TRUE(pdf.structureIsValid());
}

TEST(ZuvPdfDocument, BlockThatMayNotSplitFailsWhenTallerThanAPage)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow flow;
    flow.page = {QSizeF(200, 200), QMarginsF(0, 0, 0, 0)};
    flow.body.append({fixed(300), {}, 0, false});
    // The error comes from the layout itself, as 300 points exceed the 200-point page, so no save
    // is needed to see it.
    EXPECT_THROW(doc.addFlow(std::move(flow)), AppError);
}

TEST(ZuvPdfDocument, LazyBlocksSeeThePageCountWhenPlaced)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow flow;
    flow.page = {QSizeF(200, 200), QMarginsF(0, 0, 0, 0)};
    flow.body.append({fixed(150), {}, 0, true});
    int seen = 0;
    // The null block makes the flow call the builder instead. After 150 points, the gap of 6 and a
    // height of 100 would reach 256 on a 200-point page, so the block belongs on page 2. Page and
    // count are packed into one number, and 22 means page 2 of 2.
    flow.body.append({nullptr, [&seen](int page, int count) {
                          seen = page * 10 + count;
                          return fixed(100);
                      },
                      6, false});
    doc.addFlow(std::move(flow));
    EXPECT_EQ(seen, 22);
}

TEST(ZuvPdfDocument, FlowsOfSeveralPaperSizesShareOneDocument)
{
    ZuvPdfDocument doc;
    ZuvPdfFlow first;
    first.page = a4();
    first.body.append({text(QStringLiteral("prvi")), {}, 0, true});
    doc.addFlow(std::move(first));
    // This flow has no body but still yields a page, and its header carries on the document's
    // numbering, so it reads 2 and not 1.
    ZuvPdfFlow second;
    second.page = {QSizeF(841.8897637795275, 595.275590551181), QMarginsF(20, 20, 20, 20)};
    second.header = [](int page, int) { return text(QStringLiteral("strana %1").arg(page)); };
    doc.addFlow(std::move(second));
    doc.addPage(a4(), [](QPainter& p) {
        p.setPen(Qt::black);
        p.drawLine(QLineF(10, 10, 100, 100));
    });
    EXPECT_EQ(doc.pageCount(), 3);
    const test::PdfFile pdf(doc.save());
    EXPECT_TRUE(pdf.structureIsValid());
    EXPECT_EQ(pdf.pageCount(), 3);
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("strana 2")));
    // The -f and -l options limit the report to page 2. Its paper is wider than high, so a page
    // that took the first flow's size would not match.
    const QString info = test::runPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                     QStringLiteral("-l"), QStringLiteral("2"), pdf.path()})
                             .output;
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595"))) << info.toStdString();
}

TEST(ZuvPdfBarcode, DrawsEverySymbology)
{
    ZuvPdfDocument doc;
    doc.addPage(a4(), [](QPainter& p) {
        const ZuvPdfFace face = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
        zuvPaintBarcode(p, QRectF(40, 40, 100, 100), ZuvBarcodeKind::Qr, QStringLiteral("https://example.test/ček"), false, face);
        zuvPaintBarcode(p, QRectF(40, 200, 200, 60), ZuvBarcodeKind::Code39, QStringLiteral("ABC123"), true, face);
        zuvPaintBarcode(p, QRectF(40, 300, 200, 60), ZuvBarcodeKind::Code128, QStringLiteral("Zuv-128"), true, face);
        // EAN-13 ends in a check digit; these are the twelve digits before it.
        zuvPaintBarcode(p, QRectF(40, 400, 200, 60), ZuvBarcodeKind::Ean13, QStringLiteral("590123412345"), true, face);
    });
    const test::PdfFile pdf(doc.save());
    EXPECT_TRUE(pdf.structureIsValid());
    // Finding the data by text extraction shows that it is on the page as real text and not only
    // as bars.
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("ABC123")));
    pdf.savePagePng(1, QStringLiteral("layout_barcodes"));
}

TEST(ZuvPdfBarcode, RefusesDataTheSymbologyCannotHold)
{
    // Painting straight onto an image brings the failure out at the call, whereas a page function
    // would not run until the document is saved.
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_THROW(zuvPaintBarcode(painter, QRectF(0, 0, 10, 10), ZuvBarcodeKind::Ean13, QStringLiteral("abc"), true, {}),
                 AppError);
}

// A table row hands its cells' plain text lines to the PDF as one glyph run per face and colour;
// the page must look exactly as when every cell draws its own text.
TEST(ZuvPdfDocument, RowTextInOneGlyphRunLooksLikeCellByCell)
{
    ZuvTextStyle red = sans(9);
    red.color = QColor(200, 0, 0);
    ZuvTextStyle bold = sans(11);
    bold.face = ZuvPdfFace::standard(QStringLiteral("Helvetica-Bold"));
    const ZuvTextLayout turned(QStringLiteral("Okrenut tekst"), sans(8), 60);
    // The two red cells stand apart, with other faces, a combining accent and a shape between
    // them, so runs grouped by face and colour have to gather text from cells that are not
    // neighbours.
    const QList<ZuvPdfBlockPtr> cells{
        text(QStringLiteral("Šifra 1001")),
        std::make_shared<ZuvPdfTextBlock>(QStringLiteral("Iznos 1.234,56"), red, ZuvPdfPadding{2, 2, 2, 2}, 0, ZuvVAlign::Bottom),
        std::make_shared<ZuvPdfTextBlock>(QStringLiteral("Ђорђе Јовановић"), bold),
        text(QStringLiteral("Cafe\u0301 sa znakom")),
        std::make_shared<ZuvPdfPaintBlock>(40,
                                           [turned](QPainter& p, const QRectF& box) {
                                               p.fillRect(box.adjusted(2, 2, -2, -2), QColor(230, 230, 240));
                                               // The drawing ends with the painter moved and
                                               // turned, which must not reach the cells painted
                                               // after it.
                                               p.translate(box.center());
                                               p.rotate(-30);
                                               // Half of the layout width of 60 is taken off, so
                                               // the text is centred across the turning point.
                                               turned.paint(p, -30, -5);
                                           }),
        text(QStringLiteral("jedan dva tri četiri pet šest")),
        std::make_shared<ZuvPdfTextBlock>(QStringLiteral("Crveno opet"), red),
    };
    // The widths add up to 500, the width given to the row's layout and to its box.
    const QList<qreal> widths{70, 80, 95, 75, 70, 50, 60};
    auto row = std::make_shared<ZuvPdfTableRow>(widths, cells);
    // This must come before both renderings: the cell-by-cell one paints the same cell objects and
    // never lays them out itself.
    const qreal height = row->layout(500);
    const QRectF box(20, 30, 500, height);
    const ZuvPdfPageSpec page{QSizeF(540, 120), QMarginsF()};

    auto rendered = [&page](std::function<void(QPainter&)> paint) {
        ZuvPdfDocument doc;
        doc.addPage(page, std::move(paint));
        return doc.save();
    };
    const QByteArray batched = rendered([row, box](QPainter& p) { row->paint(p, box); });
    const QByteArray separate = rendered([&cells, &widths, box, height](QPainter& p) {
        qreal x = box.left();
        for (int i = 0; i < cells.size(); ++i) {
            // Each cell gets the full row height, not its own, or the bottom-aligned cell would
            // land higher than it does in the row.
            cells[i]->paint(p, QRectF(x, box.top(), widths[i], height));
            x += widths[i];
        }
    });
    const test::PdfFile a(batched), b(separate);
    ASSERT_TRUE(a.structureIsValid());
    EXPECT_TRUE(a.everyFontEmbedded());
    for (const char* piece : {"Šifra 1001", "Iznos 1.234,56", "Ђорђе", "Јовановић", "Crveno opet", "četiri"})
        EXPECT_TRUE(a.text().contains(QString::fromUtf8(piece))) << piece;
    EXPECT_EQ(a.text(), b.text());
    QTemporaryDir dir;
    auto pixels = [&dir](const test::PdfFile& pdf, const QString& name) {
        const QString base = dir.filePath(name);
        pdf.savePagePng(1, QStringLiteral("layout_row_glyph_run_") + name);
        // A PGM file holds plain grey values, so equal bytes mean equal pixels. At 150 dpi the 540
        // by 120 point page becomes 1125 by 250 pixels.
        test::runPdfTool(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("150"),
                                                      QStringLiteral("-singlefile"), pdf.path(), base});
        QFile file(base + QStringLiteral(".pgm"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray one = pixels(a, QStringLiteral("batched")), other = pixels(b, QStringLiteral("separate"));
    // Without this, two renderings that both failed would be equal and pass.
    EXPECT_FALSE(one.isEmpty());
    EXPECT_TRUE(one == other);
}

TEST(PdfPainterState, ADrawingThatFailsHalfwayGivesThePainterItsStateBack)
{
    QStringList warnings;
    // The handler is a plain function pointer, so its lambda can capture nothing and reaches the
    // list through this static pointer.
    static QStringList* seen = nullptr;
    seen = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (seen)
            seen->append(text);
    });
    QImage image(200, 200, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        const QTransform before = painter.worldTransform();
        // Changes both the transform and the clip before it throws, so each has something to be
        // put back.
        auto failing = std::make_shared<ZuvPdfPaintBlock>(20, [](QPainter& p, const QRectF&) {
            p.translate(30, 30);
            p.setClipRect(QRectF(0, 0, 5, 5));
            throw ZuvError(QStringLiteral("PIC: neispravna veličina ili položaj"));
        });
        ZuvPdfStack stack(std::nullopt, true);
        // The child is also turned by 90 degrees inside a clipping stack, so the exception passes
        // through the stack's own painter changes as well as the block's.
        stack.add({10, 10, 100, failing, 90});
        stack.layout(200);
        EXPECT_THROW(stack.paint(painter, QRectF(0, 0, 200, 200)), ZuvError);
        EXPECT_EQ(painter.worldTransform(), before);
        EXPECT_FALSE(painter.hasClipping());
        // Qt warns here if a save was never matched by a restore, so the painter has to end while
        // the handler is still installed.
        painter.end();
    }
    // The old handler returns before the pointer is cleared, and the pointer must not outlive the
    // local list it refers to.
    qInstallMessageHandler(previous);
    seen = nullptr;
    EXPECT_TRUE(warnings.filter(QStringLiteral("saved states")).isEmpty()) << warnings.join(u'\n').toStdString();
}


} // namespace
} // namespace zuv
