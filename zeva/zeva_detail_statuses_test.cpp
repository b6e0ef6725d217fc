// "Statusi dokumenta" as the operator reads it: the list right under the title once the history is
// in, each line's title over its time, the newest title bold and its time plain, rules between lines.

#include "zeva/zeva_detail_dialog_test_fixture.h"

#include "ui/desktop/desktop_test_support.h"
#include "app/server/server_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::zeva_detail_test;

namespace {

// The columns of `image` between `top` and `bottom` that hold ink darker than the ground.
std::pair<int, int> inkSpan(const QImage& image, int top, int bottom, int fromX)
{
    int first = -1;
    int last = -1;
    for (int x = fromX; x < image.width(); ++x) {
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
            if (image.pixelColor(x, y).lightness() < 110) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// How many pixels of a band are ink.
int inkCount(const QImage& image, const QRect& band)
{
    int n = 0;
    for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x)
        for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y)
            n += image.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    return n;
}

// The ink a text leaves drawn in black on white in that font.
int inkOf(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(4, 2 + metrics.ascent()), text);
    p.end();
    return inkCount(image, image.rect());
}

// "Statusi dokumenta" once its history is in; none when it does not come.
ZuvConfirmDialog* settledHistory(const QWidget* window, ZevaXmlDetailDialog* d)
{
    ZuvConfirmDialog* history = nullptr;
    const bool shown = waitUntil([&] {
        history = test::dialogContent<ZuvConfirmDialog>(window);
        return history != nullptr && !d->statusesLoading();
    });
    return shown ? history : nullptr;
}

} // namespace

// The history of a note without a replica comes from the server: its lines with their check
// marks, the newest title bold over its time in plain, a thin rule under each line, the list right
// under the heading once the history is in.
TEST_F(ZevaDetailDialogTest, StatusHistoryFromTheServerWithoutAReplica)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000501"), QStringLiteral("UO"));
    test::runTask(d->physicalReceive());
    auto shown = d->showStatuses();
    ZuvConfirmDialog* history = settledHistory(m_window.get(), d);
    ASSERT_NE(history, nullptr);
    auto* list = history->findChild<QListWidget*>(QStringLiteral("zevaStatusHistory"));
    QWidget* view = history->findChild<QWidget*>(QStringLiteral("zevaStatuses"));
    ASSERT_TRUE(list && view);
    ASSERT_GT(list->count(), 0);
    // The row's time is the moment the local status was written: whole lines, the time by its form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Otpremnica: Fizički prijem\\n\\d\\d\\.\\d\\d\\.\\d{4} - \\d\\d:\\d\\d:\\d\\d$"))
                    .match(list->item(0)->text())
                    .hasMatch())
        << list->item(0)->text().toStdString();
    EXPECT_FALSE(list->item(0)->icon().isNull()) << "each line has its check mark";
    EXPECT_TRUE(list->item(0)->font().bold()) << "the newest line is bold";
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_status_history"));
    // Nothing waits above the list once the history is in: no band where the progress stood.
    EXPECT_LE(list->mapTo(view, QPoint()).y(), 12);

    const QStringList parts = list->item(0)->text().split(u'\n');
    ASSERT_EQ(parts.size(), 2) << list->item(0)->text().toStdString();
    const QRect row = list->visualItemRect(list->item(0));
    const QImage painted = list->viewport()->grab().toImage();
    QFont boldFont = list->font();
    boldFont.setBold(true);
    // The title's line, then the time's under it.
    const int split = row.top() + row.height() / 2;
    const auto [titleLeft, titleRight] = inkSpan(painted, row.top(), split, 24);
    const auto [timeLeft, timeRight] = inkSpan(painted, split, row.bottom() - 1, 24);
    ASSERT_GE(titleLeft, 0);
    ASSERT_GE(timeLeft, 0) << "the time stands on its own line under the title";
    // Bold or plain by the ink each leaves: nearer the bold drawing for the title, the plain one
    // for the time.
    const auto nearer = [](int ink, const QString& text, const QFont& plainFont, const QFont& boldFont) {
        const int p = inkOf(text, plainFont);
        const int b = inkOf(text, boldFont);
        return std::abs(ink - b) < std::abs(ink - p) ? QStringLiteral("bold") : QStringLiteral("plain");
    };
    const int titleInk = inkCount(painted, QRect(QPoint(titleLeft, row.top()), QPoint(titleRight, split - 1)));
    const int timeInk = inkCount(painted, QRect(QPoint(timeLeft, split), QPoint(timeRight, row.bottom() - 2)));
    EXPECT_EQ(nearer(titleInk, parts[0], list->font(), boldFont), QStringLiteral("bold")) << "the newest title is bold";
    EXPECT_EQ(nearer(timeInk, parts[1], list->font(), boldFont), QStringLiteral("plain")) << "its time is plain";
    // A thin rule closes the line.
    const QColor ground = painted.pixelColor(row.right() - 2, split);
    const QColor rule = painted.pixelColor(row.center().x(), row.bottom());
    EXPECT_NE(rule, ground) << rule.name().toStdString();

    QTest::keyClick(history, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()); }));
}

// A document whose detail names no status: while the server is asked the heading says the local
// status shows and the empty list says it loads; a server that fails says so in place of the list.
TEST_F(ZevaDetailDialogTest, AnEmptyHistorySaysItLoadsThenWhyItCouldNot)
{
    const ZevaDetailParams row = params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 200,
                           R"({"ok":true,"box":"IO","zeva":{"ESERV":"D"},"osnovno":{"broj_dokumenta":"01/00031-2026"}})", "application/json", 0, 1);
    ZevaXmlDetailDialog* d = open(row);
    ASSERT_TRUE(d->fresh());
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 500,
                           R"({"detail":"SEF ne odgovara."})", "application/json", 1500, 1);
    auto shown = d->showStatuses();
    ZuvConfirmDialog* history = nullptr;
    QLabel* notice = nullptr;
    QLabel* empty = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        history = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        notice = history ? history->findChild<QLabel*>(QStringLiteral("zevaStatusesNotice")) : nullptr;
        empty = history ? history->findChild<QLabel*>(QStringLiteral("zevaStatusesEmpty")) : nullptr;
        return (notice && empty && empty->isVisible()) || !d->statusesLoading();
    }));
    ASSERT_TRUE(d->statusesLoading()) << "the server answered before the wait could be seen";
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Prikazan je lokalni status. Učitavam istoriju sa WEB servera..."));
    EXPECT_EQ(empty->text(), QStringLiteral("Učitavanje istorije statusa..."));
    EXPECT_FALSE(history->findChild<QListWidget*>(QStringLiteral("zevaStatusHistory"))->isVisible());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_statuses_empty_loading"));

    ASSERT_TRUE(waitUntil([&] { return !d->statusesLoading(); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(empty->text().startsWith(QStringLiteral("Ne mogu da učitam statuse sa WEB servera:\n"))) << empty->text().toStdString();
    EXPECT_TRUE(empty->text().contains(QStringLiteral("SEF ne odgovara."))) << empty->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_statuses_empty_failed"));
    QTest::keyClick(history, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()); }));
    server::test::clearFaults(m_server->url());
}

// In a window 640 wide "Statusi dokumenta" keeps its history inside its own box, the box inside the
// window: the list as wide as the dialog has room for, the newest title whole, "Zatvori" whole
// under it. Wide, the history is 600 wide as before.
TEST_F(ZevaDetailDialogTest, InANarrowWindowTheStatusesStayInsideTheirDialog)
{
    const int tall = std::min(int(m_window->screen()->size().height() * 0.6), 390);
    for (const int width : {1300, 640}) {
        m_window->resize(width, 700);
        ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000501"), QStringLiteral("UO"));
        // Received once, the note has a history on the server for both openings.
        if (width == 1300)
            test::runTask(d->physicalReceive());
        auto shown = d->showStatuses();
        ZuvConfirmDialog* history = settledHistory(m_window.get(), d);
        ASSERT_NE(history, nullptr);
        test::settle();
        QWidget* view = history->findChild<QWidget*>(QStringLiteral("zevaStatuses"));
        auto* list = history->findChild<QListWidget*>(QStringLiteral("zevaStatusHistory"));
        ASSERT_TRUE(view && list);
        ASSERT_GT(list->count(), 0);
        EXPECT_EQ(view->height(), tall) << width;
        if (width > 700)
            EXPECT_EQ(view->width(), 600);
        const QRect inDialog(view->mapTo(history, QPoint()), view->size());
        EXPECT_TRUE(history->rect().contains(inDialog)) << "at " << width << ": the history " << inDialog.x() << "+" << inDialog.width()
                                                        << " in a dialog " << history->width() << " wide";
        const QRect inWindow(history->mapTo(m_window.get(), QPoint()), history->size());
        EXPECT_TRUE(m_window->rect().contains(inWindow)) << "at " << width << ": the dialog " << inWindow.x() << "+" << inWindow.width();
        // The newest title, bold, has room whole beside its check mark.
        QFont bold = list->font();
        bold.setBold(true);
        const QString title = list->item(0)->text().section(u'\n', 0, 0);
        EXPECT_GE(list->visualItemRect(list->item(0)).width() - 40, QFontMetrics(bold).horizontalAdvance(title)) << title.toStdString();
        QPushButton* close = zeva::test::buttonWithText(history, QStringLiteral("Zatvori"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(history->rect().contains(QRect(close->mapTo(history, QPoint()), close->size()))) << width;
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_statuses_%1").arg(width));
        QTest::keyClick(history, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()) && !d->statusesLoading(); }));
    }
}
