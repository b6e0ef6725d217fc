// Framed blocks that carry on across pages, upright pages and "Strana N / M", read back with qpdf
// and the poppler utilities.

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

std::unique_ptr<ZuvPdfTableWriter> notoWriter(QSizeF page)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    auto writer = std::make_unique<ZuvPdfTableWriter>(regular, page, 24, 7);
    writer->setBoldFace(bold);
    return writer;
}

TEST(ZuvPdfTableWriter, BlocksCarryOnAcrossPagesAndTheFooterCountsThemAll)
{
    int pages = 0;
    const QByteArray pdf = ZuvPdfTableWriter::withPageTotal([] { return notoWriter(zuvA4Portrait()); },
                                                            [&pages](ZuvPdfTableWriter& w) {
        w.startSection({{"Naslov odeljka", 14, true, true}});
        for (int block = 1; block <= 3; ++block) {
            w.startBlock();
            w.addText(QStringLiteral("Blok %1").arg(block), 10, 0, 3, true);
            ZuvPdfRowStyle head;
            head.widths = zuvPdfScaledWidths({1, 3}, w.contentWidth());
            head.bold = true;
            head.fill = QColor(0xE0, 0xE0, 0xE0);
            ZuvPdfRowStyle body = head;
            body.bold = false;
            body.fill.reset();
            w.startTable({{head, {"ID", "Naziv"}}}, body);
            for (int i = 0; i < 40 * block; ++i)
                w.addRow({QString::number(i), QStringLiteral("Red %1 bloka %2").arg(i).arg(block)});
            w.endBlock();
        }
        pages = w.pageCount();
    });
    ASSERT_GT(pages, 3);
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Strana 1 / %1").arg(pages))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Strana %1 / %1").arg(pages)));
    EXPECT_TRUE(text.contains("Red 119 bloka 3"));
    EXPECT_TRUE(text.contains("Naslov odeljka"));
}

} // namespace
