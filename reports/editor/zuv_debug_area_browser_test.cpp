// The work-area browser over an area held in the test: its pages, keys and closing while a page
// is on its way.

#include "reports/editor/zuv_debug_area_browser.h"
#include "ui/desktop/zuv_help_button.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace zuv {
namespace {

using namespace zuv::test;

// An area of `total` records in two fields; a page waits while `held` is set.
struct HeldArea
{
    qint64 total = 250;
    bool held = false;
    QList<qint64> asked;
};

QCoro::Task<QVariantMap> pageOf(std::shared_ptr<HeldArea> area, qint64 offset)
{
    area->asked.append(offset);
    while (area->held)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    QVariantList rows;
    for (qint64 r = offset + 1; r <= std::min(offset + 100, area->total); ++r)
        rows.append(QVariantMap{{QStringLiteral("recno"), r},
                                {QStringLiteral("values"), QVariantList{QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')),
                                                                        QStringLiteral("Stavka broj %1").arg(r)}}});
    co_return QVariantMap{{QStringLiteral("offset"), offset},
                          {QStringLiteral("total"), area->total},
                          {QStringLiteral("fields"), QStringList{QStringLiteral("SIFRA"), QStringLiteral("NAZIV")}},
                          {QStringLiteral("rows"), rows}};
}

ZuvAreaBrowser* shownBrowser(const QWidget* over)
{
    for (ZuvAreaBrowser* b : over->findChildren<ZuvAreaBrowser*>())
        if (b->isVisible())
            return b;
    return nullptr;
}

QPushButton* buttonOf(const QWidget* browser, const QString& text)
{
    for (QPushButton* b : browser->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// What the window's own closing hears from the dialog: whether it may close now.
bool mayCloseNow(ZuvDialogSurface* surface)
{
    std::optional<bool> answer;
    [](ZuvDialogSurface* s, std::optional<bool>* out) -> QCoro::Task<void> {
        QCoro::Task<bool> asking = s->mayClose();
        *out = co_await std::move(asking);
    }(surface, &answer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    return answer.value_or(true);
}

// Opens the browser over the window on the area at a record; `closed` is set when it has closed.
void openBrowser(QWidget* over, std::shared_ptr<HeldArea> area, qint64 recno, bool* closed)
{
    [](QWidget* context, std::shared_ptr<HeldArea> held, qint64 at, bool* done) -> QCoro::Task<void> {
        QCoro::Task<void> browsing = showZuvDebugArea(context, QStringLiteral("STAVKE"), at, [held](qint64 offset) { return pageOf(held, offset); });
        co_await std::move(browsing);
        *done = true;
    }(over, std::move(area), recno, closed);
}

TEST(AreaBrowser, WhileAPageLoadsNoClosingIsTakenAndAfterItTheRecordIsShownAndClosingIs)
{
    for (const QSize size : {QSize(640, 480), QSize(1280, 800)}) {
        auto window = shownWindow(size);
        auto area = std::make_shared<HeldArea>();
        area->held = true;
        bool closed = false;
        openBrowser(window.get(), area, 250, &closed);
        ZuvAreaBrowser* browser = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (browser = shownBrowser(window.get())) && area->asked == QList<qint64>{200}; }));
        ASSERT_TRUE(browser->busy());
        ZuvDialogSurface* surface = ZuvDialogSurface::of(browser);
        ASSERT_TRUE(surface);
        EXPECT_EQ(browser->size(), QSize(int(size.width() * 0.9), int(size.height() * 0.85)));

        // Esc, "Zatvori" and the window's own closing are all refused while the page is on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->hasFocus(); }));
        press(Qt::Key_Escape);
        EXPECT_FALSE(buttonOf(browser, QStringLiteral("Zatvori"))->isEnabled());
        EXPECT_FALSE(mayCloseNow(surface)) << size.width();
        surface->requestClose();
        settle();
        EXPECT_FALSE(surface->isFinished()) << size.width();
        EXPECT_FALSE(closed);

        area->held = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->busy() && browser->table()->rowCount() == 50; }));
        EXPECT_EQ(browser->current(), 250);
        EXPECT_EQ(browser->offset(), 200);
        QStringList texts;
        for (const QLabel* l : browser->findChildren<QLabel*>())
            texts.append(l->text());
        EXPECT_TRUE(texts.contains(QStringLiteral("STAVKE — samo pregled")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Red: 250 / 250 • RecNo pre pregleda: 250"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Redovi 201–250")));
        // The current record's row is selected and wholly in view, under the 40-pixel header.
        QTableWidget* table = browser->table();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QRect row = table->visualRect(table->model()->index(49, 0));
            return table->selectionModel()->isRowSelected(49, {}) && row.top() >= 0 && row.bottom() < table->viewport()->height();
        }));
        EXPECT_EQ(table->rowHeight(0), 40);
        EXPECT_EQ(table->horizontalHeader()->height(), 40);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("RecNo"));
        EXPECT_FALSE(buttonOf(browser, QStringLiteral("Sledeći"))->isEnabled());
        EXPECT_TRUE(buttonOf(browser, QStringLiteral("Prethodni"))->isEnabled());
        saveScreenshot(window.get(), QStringLiteral("report_work_area_browser_%1").arg(size.width()));

        EXPECT_TRUE(mayCloseNow(surface));
        surface->requestClose();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    }
}

// Page Down moves by the rows that fit below the header; Ctrl with it goes to the last record on
// its own page; the ends hold.
TEST(AreaBrowser, PageKeysMoveByTheRowsInViewAndTheEndsHold)
{
    auto window = shownWindow(QSize(640, 600));
    auto area = std::make_shared<HeldArea>();
    bool closed = false;
    openBrowser(window.get(), area, 0, &closed);
    ZuvAreaBrowser* browser = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (browser = shownBrowser(window.get())) && !browser->busy() && browser->hasFocus(); }));
    EXPECT_EQ(browser->current(), 1) << "a record number of 0 starts on record 1";
    EXPECT_EQ(area->asked, QList<qint64>{0});
    QTableWidget* table = browser->table();
    ASSERT_EQ(table->horizontalHeader()->height(), 40);
    const int inView = table->viewport()->height() / 40;
    ASSERT_GT(inView, 1);
    press(Qt::Key_Up);
    EXPECT_EQ(browser->current(), 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(browser->current(), 1 + inView) << "viewport " << table->viewport()->height();
    press(Qt::Key_PageUp);
    EXPECT_EQ(browser->current(), 1);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->busy() && browser->current() == 250; }));
    EXPECT_EQ(browser->offset(), 200);
    press(Qt::Key_Down);
    EXPECT_EQ(browser->current(), 250);
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
}

} // namespace
// F1 in the dialog finds its own help topic by the dialog's class, as the help's table names it.
TEST(DebugAreaHelp, TheHelpKnowsTheDialogByItsClass)
{
    QString name = QString::fromLatin1(ZuvAreaBrowser::staticMetaObject.className());
    name = name.mid(name.lastIndexOf(u':') + 1);
    const auto topic = ZuvHelpAutoSurface::typeTopic(name);
    ASSERT_TRUE(topic.has_value()) << name.toStdString();
    EXPECT_EQ(topic->first, QStringLiteral("table.debug_area"));
}

} // namespace zuv
