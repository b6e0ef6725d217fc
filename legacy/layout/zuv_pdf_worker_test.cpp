/*
 * Compares background drawing with drawing on the calling thread, and checks how pictures, cancels
 * and failures pass between the two. Each test makes its own renderer, sets the hooks it needs and
 * feeds it reports from longReport, whose row count decides how many pages there are to draw.
 */
#include "legacy/layout/zuv_pdf_worker.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_frp_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::entry;
using test::report;

ZuvFrpPrepared longReport(int rows)
{
    QList<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data.append({QString::number(i), QStringLiteral("Stavka ~e{}a %1").arg(i)});
    ZuvFrpPrepared r = report({QStringLiteral("Rb"), QStringLiteral("Naziv")}, data);
    // The footer prints the page number, so the text compared between two PDFs also depends on how
    // the pages are numbered.
    r.sections[QStringLiteral("BFOOTER")] = {entry(QStringLiteral("Strana #[Page]"))};
    return r;
}

QByteArray png()
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ZuvPdfWorker, DrawsTheSamePdfAsTheCallersThreadWithPagesInOrder)
{
    ZuvFrpPdf pdf = createZuvReportPdf();
    QList<int> pages;
    // The hook runs on the calling thread, inside zuvRenderBackground, so a plain list needs no
    // lock.
    pdf.pageProgress = [&pages](int page) { pages.append(page); };
    const QList<ZuvFrpPrepared> reports = {longReport(150)};
    const test::PdfFile background(zuvRenderBackground(pdf, reports, [] { return false; }));
    ZuvFrpPdf local = createZuvReportPdf();
    const test::PdfFile direct(local.render(reports));
    ASSERT_TRUE(background.structureIsValid());
    EXPECT_EQ(background.pageCount(), direct.pageCount());
    EXPECT_EQ(background.text(), direct.text());
    QList<int> expected;
    for (int i = 1; i <= direct.pageCount(); ++i)
        expected.append(i);
    EXPECT_EQ(pages, expected);
}

TEST(ZuvPdfWorker, ReadsEachPictureOnceBeforeStarting)
{
    ZuvFrpPdf pdf = createZuvReportPdf();
    QStringList asked;
    pdf.imageLookup = [&asked](const QString& name) -> std::optional<QByteArray> {
        asked.append(name);
        if (name == QLatin1String("LOGO.PNG"))
            return png();
        return std::nullopt;
    };
    ZuvFrpPrepared r = longReport(3);
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#PIC:FILE:LOGO.PNG")), ZuvValue(),
                                            entry(QStringLiteral("#PIC:FILE:LOGO.PNG,X:40")), ZuvValue(),
                                            entry(QStringLiteral("#PIC:FILE:NEMA.PNG")), entry(QStringLiteral("posle slike"))};
    const test::PdfFile file(zuvRenderBackground(pdf, {r}, [] { return false; }));
    // The two LOGO.PNG entries differ as text but yield the same name, hence one request. NEMA.PNG
    // gets no bytes, and the text after it must still be drawn.
    EXPECT_EQ(asked, QStringList({"LOGO.PNG", "NEMA.PNG"}));
    EXPECT_TRUE(file.text().contains(QStringLiteral("posle slike")));
}

TEST(ZuvPdfWorker, CancelDuringDrawingRaisesCancelledAndGivesNoPdf)
{
    ZuvFrpPdf pdf = createZuvReportPdf();
    std::atomic<bool> cancel{false};
    pdf.pageProgress = [&cancel](int page) {
        // The flag is set while page 3 is relayed. The caller's loop asks for a cancel before it
        // handles another message, so the throw does not depend on how fast the worker is.
        if (page == 3)
            cancel = true;
    };
    EXPECT_THROW(zuvRenderBackground(pdf, {longReport(10000)}, [&cancel] { return cancel.load(); }), ZuvCancelled);
}

TEST(ZuvPdfWorker, CancelBeforeTheStartReadsNoPicture)
{
    ZuvFrpPdf pdf = createZuvReportPdf();
    int lookups = 0;
    pdf.imageLookup = [&lookups](const QString&) -> std::optional<QByteArray> {
        ++lookups;
        return std::nullopt;
    };
    ZuvFrpPrepared r = longReport(1);
    // The report has to name a picture, otherwise a count of zero lookups would prove nothing.
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#PIC:FILE:A.PNG"))};
    EXPECT_THROW(zuvRenderBackground(pdf, {r}, [] { return true; }), ZuvCancelled);
    EXPECT_EQ(lookups, 0);
}

TEST(ZuvPdfWorker, DrawingFailureComesBackWithItsText)
{
    ZuvFrpPrepared r = longReport(1);
    r.settings[QStringLiteral("PAPER")] = ZuvValue("B9");
    try {
        zuvRenderBackground(createZuvReportPdf(), {r}, [] { return false; });
        // Reached only when the call above did not throw.
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        // The text must arrive unchanged, without the prefix the worker puts before exceptions
        // that are not a ZuvError.
        EXPECT_EQ(e.message(), QStringLiteral("PAPER: nepodržan format"));
    }
}

} // namespace
} // namespace zuv
