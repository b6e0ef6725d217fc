// The XML preview as the user meets it: the lines with air between them, a line over the actions,
// and a save that fails told in its own dialog that "Zatvori" closes.

#include "erac/window/erac_xml_preview.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Hidden buttons are passed over, so a match is one the user could click; null when there is none,
// which the callers assert on before clicking.
QPushButton* shownButton(QWidget* in, const QString& text)
{
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

TEST(EracXmlPreviewDialog, LinesHaveAirALineStandsOverTheActionsAndAFailedSaveSaysSo)
{
    // 1200 by 800 leaves 1120 by 720 after the margins, so the dialog gets its full 1000 by 590
    // here.
    auto window = shownWindow(QSize(1200, 800));
    auto* anchor = new QWidget(window.get());
    anchor->show();
    QTemporaryDir dir;
    EracXmlPreview preview;
    preview.bytes = "<?xml version=\"1.0\"?><Invoice><ID>UF-1</ID><Note>Prva</Note></Invoice>";
    preview.pathLine = QStringLiteral("/tmp/UF-1.xml");
    preview.suggestedName = QStringLiteral("UF-1.xml");
    // A folder that is not there: the file cannot be written.
    preview.saveLocation = [&dir](QWidget*, const QString& suggested, const QString&) {
        return dir.filePath(QStringLiteral("nema/") + suggested);
    };
    // The task is kept, not awaited: the coroutine stands at the dialog's result while the test
    // drives the event loop, and isReady() at the end tells that closing the dialog let it finish.
    QCoro::Task<void> shown = showEracXmlPreview(anchor, preview);
    QTextEdit* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = window->findChild<QTextEdit*>(QStringLiteral("eracXmlText"))) && text->isVisible(); }));
    settle();
    saveScreenshot(window.get(), QStringLiteral("erac_xml_preview_lines"));

    // Two lines stand further apart than the font's own line spacing.
    const QTextBlock first = text->document()->firstBlock();
    ASSERT_TRUE(first.next().isValid());
    // Both rectangles are in the coordinates of the same viewport, so any scroll offset or
    // document margin cancels out in the difference.
    const qreal firstTop = text->cursorRect(QTextCursor(first)).top();
    const qreal secondTop = text->cursorRect(QTextCursor(first.next())).top();
    // The dialog sets 140 percent line height, and 1.3 leaves room for rounding. With a line
    // spacing of 20 pixels the tops lie about 28 apart and must reach 26; unspaced lines, 20
    // apart, would fail.
    EXPECT_GE(secondTop - firstTop, 1.3 * QFontMetricsF(text->font()).lineSpacing());

    auto* divider = window->findChild<QFrame*>(QStringLiteral("eracXmlDivider"));
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->isVisible());
    QPushButton* save = shownButton(window.get(), QStringLiteral("Sačuvaj"));
    ASSERT_NE(save, nullptr);
    const int dividerY = divider->mapTo(window.get(), QPoint(0, 0)).y();
    // The minus one lets the divider start right at the view's lower edge: a view from 100 with
    // height 300 ends at 400, and a divider at 400 passes against 399.
    EXPECT_GT(dividerY, text->mapTo(window.get(), QPoint(0, text->height())).y() - 1);
    EXPECT_LT(dividerY, save->mapTo(window.get(), QPoint(0, 0)).y());

    save->click();
    ZuvConfirmDialog* failed = nullptr;
    // The preview is a ZuvConfirmDialog too, so the failure dialog is recognised by its title
    // label and not by its type.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvConfirmDialog* d : window->findChildren<ZuvConfirmDialog*>())
            for (QLabel* l : d->findChildren<QLabel*>())
                if (d->isVisible() && l->text() == QStringLiteral("Čuvanje XML-a nije uspelo"))
                    failed = d;
        return failed != nullptr;
    }));
    saveScreenshot(window.get(), QStringLiteral("erac_xml_save_failed"));
    EXPECT_LE(failed->width(), 720);
    bool named = false;
    // Only the start of the sentence is compared, up to the opening bracket, because the reason
    // inside comes from the system and differs between platforms.
    for (QLabel* l : failed->findChildren<QLabel*>())
        named = named || l->text().startsWith(QStringLiteral("Fajl ") + QDir::toNativeSeparators(dir.filePath(QStringLiteral("nema/UF-1.xml"))) + QStringLiteral(" nije mogao da se upiše ("));
    EXPECT_TRUE(named);
    // Searched inside the failure dialog, since the preview under it has a "Zatvori" of its own
    // and closing that one would end the wrong dialog.
    QPushButton* close = shownButton(failed, QStringLiteral("Zatvori"));
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->isVisible() || !window->findChildren<ZuvConfirmDialog*>().contains(failed); }));
    EXPECT_TRUE(text->isVisible()) << "the preview stays open";
    // Escape goes to the preview's text, as it would with the keyboard focus there; the wait after
    // it lets the coroutine finish before the window and the folder, both locals of this test, are
    // destroyed.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }));
}

TEST(EracXmlPreviewDialog, ALongPathIsCutWithAnEllipsisAndItsTooltipHoldsItWhole)
{
    auto window = shownWindow(QSize(1200, 800));
    auto* anchor = new QWidget(window.get());
    anchor->show();
    EracXmlPreview preview;
    preview.bytes = "<?xml version=\"1.0\"?><Invoice><ID>UF-2</ID></Invoice>";
    QString longPath = QStringLiteral("/home/knjigovodja/dokumenti");
    // The start and each added piece have 27 characters, so the loop stops at 405 after fourteen
    // pieces and the file name makes it 414, far more than a dialog 1000 pixels wide can show.
    while (longPath.size() < 400)
        longPath += QStringLiteral("/eracun/ulazne-fakture/2026");
    longPath += QStringLiteral("/UF-2.xml");
    preview.pathLine = longPath;
    preview.suggestedName = QStringLiteral("UF-2.xml");
    QCoro::Task<void> shown = showEracXmlPreview(anchor, preview);
    ZuvElidedLabel* path = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (path = window->findChild<ZuvElidedLabel*>(QStringLiteral("eracXmlPath"))) && path->isVisible(); }));
    settle();
    saveScreenshot(window.get(), QStringLiteral("erac_xml_preview_long_path"));

    const QString drawn = path->shownText();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_LT(drawn.size(), longPath.size());
    // Without its last character, the ellipsis, the drawn text must be a prefix of the path: the
    // cut is at the end, not in the middle.
    EXPECT_TRUE(longPath.startsWith(drawn.chopped(1)));
    EXPECT_EQ(path->text(), longPath);
    EXPECT_EQ(path->toolTip(), longPath);
    // The line stays inside the dialog rather than pushing it wider.
    auto* text = window->findChild<QTextEdit*>(QStringLiteral("eracXmlText"));
    ASSERT_NE(text, nullptr);
    // Right edges are compared in window coordinates, with the text view as the measure of the
    // dialog's content width.
    EXPECT_LE(path->mapTo(window.get(), QPoint(path->width(), 0)).x(), text->mapTo(window.get(), QPoint(text->width(), 0)).x());
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }));
}

TEST(EracXmlPreviewDialog, InAWindow640WideThePreviewKeepsWithinItWithItsActionsInSight)
{
    // Here the window limits both sides: 640 less 80 gives a width of 560, and 560 less 80 a
    // height of 480, in place of 1000 by 590.
    auto window = shownWindow(QSize(640, 560));
    auto* anchor = new QWidget(window.get());
    anchor->show();
    EracXmlPreview preview;
    preview.bytes = "<?xml version=\"1.0\"?><Invoice><ID>UF-3</ID></Invoice>";
    preview.pathLine = QStringLiteral("/home/knjigovodja/dokumenti/eracun/ulazne-fakture/2026/UF-3.xml");
    preview.suggestedName = QStringLiteral("UF-3.xml");
    QCoro::Task<void> shown = showEracXmlPreview(anchor, preview);
    QTextEdit* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = window->findChild<QTextEdit*>(QStringLiteral("eracXmlText"))) && text->isVisible(); }));
    settle();
    saveScreenshot(window.get(), QStringLiteral("erac_xml_preview_640"));
    auto* dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("eracXmlPreview"));
    ASSERT_NE(dialog, nullptr);
    const QRect inWindow(dialog->mapTo(window.get(), QPoint()), dialog->size());
    EXPECT_TRUE(QRect(QPoint(), window->size()).contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
                                                                    << inWindow.height();
    for (const QString& label : {QStringLiteral("Sačuvaj"), QStringLiteral("Zatvori")}) {
        QPushButton* b = shownButton(window.get(), label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        // A button can count as visible and still be cut off by the dialog's fixed size, so its
        // whole rectangle is checked against the dialog's.
        const QRect at(b->mapTo(dialog, QPoint()), b->size());
        EXPECT_TRUE(dialog->rect().contains(at)) << label.toStdString();
    }
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }));
}

} // namespace
} // namespace zuv
