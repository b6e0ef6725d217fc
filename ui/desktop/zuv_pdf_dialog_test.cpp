/*
 * Drives the PDF viewer as a user would, with keys, clicks, wheel and dragging, and checks what is
 * shown, printed, saved and handed on. Most documents come from makePdf(), and packedContentPdf()
 * writes one by hand where the size of the page's content matters. PdfTest gives each test a shown
 * window and lets it replace the platform's print and save dialogs; PdfDesktopTest adds a desktop
 * in that window, so PDFs open as inner windows. Much of the viewer's work is finished later in
 * the event loop, so the tests wait for a state before they read it. Tests that close a viewer
 * often send Escape and then let the loop run, as the close itself is deferred.
 */
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"

#include "platform/app_error.h"
#include "testing/bank/bank_pdf_glyphs.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_preview_timing.h"
#include "ui/desktop/zuv_printer.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "testing/zuv_wait.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// A PDF of `pages` pages, each of the given size in points, with its number written on it.
QByteArray makePdf(int pages, QSizeF points = QSizeF(600, 800))
{
    // The buffer writes straight into this array, so it has to outlive the buffer, the writer and
    // the painter declared after it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the sizes below can be given in
    // points. With the margins at 0 as well, the painter's origin is the corner of the sheet.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        // The frame stands 20 points inside the edge. Tests that look at the page's top left
        // corner rely on it and on the heading to find ink there.
        painter.drawRect(QRectF(20, 20, points.width() - 40, points.height() - 40));
        painter.drawText(QRectF(0, 0, points.width(), 200), Qt::AlignCenter, QStringLiteral("Strana %1").arg(i + 1));
        painter.drawText(QRectF(40, 240, points.width() - 80, 400), Qt::TextWordWrap,
                         QStringLiteral("Kalkulacija 17/2026 — Robno, magacin 01. Iznos: 12.345,67 RSD"));
    }
    // Ending the painter finishes the document; before that the bytes lack the part that makes
    // them a readable PDF.
    painter.end();
    return bytes;
}

// One page of 595 x 842 points whose content stream is `content` compressed `layers` times.
QByteArray packedContentPdf(const QByteArray& content, int layers)
{
    // Each round compresses the previous result again and adds one more filter name, so a reader
    // has to unpack as many times. With `layers` at 2 the filter list reads "/FlateDecode
    // /FlateDecode ".
    QByteArray stream = content;
    QByteArray filters;
    for (int i = 0; i < layers; ++i) {
        stream = qCompress(stream, 9).mid(4); // a zlib stream without Qt's length prefix
        filters += "/FlateDecode ";
    }
    BankPdfFile file;
    // Numbers are reserved before the objects are written because they point at each other: the
    // page tree names its page and the page names the tree as its parent.
    const int catalog = file.reserve();
    const int pages = file.reserve();
    const int page = file.reserve();
    const int contents = file.addStream("/Filter [" + filters + "]", stream);
    file.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    file.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    file.set(page, "<< /Type /Page /Parent " + QByteArray::number(pages) + " 0 R /MediaBox [0 0 595 842] /Resources << >> /Contents "
                       + QByteArray::number(contents) + " 0 R >>");
    return file.save(catalog);
}

// Waits for the page sizes as well as for idle, since callers read pageSizes() right afterwards.
// Gives up after 10 seconds and returns false.
bool waitIdle(ZuvPdfZoomViewer* viewer)
{
    return QTest::qWaitFor([&] { return viewer->idle() && viewer->pageSizes().has_value(); }, 10000);
}

// Gives each test its own window, session and temporary folders. Viewers and services are made as
// children of the window and go with it, so the tests keep plain pointers to them.
class PdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keyboard state is static and outlives a test, so one that stopped while Ctrl was set
        // must not pass it on to the next.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
    }
    // The printer and the file's place the window's viewer gets instead of the platform's dialogs.
    void usePrinter(std::function<std::unique_ptr<QPagedPaintDevice>(const QString&)> printer)
    {
        // Both setters change one member of the same struct and provide the whole of it again, so
        // a test can set a printer and a save place one after the other without losing the first.
        devices.printer = std::move(printer);
        deviceServices()->provide(devices);
    }
    void useSaveLocation(std::function<QString(const QString&)> location)
    {
        devices.saveLocation = std::move(location);
        deviceServices()->provide(devices);
    }
    // Created at the first use, so a test that asks for no devices has a window without this
    // service. Later calls return the same object.
    ZuvServices* deviceServices()
    {
        if (!givenDevices)
            givenDevices = new ZuvServices(window.get());
        return givenDevices;
    }

    ZuvPdfZoomViewer* viewer(const QByteArray& pdf, QSize size = QSize(1200, 800),
                             std::optional<ZuvDesktopSession> s = std::nullopt)
    {
        // The helper returns a value, so it can only use EXPECT here; gtest's ASSERT macros return
        // nothing and need a void function. A viewer that did not become idle is reported, and the
        // test goes on with it.
        auto* v = new ZuvPdfZoomViewer(pdf, s, window.get());
        v->setGeometry(QRect(QPoint(0, 0), size));
        v->show();
        settle();
        EXPECT_TRUE(waitIdle(v));
        return v;
    }

    // Members are destroyed in reverse order, so the window and the viewers in it go before the
    // folders whose files they may have used.
    TempFolders folders;
    ZuvDesktopSession session = demoSession();
    std::unique_ptr<QWidget> window;
    ZuvPdfDevices devices;
    // A child of the window, not owned here; the guarded pointer turns null if the window deletes
    // it first.
    QPointer<ZuvServices> givenDevices;
};

// The dialog's toolbar: from 620 px the title and the actions share a row; narrower the title
// stands above and the actions wrap under it, at the right, 4 px apart. Print and e-mail carry
// their icons, close is an icon, and a long title is cut with an ellipsis.
TEST(PdfToolbarTest, WrapsUnder620WithTheTitleAboveAndCutsALongTitle)
{
    // The page stands alone in a plain window here, without a workspace or a dialog surface, so
    // its width follows the window's through an ordinary layout.
    QWidget window;
    const QString title = QStringLiteral("Faktura veleprodaje 4/3 za kupca Trgovina Đurđević d.o.o. iz Čačka, jun");
    auto* page = new ZuvPdfPage(makePdf(1), QStringLiteral("faktura.pdf"), std::nullopt, title, ZuvPdfPageOptions{}, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // The page's own margins take 12 at each side, which leaves 736 less the room kept for the
    // help button. The test waits below until the toolbar really has at least 620.
    window.resize(760, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPushButton* print = page->action(QStringLiteral("pdf-print"));
    QPushButton* email = page->action(QStringLiteral("pdf-email"));
    QPushButton* close = page->action(QStringLiteral("pdf-close"));
    ASSERT_TRUE(print && email && close);
    EXPECT_FALSE(print->icon().isNull());
    EXPECT_FALSE(email->icon().isNull());
    EXPECT_EQ(print->text(), QStringLiteral("Štampaj (Ctrl+P)"));
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_FALSE(close->icon().isNull());
    EXPECT_EQ(close->toolTip(), QStringLiteral("Zatvori"));
    auto* shownTitle = page->findChild<ZuvElidedLabel*>(QStringLiteral("zuvPdfTitle"));
    ASSERT_NE(shownTitle, nullptr);
    EXPECT_EQ(shownTitle->text(), title);
    QWidget* toolbar = page->findChild<QWidget*>(QStringLiteral("zuvPdfToolbar"));
    ASSERT_NE(toolbar, nullptr);
    // Title and buttons have different parents, so their positions are brought into the page's
    // coordinates before they are compared.
    const auto at = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->width() >= 620; }, 30000));
    EXPECT_EQ(at(print).center().y(), at(shownTitle).center().y()) << "one row";
    EXPECT_LT(at(shownTitle).right(), at(print).left());
    // QRect::right() is the last column inside, hence the - 1. If print ends at column 99 and
    // e-mail starts at 104, the gap is 104 - 99 - 1 = 4.
    EXPECT_EQ(at(email).left() - at(print).right() - 1, 4);
    test::saveScreenshot(&window, QStringLiteral("pdf_toolbar_wide"));

    window.resize(420, 480);
    // The toolbar turns narrow first and the buttons are placed after that, so both conditions are
    // waited for together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->width() < 620 && at(print).top() > at(shownTitle).bottom(); }, 30000));
    // The label keeps the whole title and cuts only what it draws, so the full text is still there
    // for the tooltip.
    EXPECT_TRUE(shownTitle->isCut());
    EXPECT_TRUE(shownTitle->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(shownTitle->toolTip(), title);
    EXPECT_LE(at(toolbar).right() - at(close).right(), toolbar->contentsMargins().right() + 1) << "the actions stand at the right";
    EXPECT_EQ(at(email).left() - at(print).right() - 1, 4);
    EXPECT_LE(at(print).bottom(), at(page->viewer()).top()) << "the page view starts under the wrapped toolbar";
    test::saveScreenshot(&window, QStringLiteral("pdf_toolbar_narrow"));
}

TEST(PdfFileNameTest, SafeFileNameReplacesWhatPathsCannotHold)
{
    // Each row is a raw name and what is left of it. In the fourth, the question mark and the
    // quote stand side by side and give two underscores. In the sixth, tab, line breaks and escape
    // vanish without a space in their place, so "broj\r5" becomes "broj5". The last two hold
    // controls above the first 32 codes, delete and U+0085, which go as well.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("   "), QStringLiteral("dokument.pdf")},
        {QStringLiteral("kartica/2026"), QStringLiteral("kartica_2026.pdf")},
        {QStringLiteral("Izvod.PDF"), QStringLiteral("Izvod.PDF")},
        {QStringLiteral(" a:b*c?\"d<e>f|g\\h "), QStringLiteral("a_b_c__d_e_f_g_h.pdf")},
        {QStringLiteral("račun broj 5"), QStringLiteral("račun broj 5.pdf")},
        {QStringLiteral("ra\tčun\n broj\r5\x1b"), QStringLiteral("račun broj5.pdf")},
        {QStringLiteral("\n\t\x7f"), QStringLiteral("dokument.pdf")},
        {QStringLiteral("izvod\u0085.pdf"), QStringLiteral("izvod.pdf")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ZuvPdfDialog::safeFileName(name), expected) << name.toStdString();
}

TEST_F(PdfTest, ReadingWidthIsFiveThirdsOfTheFirstPage)
{
    // The page is 600 points wide, and five thirds of it is 1000, which fits in a viewer of 1200.
    const QByteArray pdf = makePdf(2);
    ZuvPdfZoomViewer* wide = viewer(pdf, QSize(1200, 800));
    EXPECT_EQ(wide->pageSizes()->size(), 2);
    EXPECT_NEAR(wide->pageWidth(), 1000, 0.5);
    // In 700 the wanted 1000 does not fit, so the page gets the width less 24, which is 676.
    ZuvPdfZoomViewer* narrow = viewer(pdf, QSize(700, 800));
    EXPECT_NEAR(narrow->pageWidth(), 676, 0.5);
    EXPECT_EQ(wide->sheetTops().first(), 8);
}

// Until its first page is measured the viewer shows the busy circle, not a text; the circle stops
// once the shown pages are drawn.
TEST_F(PdfTest, LoadingShowsTheBusyCircleUntilThePagesAreDrawn)
{
    // Made directly, not by viewer(), because the helper waits until the loading this test wants
    // to see is over. The first checks run before the event loop has had a turn.
    auto* v = new ZuvPdfZoomViewer(makePdf(3), std::nullopt, window.get());
    EXPECT_TRUE(v->loading());
    EXPECT_TRUE(v->statusText().isEmpty()) << "no \"Učitavanje…\" text in the circle's place";
    v->setGeometry(0, 0, 900, 700);
    v->show();
    ASSERT_TRUE(waitIdle(v));
    EXPECT_FALSE(v->loading());
    // Checked apart from idle: the circle goes with a repaint, which may come a little after the
    // work is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->showsBusy(); }, 30000));
    EXPECT_TRUE(v->statusText().isEmpty());
}

TEST_F(PdfTest, FitMakesTheTallestPageTheViewportHeightLessTwenty)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(2));
    v->findChild<QPushButton*>(QStringLiteral("pdf-fit-page-toggle"))->click();
    // The page is 600 x 800, so its height is its width times 800 / 600. In a viewport 780 high
    // the page should be 760 high and so 570 wide.
    const double areaHeight = v->viewportSize().height();
    EXPECT_NEAR(v->pageWidth() * 800.0 / 600.0, areaHeight - 20, 0.01);
    // The tooltip names what the next click does, so once the page fits it offers the way back to
    // the reading size.
    EXPECT_EQ(v->findChild<QPushButton*>(QStringLiteral("pdf-fit-page-toggle"))->toolTip(), QStringLiteral("Veličina za čitanje"));
}

// The zoom bar's buttons show the set's icons, no characters standing in for them; the fit toggle
// shows fit-to-screen, and once the whole page fits, exit-full-screen.
TEST_F(PdfTest, TheZoomBarShowsTheSetsIconsAndTheFitToggleChangesItsIcon)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(2));
    auto* fit = v->findChild<QPushButton*>(QStringLiteral("pdf-fit-page-toggle"));
    auto* in = v->findChild<QPushButton*>(QStringLiteral("pdf-zoom-in"));
    auto* out = v->findChild<QPushButton*>(QStringLiteral("pdf-zoom-out"));
    ASSERT_TRUE(fit && in && out);
    // The icons are compared as painted, so the buttons must be laid out and visible first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fit->isVisible() && fit->width() > 0; }));
    for (QPushButton* b : {fit, in, out}) {
        EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
        EXPECT_TRUE(test::paintsItsIcon(b)) << b->objectName().toStdString();
    }
    EXPECT_TRUE(test::showsIcon(in, ZuvIcon::ZoomIn));
    EXPECT_TRUE(test::showsIcon(out, ZuvIcon::ZoomOut));
    EXPECT_TRUE(test::showsIcon(fit, ZuvIcon::FitScreen));
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Cela stranica"));
    saveScreenshot(v, QStringLiteral("pdf_zoom_bar_reading"));
    // The first click shows the whole page and the second returns to reading; the icon follows in
    // both directions.
    fit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsIcon(fit, ZuvIcon::FullScreenExit); }));
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Veličina za čitanje"));
    EXPECT_TRUE(test::paintsItsIcon(fit));
    saveScreenshot(v, QStringLiteral("pdf_zoom_bar_whole_page"));
    fit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsIcon(fit, ZuvIcon::FitScreen); }));
}

TEST_F(PdfTest, ZoomButtonsStepAndStopAtTheLimits)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(1));
    auto* in = v->findChild<QPushButton*>(QStringLiteral("pdf-zoom-in"));
    auto* out = v->findChild<QPushButton*>(QStringLiteral("pdf-zoom-out"));
    auto* toggle = v->findChild<QPushButton*>(QStringLiteral("pdf-zoom-150-toggle"));
    auto* percent = v->findChild<QLabel*>(QStringLiteral("pdf-zoom-percent"));
    // A new viewer starts at the lowest scale, so there is nothing to zoom out to.
    EXPECT_FALSE(out->isEnabled());
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    EXPECT_EQ(toggle->text(), QStringLiteral("150%"));
    in->click();
    // Each click multiplies by 1.25, so two give 1.25 * 1.25 = 1.5625.
    EXPECT_DOUBLE_EQ(v->scale(), 1.25);
    in->click();
    EXPECT_DOUBLE_EQ(v->scale(), 1.5625);
    // More clicks than needed: seven steps in all give about 4.77 and the eighth would give 5.96,
    // which is held at 5. The clicks after that land on a disabled button and do nothing.
    for (int i = 0; i < 10; ++i)
        in->click();
    EXPECT_DOUBLE_EQ(v->scale(), 5);
    EXPECT_FALSE(in->isEnabled());
    // From a scale that is neither of its two values the toggle goes to 150%, and then offers
    // 100%.
    toggle->click();
    EXPECT_DOUBLE_EQ(v->scale(), 1.5);
    EXPECT_EQ(toggle->text(), QStringLiteral("100%"));
    toggle->click();
    EXPECT_DOUBLE_EQ(v->scale(), 1);
}

TEST_F(PdfTest, CtrlWheelZoomsByTheExponentOfTheDelta)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(1));
    QWidget* area = v->findChild<QWidget*>(QStringLiteral("zuvPdfPages"));
    // A wheel event is built by hand because the angle and the modifiers both matter. An angle of
    // 120, one notch, stands for 100 pixels of scrolling in these checks.
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 100), QPointF(area->mapToGlobal(QPoint(100, 100))), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
    };
    wheel(480, Qt::ControlModifier); // wheel up by 400 px
    // The factor is e to the power of pixels / 400: 400 pixels up give e, about 2.718, and 100
    // pixels down multiply it by e to the power of -0.25, which leaves about 2.117.
    EXPECT_NEAR(v->scale(), std::exp(1.0), 1e-9);
    wheel(-120, Qt::ControlModifier); // wheel down by 100 px
    EXPECT_NEAR(v->scale(), std::exp(1.0) * std::exp(-0.25), 1e-9);
    // Without Ctrl the same notch scrolls instead, from whatever offset the zooming left, so the
    // check is relative to it.
    const double before = v->offset().y();
    wheel(-120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(v->offset().y(), before + 100);
}

TEST_F(PdfTest, KeysScrollByLinesPagesAndToTheEnds)
{
    // The viewer is made very low on purpose: with a viewport of about 40 the page step reaches
    // its lower limit.
    ZuvPdfZoomViewer* v = viewer(makePdf(6), QSize(1200, 72));
    ASSERT_NEAR(v->viewportSize().height(), 40, 15);
    // A page step is the viewport less 20 but at least 32. For a height of 40 that is 20, so 32
    // applies.
    const double page = std::max(v->viewportSize().height() - 20, 32.0);
    v->setFocus();
    QTest::keyClick(v, Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(v->offset().y(), page);
    QTest::keyClick(v, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(v->offset().y(), page + 32);
    QTest::keyClick(v, Qt::Key_PageDown, Qt::ControlModifier);
    // The last offset puts the content's end at the viewport's bottom. The scale is 1 here, so the
    // content height needs no factor.
    EXPECT_DOUBLE_EQ(v->offset().y(), v->contentHeight() - v->viewportSize().height());
    QTest::keyClick(v, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->offset().y(), 0);
    QTest::keyClick(v, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(v->offset().y(), 0) << "stops at the top";
}

// The view's own bars are drawn with their track and work by the pointer: a press on the track puts
// the thumb's middle there, a drag of the thumb scrolls by the thumb's travel, and the sideways bar
// of a zoomed page does the same along the width; elsewhere a drag still moves the page.
TEST_F(PdfTest, TheViewsBarsShowTheirTrackAndFollowAPressAndADrag)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(6), QSize(900, 500));
    QWidget* area = v->findChild<QWidget*>(QStringLiteral("zuvPdfPages"));
    ASSERT_NE(area, nullptr);
    // The greatest offset is the height of the zoomed content less the part that is seen. The
    // check after it makes sure there is enough to scroll for the rest to mean something.
    const double maxY = v->contentHeight() * v->scale() - area->height();
    ASSERT_GT(maxY, 100);
    // The track stands beside the thumb, lighter than the grey behind the pages.
    const QImage look = area->grab().toImage();
    // Both pixels lie 4 above the bottom edge: one 8 from the right, in the track and far below
    // the thumb, the other 4 from the left, beside the pages.
    const QColor trackColour = look.pixelColor(area->width() - 8, area->height() - 4);
    const QColor backdrop = look.pixelColor(4, area->height() - 4);
    EXPECT_NE(trackColour, backdrop) << trackColour.name().toStdString();
    saveScreenshot(v, QStringLiteral("pdf_view_bars"));

    // A press at the bottom of the track goes to the end, one at the top back to the start.
    const int x = area->width() - 8;
    // The press asks for the thumb's middle at the last pixel, but the thumb cannot leave the
    // track, so the view stops exactly at its end. The press at 0 does the same at the top.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(x, area->height() - 1));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(x, area->height() - 1));
    EXPECT_NEAR(v->offset().y(), maxY, 0.5);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(x, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(x, 0));
    EXPECT_NEAR(v->offset().y(), 0, 0.5);
    // Dragging the thumb down by 20 moves the view by 20 of the thumb's travel.
    const double track = area->height();
    // The thumb takes the same share of the track as the viewport takes of the content, but at
    // least 32. With a track of 500 and content of 5000 it is 50, the travel 450 and the greatest
    // offset 4500, so a drag of 20 scrolls by 20 / 450 * 4500 = 200.
    const double thumb = std::clamp(track * track / (v->contentHeight() * v->scale()), 32.0, track);
    const double travel = track - thumb;
    // At the top the thumb's middle is at half its length, so this press alone does not move the
    // view. The offset is read after it all the same, to measure just the drag.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(x, int(thumb / 2)));
    const double start = v->offset().y();
    // A move changes no button, so that argument is NoButton, and the held left button is given
    // apart from it; without it this would be a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, thumb / 2 + 20), area->mapToGlobal(QPointF(x, thumb / 2 + 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(x, int(thumb / 2 + 20)));
    EXPECT_NEAR(v->offset().y(), start + 20 / travel * maxY, 1.0);
    // A drag on the page itself pans it the other way.
    const double before = v->offset().y();
    // On the page the content follows the hand: dragging up from 300 to 280 brings what lies 20
    // lower into view.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(400, 300));
    QMouseEvent pan(QEvent::MouseMove, QPointF(400, 280), area->mapToGlobal(QPointF(400, 280)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(area, &pan);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(400, 280));
    EXPECT_NEAR(v->offset().y(), before + 20, 0.5);

    // Zoomed, the sideways bar: a press at its right end goes to the right edge.
    v->setScale(2);
    settle();
    // At scale 2 the content is twice as wide as the area, so one more width can be scrolled.
    const double maxX = area->width() * (v->scale() - 1);
    // Pressed 17 from the right, so as to stay clear of the upright bar, which the presses above
    // hit at 8 from the edge.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(area->width() - 17, area->height() - 8));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 17, area->height() - 8));
    EXPECT_NEAR(v->offset().x(), maxX, 1.0);
    saveScreenshot(v, QStringLiteral("pdf_view_bars_zoomed"));
}

TEST_F(PdfTest, ScrollingRendersOnlyThePagesNearTheView)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(40), QSize(900, 700));
    // At the top just the first page is in view, and one neighbour below it is prepared in
    // advance.
    EXPECT_EQ(v->wantedPages(), (QList<int>{0, 1}));
    // The tops of the sheets are kept for scale 1, so they are multiplied by the scale to get an
    // offset.
    v->scrollTo(v->sheetTops()[20] * v->scale());
    ASSERT_TRUE(waitIdle(v));
    const QList<int> wanted = v->wantedPages();
    EXPECT_LE(wanted.size(), ZuvPdfZoomViewer::kMaxWantedPages);
    EXPECT_TRUE(wanted.contains(20));
    EXPECT_TRUE(wanted.contains(19)) << "one neighbour above";
    // Nothing may be kept outside the wanted pages; otherwise the images of a long document would
    // pile up while it is scrolled.
    for (int page : v->renderedPages())
        EXPECT_TRUE(wanted.contains(page)) << page;
    EXPECT_FALSE(v->renderedPages().contains(0)) << "pages that scrolled away are dropped";
}

TEST_F(PdfTest, AtMostEightVisiblePagesAreWanted)
{
    // Sheets 40 points high are about 58 pixels high at a width of 876, so more than eight of them
    // fit in 1400. Only the first eight may be wanted.
    ZuvPdfZoomViewer* v = viewer(makePdf(30, QSizeF(600, 40)), QSize(900, 1400));
    EXPECT_EQ(v->wantedPages(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PdfTest, BrokenDocumentShowsTheFailure)
{
    // It begins like a PDF but holds no document, so the failure comes from reading it and not
    // from missing bytes.
    auto* v = new ZuvPdfZoomViewer(QByteArray("%PDF-1.4 not really"), std::nullopt, window.get());
    v->setGeometry(0, 0, 600, 400);
    v->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->loadError().isEmpty(); }, 10000));
    // Only the beginning is compared, since the reason after it comes from the reading of the
    // file.
    EXPECT_TRUE(v->statusText().startsWith(QStringLiteral("Prikaz PDF dokumenta nije uspeo: "))) << v->statusText().toStdString();
}

// A few hundred bytes that unpack into 64 MB of blanks a page: the viewer keeps the bounds of the
// statement reader and says why instead of drawing it.
TEST_F(PdfTest, APageOfMoreContentThanTheBoundsIsRefused)
{
    // 64 << 20 is 67,108,864 blanks. Packed twice they shrink far more than packed once, because
    // the first result is itself very regular.
    const QByteArray bomb = packedContentPdf(QByteArray(64 << 20, ' '), 2);
    // Proves that the file itself is small, so the refusal below must come from the unpacked
    // content.
    ASSERT_LT(bomb.size(), 200'000);
    auto* v = new ZuvPdfZoomViewer(bomb, std::nullopt, window.get());
    v->setGeometry(0, 0, 600, 400);
    v->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->loadError().isEmpty(); }, 30000));
    EXPECT_EQ(v->statusText(), QStringLiteral("Prikaz PDF dokumenta nije uspeo: Strana PDF-a ima previše sadržaja (najviše 16 MB)."));

    // Content within the bounds is drawn as before.
    ZuvPdfZoomViewer* fine = viewer(packedContentPdf("0 0 1 rg 10 10 200 200 re f\n", 1));
    EXPECT_TRUE(fine->loadError().isEmpty()) << fine->loadError().toStdString();
    EXPECT_EQ(fine->pageSizes().value_or(QList<QSizeF>{}).size(), 1);
}

TEST_F(PdfTest, ViewerGoneWhileRenderingDropsTheLateResults)
{
    const QByteArray pdf = makePdf(40);
    // Repeated, because how far the rendering has come at the moment of deletion differs from run
    // to run.
    for (int i = 0; i < 3; ++i) {
        auto* v = new ZuvPdfZoomViewer(pdf, std::nullopt, window.get());
        v->setGeometry(0, 0, 900, 1400);
        v->show();
        // One turn of the loop is enough to start the work but not to finish it; the check after
        // it confirms that the viewer really is deleted in the middle.
        QCoreApplication::processEvents();
        EXPECT_FALSE(v->idle()) << "the viewer goes while its pages are still being rendered";
        delete v;
        // Lets results that were still on their way arrive now, when their viewer no longer
        // exists.
        settle();
    }
    // Nothing of the closed viewers is left on the window, and the next one shows its pages.
    EXPECT_TRUE(window->findChildren<ZuvPdfZoomViewer*>().isEmpty());
    ZuvPdfZoomViewer* next = viewer(pdf, QSize(900, 1400));
    // Idle alone does not show that every wanted page was drawn, so the counts are compared as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->idle() && next->renderedPages().size() == next->wantedPages().size(); }, 10000));
    EXPECT_EQ(next->pageSizes()->size(), 40);
    EXPECT_TRUE(next->failedPages().isEmpty());
    EXPECT_EQ(next->statusText(), QString()) << "the pages are shown, not a failure or a wait";
}

// A load writes "first_page_start" at once and "first_page_frame" after the frame that shows the
// first page, with the time since the start.
TEST_F(PdfTest, ALoadMarksItsStartAndTheFrameOfTheFirstPage)
{
    // The log lies at one fixed path, so marks left by earlier viewers are removed first. The
    // guard removes it at the end too, also when an ASSERT leaves the test early.
    QFile::remove(zuvPreviewTimingPath());
    const auto removed = qScopeGuard([] { QFile::remove(zuvPreviewTimingPath()); });
    QList<std::pair<QString, qint64>> marks;
    // Reads the whole log anew at each call, so a growing file gives no doubles. Pieces that are
    // not a JSON object, such as the empty one after the last line break, are skipped.
    const auto readMarks = [&marks] {
        marks.clear();
        QFile log(zuvPreviewTimingPath());
        if (!log.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QJsonObject mark = QJsonDocument::fromJson(line).object();
            if (!mark.isEmpty())
                marks.append({mark.value(QStringLiteral("phase")).toString(), mark.value(QStringLiteral("elapsed_ms")).toInteger()});
        }
    };
    ZuvPdfZoomViewer* v = viewer(makePdf(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { readMarks(); return marks.size() == 2; }, 10000));
    EXPECT_EQ(marks[0], (std::pair<QString, qint64>{QStringLiteral("first_page_start"), 0}));
    EXPECT_EQ(marks[1].first, QStringLiteral("first_page_frame"));
    EXPECT_GE(marks[1].second, 0);
    EXPECT_TRUE(v->renderedPages().contains(0));
    // Gives a surplus mark the time to be written before the file is counted again.
    settle();
    readMarks();
    EXPECT_EQ(marks.size(), 2) << "one mark each per load";
}

TEST_F(PdfTest, CtrlOnCloseRemembersTheViewForTheNextViewer)
{
    ZuvPdfZoomViewer* v = viewer(makePdf(1), QSize(1200, 800), session);
    v->setScale(1.5);
    // The viewer looks at the modifiers when it is destroyed, so Ctrl is set just around the
    // deletion and cleared before the next viewer is made.
    ZuvKeyboardState::setModifiers(Qt::ControlModifier);
    delete v;
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(ZuvOperatorPreferences::pdfView(session).has_value());
    EXPECT_DOUBLE_EQ(ZuvOperatorPreferences::pdfView(session)->zoom, 1.5);
    ZuvPdfZoomViewer* next = viewer(makePdf(1), QSize(1200, 800), session);
    settle();
    EXPECT_DOUBLE_EQ(next->scale(), 1.5);
    // At 1.5 the content is half a viewport wider than the view, and half of that lies on each
    // side: in a viewport of 1200 the offset is 1200 * 0.5 / 2 = 300.
    EXPECT_NEAR(next->offset().x(), next->viewportSize().width() * 0.5 / 2, 0.5) << "centred horizontally";
}

// The print module's printer is Qt's at high resolution, named and sized as asked, and answers
// with its own page and resolution; a device that is no printer gets no dialog.
TEST_F(PdfTest, ThePrintModulesPrinterIsAHighResolutionPrinterOfItsDocument)
{
    for (const bool a4 : {false, true}) {
        SCOPED_TRACE(a4 ? "A4" : "the printer's own page");
        const std::unique_ptr<QPagedPaintDevice> device = zuvNewPrinter(QStringLiteral("Račun 7"), a4);
        auto* printer = dynamic_cast<QPrinter*>(device.get());
        ASSERT_NE(printer, nullptr);
        // The expected resolution and page come from a printer made the same way on the same
        // machine, as both depend on what is installed there.
        QPrinter reference(QPrinter::HighResolution);
        if (a4)
            reference.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_EQ(printer->docName(), QStringLiteral("Račun 7"));
        EXPECT_EQ(printer->resolution(), reference.resolution());
        EXPECT_TRUE(printer->pageLayout().isEquivalentTo(reference.pageLayout()));
        QRectF page;
        int resolution = 0;
        ASSERT_TRUE(zuvPrinterPage(printer, &page, &resolution));
        EXPECT_EQ(page, printer->pageRect(QPrinter::DevicePixel));
        EXPECT_EQ(resolution, printer->resolution());

        zuvSetPrintDocumentName(printer, QStringLiteral("racun.pdf"));
        EXPECT_EQ(printer->docName(), QStringLiteral("racun.pdf"));
        // On a machine without printers Qt already prints to PDF, so the expected name depends on
        // the output format. The two lines after it choose the PDF format and check the sure case.
        EXPECT_EQ(zuvPrintPdfFileName(printer), printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString());
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(folders.path() + QStringLiteral("/racun.pdf"));
        EXPECT_EQ(zuvPrintPdfFileName(printer), folders.path() + QStringLiteral("/racun.pdf"));

        const std::unique_ptr<QDialog> dialog(zuvNewPrintDialog(printer, window.get()));
        auto* printDialog = qobject_cast<QPrintDialog*>(dialog.get());
        ASSERT_NE(printDialog, nullptr);
        EXPECT_EQ(printDialog->printer(), printer);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // A PDF writer is a paged device but no printer: it gets no dialog, no file name and no
    // printer page, and the calls must say so instead of failing on the type.
    EXPECT_EQ(zuvNewPrintDialog(&writer, window.get()), nullptr);
    EXPECT_EQ(zuvPrintPdfFileName(&writer), QString());
    QRectF page;
    int resolution = 0;
    EXPECT_FALSE(zuvPrinterPage(&writer, &page, &resolution));
}

// Printed to a PDF file, the document keeps its text (not one picture a page).
TEST_F(PdfTest, PrintedToAPdfFileTheDocumentKeepsItsText)
{
    const QString printed = folders.path() + QStringLiteral("/text.pdf");
    usePrinter([&](const QString&) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        return printer;
    });
    // Lives on the stack and is never shown: print() needs only its bytes and the services of its
    // window. It is destroyed at the end of the test, before the window that is its parent.
    ZuvPdfPage page(makePdf(2), QStringLiteral("racun.pdf"), std::nullopt, QStringLiteral("Račun"), {}, window.get());
    page.print();
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer buffer;
    buffer.setData(file.readAll());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument check;
    check.load(&buffer);
    ASSERT_EQ(check.pageCount(), 2);
    // Pages count from 0, so this reads the second one. Its text could not be found if the page
    // had been printed as a picture.
    EXPECT_TRUE(check.getAllText(1).text().contains(QStringLiteral("Strana 2"))) << check.getAllText(1).text().toStdString();
}

TEST_F(PdfTest, DialogPrintsToAFileAndSaves)
{
    const QByteArray pdf = makePdf(3);
    const QString printed = folders.path() + QStringLiteral("/printed.pdf");
    QString documentName;
    // The name is kept to see what the job was called; the printer writes to a file, so nothing
    // asks and nothing leaves the machine.
    usePrinter([&](const QString& name) {
        documentName = name;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        return printer;
    });
    // Holds the keyboard before the viewer opens, so the last check can tell whether closing gives
    // it back.
    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    auto shown = ZuvPdfDialog::open(pdf, field, QStringLiteral("kartica/2026"), QStringLiteral("Kartica artikla"));
    settle();
    auto* page = dialogContent<ZuvPdfPage>(window.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->action(QStringLiteral("pdf-save")), nullptr) << "the dialog toolbar has no save";
    ASSERT_TRUE(waitIdle(page->viewer()));
    // Shift is held on purpose, since Ctrl+P counts with it as well. The printer comes from the
    // window's devices without a dialog, so the file is complete when the key press returns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(documentName, QStringLiteral("kartica_2026.pdf"));
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QPdfDocument check;
    QBuffer buffer;
    buffer.setData(file.readAll());
    EXPECT_EQ(buffer.data(), pdf) << "printed to a file, the document keeps its text as text";
    buffer.open(QIODevice::ReadOnly);
    check.load(&buffer);
    EXPECT_EQ(check.pageCount(), 3);

    // Emptied first, so a print that should not happen would show by filling it again.
    documentName.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(documentName.isEmpty()) << "Alt+Shift+P does not print";

    // Opened without a session and outside a workspace, so there is neither source of one and the
    // page explains itself instead of sending.
    page->email();
    EXPECT_EQ(page->notice(), QStringLiteral("Priprema emaila nije uspela: Nema aktivne prijave za slanje emaila. Ponovo "
                                             "otvorite dokument iz aplikacije."));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape closes the page one turn of the event loop later, so the result is read after the
    // loop has run.
    settle();
    EXPECT_TRUE(shown.isReady());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(PdfTest, EmptyPdfIsRefused)
{
    try {
        // The exception leaves open() itself, without the task being awaited; reaching the next
        // line would mean the empty document was accepted.
        auto shown = ZuvPdfDialog::open(QByteArray(), window.get(), QStringLiteral("x"), QStringLiteral("x"));
        FAIL();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("PDF dokument je prazan."));
    }
}

TEST_F(PdfTest, APdfShownWithASessionIsHandedToTheArchiveOnce)
{
    QList<QPair<QString, QString>> archived; // firm, file name
    (new ZuvServices(window.get()))->provide(ZuvPdfServices{.archive = [&](const ZuvDesktopSession& s, const QByteArray& bytes, const QString& name) {
        // Checked inside the handler, because the bytes are lent for the call and the test does
        // not keep them.
        EXPECT_FALSE(bytes.isEmpty());
        archived.append({s.firmId, name});
    }});
    const QByteArray pdf = makePdf(1);
    ZuvPdfOpenOptions withSession;
    withSession.session = session;
    // The slash in the name shows that the archive gets the result of safeFileName() and not the
    // caller's own text.
    auto shown = ZuvPdfDialog::open(pdf, window.get(), QStringLiteral("Račun 1/2026"), QStringLiteral("Račun"), withSession);
    settle();
    // Counted while the viewer is open: the archive is told at the opening, not at the close.
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(archived.first(), qMakePair(session.firmId, QStringLiteral("Račun 1_2026.pdf")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    // Without a session there is no firm to keep it for.
    auto anonymous = ZuvPdfDialog::open(pdf, window.get(), QStringLiteral("x"), QStringLiteral("x"));
    settle();
    EXPECT_EQ(archived.size(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
}

TEST_F(PdfTest, EmailGoesToTheHandlerTheWindowWasGiven)
{
    // Keeps copies of what the handler was given, as its arguments are references that last only
    // for the call.
    struct Sent
    {
        QWidget* page;
        QString firm, fileName, subject, recipient;
        QByteArray pdf;
    };
    QList<Sent> sent;
    (new ZuvServices(window.get()))->provide(ZuvPdfServices{.email = [&](QWidget* page, const ZuvDesktopSession& s, const QString& fileName,
                                                                             const QByteArray& pdf, const QString& subject, const QString& recipient) {
        sent.append({page, s.firmId, fileName, subject, recipient, pdf});
    }});
    const QByteArray pdf = makePdf(1);
    ZuvPdfOpenOptions options;
    options.session = session;
    options.suggestedEmail = QStringLiteral("kupac@example.invalid");
    auto shown = ZuvPdfDialog::open(pdf, window.get(), QStringLiteral("Račun 1/2026"), QStringLiteral("Račun 1"), options);
    ZuvPdfPage* page = nullptr;
    // The search assigns `page` as it goes, so when the wait succeeds the pointer is the visible
    // page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window->findChild<ZuvPdfPage*>()) && page->isVisible(); }, 10000));
    test::click(page->action(QStringLiteral("pdf-email")));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].page, page);
    EXPECT_EQ(sent[0].firm, session.firmId);
    EXPECT_EQ(sent[0].fileName, QStringLiteral("Račun 1_2026.pdf"));
    // The options carry no subject, so the title takes its place.
    EXPECT_EQ(sent[0].subject, QStringLiteral("Račun 1"));
    EXPECT_EQ(sent[0].recipient, QStringLiteral("kupac@example.invalid"));
    EXPECT_EQ(sent[0].pdf, pdf);
    // A send that worked leaves no message; notices from email() are for failures.
    EXPECT_TRUE(page->notice().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
}

// Puts a desktop into the fixture's window. A PDF asked for from the content of one of its windows
// then finds a workspace and opens as an inner window.
class PdfDesktopTest : public PdfTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because it makes the window that the desktop is placed in.
        PdfTest::SetUp();
        ZuvDesktopConfig config;
        config.session = session;
        // The modules need a page but nothing on it; the tests open pages of their own.
        const auto empty = [](QWidget* parent) { return new QWidget(parent); };
        config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, empty},
                          {QStringLiteral("R"), QStringLiteral("Robno"), {}, empty},
                          {QStringLiteral("K"), QStringLiteral("Kasa (POS)"), {}, empty},
                          {QStringLiteral("e"), QStringLiteral("eRačuni"), {}, empty}};
        config.reportGroups = {{QStringLiteral("Finansijski izveštaji"),
                                {{QStringLiteral("report:fin.pvd"), QStringLiteral("Pregled dokumenata"), {}, empty}}}};
        config.title = QStringLiteral("Demo firma d.o.o.");
        config.subtitle = QStringLiteral("Operater: Petar Petrović");
        // A child of the window, which deletes it, so the member is a plain pointer.
        desktop = new ZuvDesktopWorkspace(config, window.get());
        desktop->setGeometry(0, 0, 1100, 760);
        desktop->show();
        settle();
    }
    ZuvDesktopWorkspace* desktop = nullptr;
};

TEST_F(PdfDesktopTest, PdfsOpenAsInnerWindowsWithCompactToolbarsAndEscapeClosesThem)
{
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), [](QWidget* p) { return new QLineEdit(p); });
    settle();
    QWidget* content = desktop->content(QStringLiteral("module:R"));
    const QByteArray pdf = makePdf(2);
    // As an inner window the task ends once the window is open, so it can be awaited here without
    // closing anything. The same file is opened twice to see that each gets a window of its own.
    ZUV_WAIT(ZuvPdfDialog::open(pdf, content, QStringLiteral("racun.pdf"), QStringLiteral("Račun 1")));
    ZUV_WAIT(ZuvPdfDialog::open(pdf, content, QStringLiteral("racun.pdf"), QStringLiteral("Račun 1")));
    settle();
    const QStringList ids = desktop->windowIds();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids[1].startsWith(QStringLiteral("pdf:racun.pdf#instance:")));
    EXPECT_NE(ids[1], ids[2]);
    auto* page = qobject_cast<ZuvPdfPage*>(desktop->content(ids[2]));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->action(QStringLiteral("pdf-save")), nullptr);
    EXPECT_EQ(page->action(QStringLiteral("pdf-close"))->text(), QStringLiteral("Zatvori"));
    ASSERT_TRUE(waitIdle(page->viewer()));

    const QString saved = folders.path() + QStringLiteral("/kopija.pdf");
    // The place for saving comes from the window's devices, and the name suggested for it is
    // checked on the way.
    useSaveLocation([&](const QString& name) {
        EXPECT_EQ(name, QStringLiteral("racun.pdf"));
        return saved;
    });
    page->action(QStringLiteral("pdf-save"))->click();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pdf);

    // No session was given to the viewer, so it takes the desktop's. That gets it past the first
    // refusal and on to the missing e-mail service, which is why this message differs from the
    // dialog's.
    page->action(QStringLiteral("pdf-email"))->click();
    EXPECT_EQ(page->notice(), QStringLiteral("Priprema emaila nije uspela: slanje emaila iz programa još nije dostupno."));

    // A question over the viewer takes Ctrl+P and Escape itself.
    int prints = 0;
    // Counts the requests and returns no printer, so even a wrong print would leave nothing
    // behind.
    usePrinter([&](const QString&) {
        ++prints;
        return std::unique_ptr<QPrinter>();
    });
    page->viewer()->setFocus();
    // The question lies over the viewer, so isCurrent() is false there and the page's key filter
    // lets both keys through.
    auto answer = ZuvConfirmDialog::ask(page, QStringLiteral("Poslati?"));
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(prints, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(ZUV_WAIT(answer));
    EXPECT_EQ(desktop->windowIds().size(), 3) << "Escape closed only the question";

    page->viewer()->setFocus();
    // With the question gone the same key reaches the viewer. Only the upper of the two PDF
    // windows goes, since the filter of the other page does not count it as current.
    QTest::keyClick(page->viewer(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(desktop->windowIds(), (QStringList{QStringLiteral("module:R"), ids[1]}))
        << "Escape pops the viewer page, and with it its inner window";
}

// A PDF asked for by a window under a dialog that covers the whole desktop (a module's dialog on
// the root) would open as an inner window beneath that dialog: it opens over it instead, with the
// keyboard, and Esc closes it back to the dialog.
TEST_F(PdfDesktopTest, APdfAskedForUnderADialogOverTheDesktopOpensOverItAndEscClosesIt)
{
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), [](QWidget* p) { return new QLineEdit(p); });
    settle();
    QWidget* content = desktop->content(QStringLiteral("module:R"));
    QPointer<QLineEdit> field;
    ZuvDialogOptions overAll;
    // On the root the dialog covers the whole window and not just the module's own, which is the
    // case under test.
    overAll.useRootNavigator = true;
    QPointer<ZuvDialogSurface> cover = showZuvDialog(
        content,
        [&](ZuvDialogSurface*) {
            field = new QLineEdit;
            return field.data();
        },
        overAll);
    settle();
    field->setFocus();
    // Confirms the starting point: the cover must lie on top before the PDF is asked for.
    ASSERT_EQ(ZuvDialogSurface::topmost(window.get()), cover.data());
    // The goods window beneath asks (its reports menu, say), as the goods document's print did.
    auto shown = ZuvPdfDialog::open(makePdf(1), content, QStringLiteral("racun.pdf"), QStringLiteral("Račun 1"));
    ZuvPdfPage* page = nullptr;
    // Focus is part of the condition: a viewer that is visible but without the keyboard would not
    // get the Escape sent below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = window->findChild<ZuvPdfPage*>();
        return page && page->isVisible() && page->isAncestorOf(QApplication::focusWidget());
    }, 10000));
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")}) << "no inner window beneath the dialog";
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), ZuvDialogSurface::of(page)) << "the viewer lies over the dialog";
    // Turns null when the page is destroyed, which the wait after the Escape uses as the sign that
    // it closed. Focus has to be back in the covering dialog's field too.
    QPointer<ZuvPdfPage> open = page;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open && QApplication::focusWidget() == field; }, 10000));
    EXPECT_TRUE(cover && !cover->isFinished()) << "the dialog under it stays";
    // Closed by hand at the end, as the test has shown that the viewer's Escape did not take it
    // along.
    cover->finish();
    settle();
}

TEST_F(PdfDesktopTest, APdfWindowAtTwiceTheSizeShowsItsPageAndTheTitleHasItsMargin)
{
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), [](QWidget* p) { return new QLineEdit(p); });
    settle();
    ZUV_WAIT(ZuvPdfDialog::open(makePdf(2), desktop->content(QStringLiteral("module:R")), QStringLiteral("otpremnica.pdf"),
                                      QStringLiteral("Otpremnica 7")));
    settle();
    // The newest window stands last in the list, so this is the PDF just opened.
    const QString pdfId = desktop->windowIds().last();
    auto* page = qobject_cast<ZuvPdfPage*>(desktop->content(pdfId));
    ASSERT_NE(page, nullptr);
    ZuvPdfZoomViewer* viewer = page->viewer();
    ASSERT_TRUE(waitIdle(viewer));
    auto* area = viewer->findChild<QWidget*>(QStringLiteral("zuvPdfPages"));
    ASSERT_NE(area, nullptr);
    // Goes through the reading size, twice that and the upper limit, where the rendered images are
    // largest.
    for (double scale : {1.0, 2.0, 5.0}) {
        viewer->setScale(scale);
        ASSERT_TRUE(waitIdle(viewer));
        settle();
        EXPECT_TRUE(viewer->renderedPages().contains(0)) << scale;
        // From the page's top left corner: its frame and heading are drawn, not a blank sheet.
        viewer->moveTo(0, 0, scale);
        ASSERT_TRUE(waitIdle(viewer));
        settle();
        // The shares of white and of dark pixels in the view: white shows that a sheet is there,
        // ink that something is drawn on it.
        const auto [white, ink] = whiteAndInk(area);
        EXPECT_GT(white, 0.3) << scale;
        // At 5 the corner shows only a small piece of the page, which may hold hardly any ink, so
        // just the white is checked there.
        if (scale < 3) {
            EXPECT_GT(ink, 0.0005) << scale;
        }
        if (scale == 2.0)
            saveScreenshot(page, QStringLiteral("pdf_window_200"));
    }
    auto* title = page->findChild<QLabel*>(QStringLiteral("zuvPdfTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Otpremnica 7"));
    // Adds up the label's place, its inner margin and its indent. An indent that was not set is
    // -1, which the max turns into 0.
    EXPECT_GE(title->mapTo(page, QPoint(0, 0)).x() + title->contentsRect().left() + std::max(0, title->indent()), 8)
        << "the title keeps a margin from the window's edge";
}

TEST_F(PdfDesktopTest, ScreenshotOfADesktopWithTwoWindowsAndAPdf)
{
    // Returns a builder and not a page, because the desktop makes the content itself with the
    // parent it chooses. The heading is copied into it, as the builder outlives this call.
    const auto form = [](const QString& heading) {
        return [heading](QWidget* parent) {
            auto* page = new QWidget(parent);
            auto* layout = new QVBoxLayout(page);
            auto* label = new QLabel(heading, page);
            QFont f = label->font();
            f.setPointSize(13);
            f.setBold(true);
            label->setFont(f);
            layout->addWidget(label);
            for (const char* text : {"Šifra partnera: 00127", "Naziv: Trgovina Đurđević d.o.o.", "Mesto: Čačak", "Saldo: 154.320,00"})
                layout->addWidget(new QLabel(QString::fromUtf8(text), page));
            layout->addStretch(1);
            return page;
        };
    };
    // The desktop moves and resizes by differences, so each step measures first. The move reads
    // the bounds again after the resize: a window at (40, 30) that should stand at (16, 14) is
    // moved by (-24, -16).
    const auto place = [&](const QString& id, const QRectF& target) {
        const QRectF now = desktop->visibleBounds(id);
        desktop->resizeWindow(id, QPointF(target.width() - now.width(), target.height() - now.height()), 1, 1);
        desktop->moveWindow(id, target.topLeft() - desktop->visibleBounds(id).topLeft());
    };
    desktop->openPage(QStringLiteral("module:F"), QStringLiteral("Finansijsko knjigovodstvo"), form(QStringLiteral("Nalozi za knjiženje")));
    settle();
    place(QStringLiteral("module:F"), QRectF(16, 14, 520, 320));
    desktop->openPage(QStringLiteral("dictionary:partneri"), QStringLiteral("Partneri"), form(QStringLiteral("Šifarnik partnera")));
    settle();
    place(QStringLiteral("dictionary:partneri"), QRectF(60, 300, 540, 330));
    ZUV_WAIT(ZuvPdfDialog::open(makePdf(3), desktop->content(QStringLiteral("dictionary:partneri")),
                                      QStringLiteral("kartica.pdf"), QStringLiteral("Kartica partnera")));
    settle();
    const QString pdfId = desktop->windowIds().last();
    place(pdfId, QRectF(560, 8, 530, 636));
    auto* page = qobject_cast<ZuvPdfPage*>(desktop->content(pdfId));
    ASSERT_NE(page, nullptr);
    // Shows the whole page, so the picture has a complete sheet and not just its upper part.
    page->viewer()->toggleFit();
    ASSERT_TRUE(waitIdle(page->viewer()));
    settle();
    const QString path = saveScreenshot(window.get(), QStringLiteral("desktop_two_windows_and_pdf"));
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
// Over the program's window the viewer's box keeps 24 px from every edge, and in a window
// narrower than 600 only 4: there it is the window less 8 each way, as wide as it can be.
TEST_F(PdfTest, TheDialogBoxKeepsItsOwnInsetFromTheWindowsEdges)
{
    struct Case
    {
        QSize window;
        QRect box;
    };
    // Each row pairs a window with where the box must lie. At 640 x 480 it is 640 - 48 = 592 wide
    // and 432 high, with 24 on each side. At 1280 x 900 the limits of 1100 and 760 apply, and
    // centring leaves (1280 - 1100) / 2 = 90 and 70. At 560 x 420 it is 8 less each way, so 4
    // remain at each edge.
    const QList<Case> cases{{QSize(640, 480), QRect(24, 24, 592, 432)},
                            {QSize(1280, 900), QRect(90, 70, 1100, 760)},
                            {QSize(560, 420), QRect(4, 4, 552, 412)}};
    for (const Case& c : cases) {
        // The box takes its size from the window, so the new size must have arrived before the
        // viewer is opened.
        window->resize(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == c.window; }, 30000));
        auto shown = ZuvPdfDialog::open(makePdf(1), window.get(), QStringLiteral("a.pdf"), QStringLiteral("Kartica"));
        ZuvPdfPage* page = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (page = dialogContent<ZuvPdfPage>(window.get())) && page->isVisible(); }, 30000));
        // Measured anew at each try, as the box may still move while the dialog is being laid out.
        const auto box = [&] { return QRect(page->mapTo(window.get(), QPoint(0, 0)), page->size()); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return box() == c.box; }, 5000))
            << c.window.width() << "x" << c.window.height() << ": " << box().x() << "," << box().y() << " " << box().width() << "x"
            << box().height();
        test::saveScreenshot(window.get(), QStringLiteral("pdf_dialog_%1").arg(c.window.width()));
        // Closes the viewer and waits for its task, so the next size starts with an uncovered
        // window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 30000));
    }
}

// Every action of the toolbar is reached by Tab from the pages and pressed by Enter, as a button
// of the program is: the e-mail, which has no shortcut of its own, too. A click leaves the keys
// where they were.
TEST_F(PdfTest, TabReachesTheToolbarsActionsAndEnterPressesThem)
{
    // A Qt push button answers Enter only as a default button, which it does not become by itself
    // outside a QDialog; the program's own rules add that.
    ZuvWidgetRules::ensureInstalled(); // as the program's entry does
    auto shown = ZuvPdfDialog::open(makePdf(1), window.get(), QStringLiteral("a.pdf"), QStringLiteral("Kartica"));
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = dialogContent<ZuvPdfPage>(window.get())) && page->isVisible(); }, 30000));
    // The pages have to hold the keyboard first, since the way by Tab is measured from there. The
    // focus may be on the viewer or on a widget inside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->viewer()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page->viewer(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    QPushButton* email = page->action(QStringLiteral("pdf-email"));
    ASSERT_NE(email, nullptr);
    QSet<QString> reached;
    // Limited to 12 steps, so a toolbar that cannot be reached ends in a failure listing the stops
    // passed, not in an endless loop.
    for (int i = 0; i < 12 && !reached.contains(QStringLiteral("pdf-email")); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* now = QApplication::focusWidget())
            reached.insert(now->objectName());
    }
    ASSERT_TRUE(reached.contains(QStringLiteral("pdf-email"))) << QStringList(reached.begin(), reached.end()).join(u',').toStdString();
    ASSERT_EQ(QApplication::focusWidget(), email);
    QTest::keyClick(email, Qt::Key_Return);
    // There is no session, so a press that works shows as the page's refusal; the text need not
    // say more than that the action ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->notice().startsWith(QStringLiteral("Priprema emaila nije uspela")); }, 30000))
        << page->notice().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 30000));
}

} // namespace zuv
