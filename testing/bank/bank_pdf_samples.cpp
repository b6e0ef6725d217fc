/*
 * Draws test pages into a PDF, once as real text and once as pictures of that text. `place` turns
 * page fractions into points for both the painting lambda and `bankSamplePdfPlacements`, so the
 * boxes a test gets are computed like the drawn ones. `bankSampleImagePdf` runs the pages through
 * `bankSamplePdf`, renders the result and paints each bitmap into a second document.
 */
#include "testing/bank/bank_pdf_samples.h"

#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/layout/zuv_pdf_text.h"

#include "platform/pdf/zuv_pdf_engine.h"

#include <QPainter>

namespace zuv::test {

namespace {

ZuvTextStyle styleOf(const BankSamplePdfText& text)
{
    ZuvTextStyle style;
    style.face = ZuvPdfFace::standard(text.bold ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica"));
    style.size = text.size;
    style.wrap = false;
    return style;
}

// The region gives only the centre; the box takes its size from the measured text and may exceed
// the region. On a page 595 points wide, x0 = 0 and x1 = 0.5 give cx = 148.75, so a text 40 points
// wide runs from 128.75 to 168.75.
BankSamplePdfPlacement place(const BankSamplePdfPage& page, const BankSamplePdfText& text)
{
    const ZuvTextStyle style = styleOf(text);
    const double width = ZuvTextMeasure::width(style.face, style.size, text.text);
    const double height = ZuvTextMeasure::lineHeight(style.face, style.size);
    const double cx = (text.x0 + text.x1) / 2 * page.size.width();
    const double cy = (text.y0 + text.y1) / 2 * page.size.height();
    return {text.text, cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

} // namespace

double bankSamplePdfTextWidth(const QString& text, double size)
{
    return ZuvTextMeasure::width(ZuvPdfFace::standard(QStringLiteral("Helvetica")), size, text);
}

QList<BankSamplePdfPlacement> bankSamplePdfPlacements(const BankSamplePdfPage& page)
{
    QList<BankSamplePdfPlacement> placements;
    for (const BankSamplePdfText& text : page.texts)
        placements.append(place(page, text));
    return placements;
}

QByteArray bankSamplePdf(const QList<BankSamplePdfPage>& pages)
{
    ZuvPdfDocument document;
    for (const BankSamplePdfPage& page : pages) {
        ZuvPdfPageSpec spec;
        spec.size = page.size;
        // Captured by value, so the lambda keeps its own page and does not depend on the loop's
        // reference.
        document.addPage(spec, [page](QPainter& painter) {
            for (const BankSamplePdfText& text : page.texts) {
                const ZuvTextStyle style = styleOf(text);
                const BankSamplePdfPlacement at = place(page, text);
                // Word by word, with no blank glyph drawn: the writer's fonts map the blank glyph to a
                // tab in their text layer, and a statement's own PDFs carry plain blanks or none.
                const QStringList words = text.text.split(u' ');
                // The words already passed, with a blank after each: its width is the next word's
                // offset. A double blank gives an empty word, which still adds its blank here and
                // keeps later words in place.
                QString before;
                for (const QString& word : words) {
                    const double x = at.left + ZuvTextMeasure::width(style.face, style.size, before);
                    ZuvTextLayout(word, style, ZuvTextMeasure::width(style.face, style.size, word) + 1).paint(painter, x, at.top);
                    before += word + u' ';
                }
            }
            // Rules as filled bars: a pen line would come out as a hairline.
            for (const BankSamplePdfPage::Rule& rule : page.rules) {
                const double y = rule.y * page.size.height();
                painter.fillRect(QRectF(QPointF(rule.x0 * page.size.width(), y - 0.6),
                                        QPointF(rule.x1 * page.size.width(), y + 0.6)),
                                 Qt::black);
            }
        });
    }
    return document.save();
}

QByteArray bankSampleImagePdf(const QList<BankSamplePdfPage>& pages, double pixelsPerPoint)
{
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(bankSamplePdf(pages), QStringLiteral("scan.pdf"));
    ZuvPdfDocument document;
    for (int p = 0; p < pages.size(); ++p) {
        const QSizeF size = pages[p].size;
        const QImage image = engine->render(p, int(size.width() * pixelsPerPoint), int(size.height() * pixelsPerPoint), Qt::white)
                                 .convertToFormat(QImage::Format_RGB32);
        ZuvPdfPageSpec spec;
        spec.size = size;
        // Pixel sizes are cut to whole numbers above; stretching the bitmap over the full page
        // leaves no uncovered edge.
        document.addPage(spec, [image, size](QPainter& painter) { painter.drawImage(QRectF(QPointF(0, 0), size), image); });
    }
    return document.save();
}

} // namespace zuv::test
