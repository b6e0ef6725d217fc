/*
 * Runs ZuvChildWindowHome on payloads built in the tests and judges it by its page, its message
 * and the counts of its callbacks. The home works in queued steps, so the tests let the event loop
 * settle between an action and the counts they check, except where the state before the first turn
 * is the subject.
 */
#include "ui/desktop/zuv_child_window.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "testing/zuv_test_support.h"

#include <QLabel>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

QString onePagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Otpremnica"));
    // Ending the painter completes the PDF, so it has to happen before the bytes are read.
    painter.end();
    return QString::fromLatin1(bytes.toBase64());
}

class ChildWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { window = shownWindow(); }

    // Returns after the queued open() has run, so the page or the failure is already there. The
    // hooks carry no session and no page factories, which leaves PDF as the only kind that can
    // succeed.
    ZuvChildWindowHome* home(const QVariantMap& payload)
    {
        ZuvChildWindowHome::Hooks hooks;
        hooks.ready = [this] { ++ready; };
        hooks.captureCloseModifiers = [this] { ++captured; };
        auto* h = new ZuvChildWindowHome(payload, [this] { ++closed; }, hooks, window.get());
        h->setGeometry(0, 0, 1100, 760);
        h->show();
        settle();
        return h;
    }

    std::unique_ptr<QWidget> window;
    int ready = 0;
    int closed = 0;
    int captured = 0;
};

TEST_F(ChildWindowTest, PdfPayloadShowsTheViewerAndItsCloseEndsTheWindow)
{
    ZuvChildWindowHome* h = home({{"kind", "pdf"}, {"pdf", onePagePdf()}, {"title", "Otpremnica 7"}, {"fileName", "otp.pdf"},
                                  {"allowShare", false}, {"pdf_view", QVariantMap{{"zoom", 9}}}});
    auto* page = qobject_cast<ZuvPdfPage*>(h->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(page->action(QStringLiteral("pdf-email")), nullptr) << "no e-mail without allowShare";
    EXPECT_DOUBLE_EQ(page->viewer()->scale(), 1) << "a zoom out of range starts at 1";
    settle();
    saveScreenshot(h, QStringLiteral("ui_desktop_child_window_pdf"));
    // The click pops the page, and the close callback follows from a zero timer, so the count is
    // right only after settling.
    click(page->action(QStringLiteral("pdf-close")));
    settle();
    EXPECT_EQ(closed, 1);
    // At least 1 rather than exactly 1, because a press passed on from a child to its parent goes
    // through the filter again.
    EXPECT_GE(captured, 1) << "the press recorded the close modifiers";
}

// Until the page is prepared the home shows the turning circle, not a text.
TEST_F(ChildWindowTest, TheHomeTurnsTheBusyCircleWhileThePageIsPrepared)
{
    // Built without the helper, whose settling would already run open(). No event loop turns here,
    // so the checks see what the constructor left behind, and the unknown kind is never reported.
    ZuvChildWindowHome home({{"kind", "spreadsheet"}}, [] {}, {}, window.get());
    home.setGeometry(0, 0, 600, 400);
    home.show();
    auto* busy = home.findChild<ZuvBusyIndicator*>(QStringLiteral("zuvChildWindowBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isRunning()) << "the page is prepared after the first turn of the event loop";
    EXPECT_TRUE(home.message().isEmpty());
}

TEST_F(ChildWindowTest, PayloadsThatCannotBeShownSayWhyAndClose)
{
    // Each payload stops at a different check in open(): no branch knows the kind, the help data
    // is absent, or the text is a string but not Base64.
    const std::pair<QVariantMap, QString> cases[] = {
        {{{"kind", "spreadsheet"}}, QStringLiteral("Nepoznata vrsta prozora.")},
        {{{"kind", "help"}, {"title", "Pomoć"}},
         QStringLiteral("Nedostaju podaci lokalne pomoći za ovaj prozor. Ponovo otvorite pomoć.")},
        {{{"kind", "pdf"}, {"pdf", "%%% not base64"}}, QStringLiteral("PDF dokument nije ispravno predat prozoru.")},
    };
    for (const auto& [payload, message] : cases) {
        // Reset for each case, while `ready` keeps counting, so the final check covers all the
        // payloads.
        closed = 0;
        ZuvChildWindowHome* h = home(payload);
        EXPECT_EQ(h->message(), message);
        // The failure's text stands where the busy circle turned while the page was prepared.
        auto* busy = h->findChild<ZuvBusyIndicator*>(QStringLiteral("zuvChildWindowBusy"));
        ASSERT_NE(busy, nullptr);
        EXPECT_FALSE(busy->isRunning());
        EXPECT_EQ(closed, 1);
        // The message stands whole in the middle of the home.
        auto* shown = h->findChild<QLabel*>(QStringLiteral("zuvChildWindowMessage"));
        ASSERT_NE(shown, nullptr);
        // The label gets its place from the layout, which may come after the text is set, so its
        // position is measured only once it is visible and has a width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && shown->width() > 0; }));
        const QRect drawn(shown->mapTo(h, QPoint()), shown->size());
        EXPECT_LE(std::abs(drawn.center().x() - h->rect().center().x()), 2) << message.toStdString();
        EXPECT_LE(std::abs(drawn.center().y() - h->rect().center().y()), 40) << message.toStdString();
        // A label at least as wide as its text in one line neither cuts nor has to wrap it.
        EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(message)) << message.toStdString();
        if (message.startsWith(u"Nedostaju"))
            saveScreenshot(h, QStringLiteral("ui_desktop_child_window_message"));
        // Removes this home and its application-wide event filter before the next case adds its
        // own to the same window.
        delete h;
    }
    EXPECT_EQ(ready, 0);
}

} // namespace
} // namespace zuv
