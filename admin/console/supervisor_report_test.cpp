// "Firme i operateri" read back with qpdf and the poppler utilities, from hand-made data and from
// the console against zuv_server.

#include "admin/console/supervisor_apps_dialog.h"
#include "admin/console/supervisor_report.h"

#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;

namespace {

QString fontsOf(const QByteArray& pdf)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("r.pdf"));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    QProcess tool;
    tool.start("pdffonts", {file.fileName()});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

SupervisorReportData sample()
{
    SupervisorReportData d;
    d.userId = "10001";
    d.userRow = {{"user_id", "10001"}, {"naziv", "Demo Korisnik"}, {"pib", "101234569"}, {"mesto", "Novi Sad"}};
    d.firms = {{{"firm_id", "9"}, {"naziv", "Deveta"}, {"vlasnik_id", "10001"}},
               {{"firm_id", "10"}, {"naziv", "Deseta"}, {"vlasnik_id", "20002"}},
               {{"firm_id", "11"}, {"naziv", "Bez vlasnika"}}};
    d.operators = {{"01", "Magacioner", "m@x.rs"}, {"00", "Glavni", "g@x.rs"}};
    d.links = {{{"firm_id", "9"}, {"oper_id", "01"}, {"apl", "RrK"}, {"readonly", " DA "}},
               {{"firm_id", "9"}, {"oper_id", "00"}, {"apl", "RFrfo"}, {"readonly", "no"}}};
    d.allowedApl = "orfRFC";
    return d;
}

TEST(SupervisorReport, StandardAndDetailedViewsReadBack)
{
    const QByteArray standard = buildSupervisorReportPdf(sample(), SupervisorReportMode::Standard);
    EXPECT_EQ(test::tools::qpdfProblems(standard), "");
    const QString fonts = fontsOf(standard);
    EXPECT_TRUE(fonts.contains("NotoSans")) << fonts.toStdString();
    // Every font is embedded: the column after the encoding reads "yes".
    for (const QString& line : fonts.split('\n').mid(2)) {
        if (!line.trimmed().isEmpty())
            EXPECT_TRUE(QRegularExpression("Identity-H\\s+yes\\s").match(line).hasMatch()) << line.toStdString();
    }
    const QString text = test::tools::pdfText(standard);
    for (const char* line : {"Pregled firmi i operatera", "Lista svih firmi korisnika", "Lista operatera", "Korisnik: Demo Korisnik (10001)",
                             "Vlasnik: 20002", "VLASNIK NIJE DEFINISAN", "Strana 1 / 1", "Magacioner"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_LT(text.indexOf("Deseta"), text.indexOf("Deveta")); // ids are compared as text: 10 before 9
    EXPECT_FALSE(text.contains("Detaljan pregled"));

    const QByteArray detailed = buildSupervisorReportPdf(sample(), SupervisorReportMode::Detailed);
    EXPECT_EQ(test::tools::qpdfProblems(detailed), "");
    const QString more = test::tools::pdfText(detailed);
    EXPECT_TRUE(more.contains("Detaljan pregled firmi i operatera"));
    EXPECT_TRUE(more.contains("Strana 2 / 2"));
    EXPECT_TRUE(more.contains(QString::fromUtf8("Firma: 9 – Deveta")));
    EXPECT_TRUE(more.contains("Nema operatera povezanih sa ovom firmom."));
    // Allowed "orfRFC": five application columns, no "Kasa (POS)".
    EXPECT_TRUE(more.contains("eOtpremnice"));
    EXPECT_FALSE(more.contains("Kasa (POS)"));
}

TEST(SupervisorReport, AUserWithoutFirmsOrOperatorsSaysSoAndHasNoDetailedPages)
{
    SupervisorReportData d = sample();
    d.firms.clear();
    d.operators.clear();
    const QByteArray detailed = buildSupervisorReportPdf(d, SupervisorReportMode::Detailed);
    const QString text = test::tools::pdfText(detailed);
    EXPECT_TRUE(text.contains("Korisnik nema evidentiranih firmi."));
    EXPECT_TRUE(text.contains("Korisnik nema evidentiranih operatera."));
    EXPECT_TRUE(text.contains("Strana 1 / 1"));
    EXPECT_EQ(supervisorReportFileName("10001"), "Firme_i_operateri_10001.pdf");
}

// The rows of a page drawn without smoothing that hold a run of at least `run` pixels of `colour`.
int rowsOfColour(const QImage& page, QRgb colour, int run)
{
    int rows = 0;
    for (int y = 0; y < page.height(); ++y) {
        int length = 0;
        for (int x = 0; x < page.width() && length < run; ++x)
            length = (page.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? length + 1 : 0;
        rows += length >= run ? 1 : 0;
    }
    return rows;
}

// The tables of both sections are ruled in mid grey, not in the text's black.
TEST(SupervisorReport, TheTablesAreRuledInMidGrey)
{
    const QByteArray pdf = buildSupervisorReportPdf(sample(), SupervisorReportMode::Detailed);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("page"));
    test::tools::pdfToolOutput(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-aa"), QStringLiteral("no"),
                                QStringLiteral("-aaVector"), QStringLiteral("no")},
                               pdf, {root});
    for (const char* number : {"1", "2"}) {
        const QImage page(root + QStringLiteral("-") + QLatin1String(number) + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull()) << number;
        EXPECT_GT(rowsOfColour(page, 0x9E9E9E, 600), 2) << number;
        EXPECT_EQ(rowsOfColour(page, 0x000000, 600), 0) << number;
    }
}

// The owner under a firm that is not the user's own is set in bold: a firm named like that owner
// row, in the same column and size, comes out narrower.
TEST(SupervisorReport, TheOwnerUnderAFirmIsBold)
{
    SupervisorReportData d;
    d.userId = "10001";
    d.firms = {{{"firm_id", "10"}, {"naziv", "Vlasnik: 20002"}, {"vlasnik_id", "10001"}},
               {{"firm_id", "11"}, {"naziv", "Deseta"}, {"vlasnik_id", "20002"}}};
    QList<qreal> widths;
    for (const auto& [word, box] : test::tools::pdfWordBoxes(buildSupervisorReportPdf(d, SupervisorReportMode::Standard))) {
        if (word == u"Vlasnik:")
            widths.append(box.width());
    }
    ASSERT_EQ(widths.size(), 2);
    EXPECT_GT(widths[1], widths[0] * 1.03) << widths[0] << " " << widths[1];
}

// The header's labels are bold and their values regular: a user named like a label shows both.
TEST(SupervisorReport, TheHeadersLabelsAreBoldAndTheirValuesRegular)
{
    SupervisorReportData d;
    d.userId = "10001";
    d.userRow = {{"naziv", "PIB:"}, {"pib", "101234569"}};
    const QByteArray pdf = buildSupervisorReportPdf(d, SupervisorReportMode::Standard);
    EXPECT_TRUE(test::tools::pdfText(pdf).contains(QStringLiteral("Korisnik: PIB: (10001)")));
    QList<qreal> widths;
    for (const auto& [word, box] : test::tools::pdfWordBoxes(pdf)) {
        if (word == u"PIB:")
            widths.append(box.width());
    }
    // The user's name first, in the regular face; then the label of the tax number's line.
    ASSERT_EQ(widths.size(), 2);
    EXPECT_GT(widths[1], widths[0] * 1.03) << widths[0] << " " << widths[1];
}

// The page header's spacing and the cells' paddings as drawn: each information line 1.5 above the
// next, 10 between the title and the body; a cell's text 4 from its column's edge, as the heading's
// is, and a row 3 above and below its text.
TEST(SupervisorReport, TheHeaderAndTheCellsKeepTheirSpacing)
{
    const QList<std::pair<QString, QRectF>> boxes = test::tools::pdfWordBoxes(buildSupervisorReportPdf(sample(), SupervisorReportMode::Standard));
    const auto first = [&](const QString& word) {
        for (const auto& [text, box] : boxes)
            if (text == word)
                return box;
        ADD_FAILURE() << word.toStdString() << " is not on the page";
        return QRectF();
    };
    const QRectF user = first(QStringLiteral("Korisnik:"));
    const QRectF place = first(QStringLiteral("Adresa"));
    EXPECT_NEAR(place.top() - user.bottom(), 1.5, 0.2);
    const QRectF title = first(QStringLiteral("Pregled"));
    const QRectF list = first(QStringLiteral("Lista"));
    EXPECT_NEAR(list.top() - title.bottom(), 10, 0.2);
    // The heading "ID" and the first firm's id "9" in the first column.
    const QRectF heading = first(QStringLiteral("ID"));
    const QRectF cell = first(QStringLiteral("9"));
    EXPECT_NEAR(heading.left(), 24 + 4, 0.3);
    EXPECT_NEAR(cell.left(), heading.left(), 0.3);
    // Under the heading's text: its own 4 below, then the first row's 3 above its text.
    qreal below = 1e9;
    for (const auto& [text, box] : boxes)
        if (std::abs(box.left() - heading.left()) < 0.3 && box.top() > heading.bottom())
            below = std::min(below, box.top());
    EXPECT_NEAR(below - heading.bottom(), 4 + 3, 0.3);
}

class SupervisorReportConsole : public test::ZuvServerSuite
{
};

TEST_F(SupervisorReportConsole, IzvestajPreviewsTheDemoFirmsAndOperators)
{
    QWidget window;
    window.resize(1400, 900);
    window.show();
    auto running = showSupervisorAppsDialog(&window, s_server->url(), login(), test::ZuvServerProcess::demoUserId(), {});
    SupervisorAppsDialog* console = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (console = window.findChild<SupervisorAppsDialog*>()) && !console->loading(); }, 20000));
    const QString text = test::tools::pdfText(buildSupervisorReportPdf(console->reportData(), SupervisorReportMode::Detailed));
    for (const char* line : {"Demo Trgovina d.o.o.", "Glavni operater", "kasir@example.invalid"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(QRegularExpression("Strana 1 / \\d+").match(text).hasMatch());
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorReport"), Qt::LeftButton);
    // The circle turns from the opening until the pages stand in its place.
    auto* busy = window.findChild<ZuvBusyIndicator*>("reportBusy");
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->isRunning());
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window.findChild<ZuvPdfPage*>("reportPage")) && page->isVisible(); }, 20000));
    EXPECT_FALSE(busy->isRunning());
    EXPECT_FALSE(busy->isVisible());
    // Under the pages a band of the primary colour, 48 high, holds print and share.
    auto* outputs = window.findChild<QWidget*>("reportOutputs");
    ASSERT_TRUE(outputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs->isVisible() && outputs->height() == 48; }, 20000));
    auto* print = outputs->findChild<QPushButton*>("reportPrint");
    auto* share = outputs->findChild<QPushButton*>("reportShare");
    ASSERT_TRUE(print && share);
    EXPECT_EQ(print->toolTip(), QStringLiteral("Štampaj"));
    EXPECT_EQ(share->toolTip(), QStringLiteral("Podeli / sačuvaj PDF"));
    EXPECT_TRUE(test::showsIcon(print, ZuvIcon::Print));
    EXPECT_TRUE(test::showsIcon(share, ZuvIcon::Share));
    EXPECT_TRUE(print->isEnabled() && share->isEnabled());
    EXPECT_EQ(share->x() - (print->x() + print->width()), 80);
    const QImage band = outputs->grab().toImage();
    EXPECT_EQ(band.pixelColor(4, 24).name(), outputs->palette().color(QPalette::Highlight).name());
    EXPECT_EQ(page->fileName(), "Firme_i_operateri_10001.pdf");
    // The title stands at the design's 18, bold.
    auto* title = window.findChild<QLabel*>("reportTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Pregled izveštaja - firme i operateri"));
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), zuvDesignFont(title->parentWidget()->font(), 18).pointSizeF());
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    // Print and save stand once, on the band: the page shows no toolbar of its own above the pages.
    QStringList shownActions;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->isVisible() && (b->toolTip().startsWith(QStringLiteral("Štampaj")) || b->toolTip().contains(QStringLiteral("sačuvaj"), Qt::CaseInsensitive)))
            shownActions.append(b->objectName());
    }
    EXPECT_EQ(shownActions.size(), 2) << shownActions.join(u',').toStdString();
    EXPECT_TRUE(shownActions.contains("reportPrint") && shownActions.contains("reportShare")) << shownActions.join(u',').toStdString();
    auto* pageBar = page->findChild<QWidget*>("zuvPdfToolbar");
    EXPECT_TRUE(!pageBar || !pageBar->isVisible());
    // The picture once the first page stands drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->viewer()->idle() && !page->viewer()->renderedPages().isEmpty(); }, 30000));
    test::saveScreenshot(page->window(), "supervisor_report_preview");
    for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&window))
        s->finish();
    QCoreApplication::processEvents();
}

} // namespace
