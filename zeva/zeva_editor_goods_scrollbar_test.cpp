// The goods items' own scrollbar in the e-dispatch note editor: 8 wide in the strip the items
// leave free at their right, moved only by dragging, the items' number column with them.

#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_test_support.h"

#include "app/local_db/local_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_fixed_scroll_bar.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

// A new note's editor over a server of its own, in a window 1,100 wide.
class ZevaEditorGoodsScrollbar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        const AppSession session = zeva::test::demoSession(m_server);
        zeva::test::openLocalDb(session);
        ZevaRepository repo(session);
        repo.setEserv(QStringLiteral("D"));
        repo.syncFromServer().waitForFinished();
        m_window = test::shownWindow(QSize(1100, 760));
        new QVBoxLayout(m_window.get());
        m_editor = new ZevaEditor(session, {});
        m_window->layout()->addWidget(m_editor);
        m_editor->show();
        ASSERT_TRUE(zeva::test::waitUntil([&] { return !m_editor->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    }
    void TearDown() override
    {
        delete m_editor;
        m_window.reset();
        LocalDb::instance().close().waitForFinished();
    }

    ZuvServerProcess m_server;
    test::TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    ZevaEditor* m_editor = nullptr;
};

TEST_F(ZevaEditorGoodsScrollbar, ADragOnTheItemsBarMovesTheItemsAndTheirNumbers)
{
    for (int i = 0; i < 40; ++i)
        m_editor->addGoodsRow(QString(), QStringLiteral("Artikal %1").arg(i + 1), QStringLiteral("kom"), QStringLiteral("1"));
    for (int i = 0; i < m_editor->tabs()->count(); ++i)
        if (m_editor->tabs()->tabText(i) == QStringLiteral("Roba"))
            m_editor->tabs()->setCurrentIndex(i);

    QTableWidget* items = m_editor->goods();
    // Every title in bold, whichever column holds the keyboard.
    for (QTableWidget* t : {items, m_editor->goodsLead()}) {
        EXPECT_TRUE(t->horizontalHeader()->font().bold());
        EXPECT_FALSE(t->horizontalHeader()->highlightSections());
    }
    auto* bar = m_editor->findChild<ZuvFixedScrollBar*>(QStringLiteral("goodsScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->style(), ZuvFixedScrollBar::Style::Editor);
    EXPECT_FALSE(items->verticalScrollBar()->isVisible()) << "the items' own bar gives way";
    ASSERT_TRUE(zeva::test::waitUntil([&] { return bar->isVisible() && items->verticalScrollBar()->maximum() > 0; }));
    QWidget* host = bar->parentWidget();
    EXPECT_EQ(bar->geometry(), QRect(host->width() - 2 - 8, 34, 8, host->height() - 48));
    EXPECT_EQ(m_editor->goodsSideways()->geometry().right(), host->width() - 18 - 1) << "the items leave the bar's strip free";
    ASSERT_TRUE(bar->thumbNow().shown);

    // A press on the track moves nothing; a drag far down goes to the last item, numbers too.
    const QPoint onBar(bar->x() + 4, bar->y() + bar->height() - 3);
    QTest::mousePress(host, Qt::LeftButton, {}, onBar);
    EXPECT_EQ(items->verticalScrollBar()->value(), 0);
    QTest::mouseMove(host, onBar + QPoint(0, 2000));
    QTest::mouseRelease(host, Qt::LeftButton, {}, onBar + QPoint(0, 2000));
    EXPECT_EQ(items->verticalScrollBar()->value(), items->verticalScrollBar()->maximum());
    EXPECT_EQ(m_editor->goodsLead()->verticalScrollBar()->value(), items->verticalScrollBar()->value());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_scrollbar"));

}

namespace {

// The horizontal scroll bars a user sees on a page.
QList<QScrollBar*> shownSidewaysBars(QWidget* page)
{
    QList<QScrollBar*> shown;
    for (QScrollBar* bar : page->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisible())
            shown.append(bar);
    return shown;
}

// The part of a widget's rect that its parents leave in sight, in its own coordinates.
QRect shownPart(const QWidget* widget, QRect rect)
{
    const QWidget* w = widget;
    QPoint offset;
    while (w->parentWidget() && !w->isWindow()) {
        offset += w->pos();
        rect = rect.intersected(w->parentWidget()->rect().translated(-offset));
        w = w->parentWidget();
    }
    return rect;
}

} // namespace

// The item menu, number and choice scroll sideways with the items under one bar: Tab to the last
// column takes them out of sight with the titles, "Dodaj praznu stavku" brings them back.
TEST_F(ZevaEditorGoodsScrollbar, TheLeadColumnsScrollSidewaysWithTheItems)
{
    m_editor->addGoodsRow(QStringLiteral("1001"), QStringLiteral("Hleb beli"), QStringLiteral("kom"), QStringLiteral("2"));
    for (int i = 0; i < m_editor->tabs()->count(); ++i)
        if (m_editor->tabs()->tabText(i) == QStringLiteral("Roba"))
            m_editor->tabs()->setCurrentIndex(i);
    QWidget* page = m_editor->tabs()->currentWidget();
    QTableWidget* items = m_editor->goods();
    QTableWidget* lead = m_editor->goodsLead();
    const auto leadShown = [&] { return shownPart(lead->horizontalHeader(), lead->horizontalHeader()->rect()).width(); };
    ASSERT_TRUE(zeva::test::waitUntil([&] { return items->isVisible() && leadShown() == lead->horizontalHeader()->width(); }))
        << leadShown() << " of " << lead->horizontalHeader()->width() << " visible " << items->isVisible();
    test::settle();

    // One bar under the tables, as wide as they stand together.
    const QList<QScrollBar*> bars = shownSidewaysBars(page);
    ASSERT_EQ(bars.size(), 1) << "no empty bar under the lead columns";
    EXPECT_LE(bars[0]->mapTo(page, QPoint()).x(), lead->mapTo(page, QPoint()).x());
    EXPECT_GT(bars[0]->maximum(), 0) << "the items are wider than the window";

    // The sideways area takes no stop of its own: Tab goes from the two buttons into the items.
    QPushButton* fromList = zeva::test::buttonWithText(page, QStringLiteral("Dodaj stavku iz sifarnika robe"));
    ASSERT_NE(fromList, nullptr);
    fromList->setFocus();
    QTest::keyClick(fromList, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    EXPECT_TRUE(next == items || items->isAncestorOf(next)) << (next ? next->metaObject()->className() : "nothing");

    // Tab along the last item to its last column: its cell in sight, the lead columns gone left.
    const int row = items->rowCount() - 1;
    const int last = m_editor->goodsColumn(QStringLiteral("sifra_robne_marke"));
    items->setFocus();
    items->setCurrentCell(row, 0);
    for (int i = 0; i < 20 && items->currentColumn() != last; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(items->currentColumn(), last);
    test::settle();
    const QRect cell = items->visualRect(items->model()->index(row, last));
    EXPECT_EQ(shownPart(items->viewport(), cell), cell) << "the cell the keyboard is in is in sight";
    EXPECT_EQ(leadShown(), 0) << "the lead columns scroll out of sight with the items";
    const int lastTitle = items->horizontalHeader()->sectionViewportPosition(last);
    const QRect title(lastTitle, 0, items->columnWidth(last), items->horizontalHeader()->height());
    EXPECT_EQ(shownPart(items->horizontalHeader(), title), title) << "the titles go with their columns";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_scrolled"));

    // "Dodaj praznu stavku" by the keyboard: a new item, the table back at its left edge.
    QPushButton* add = zeva::test::buttonWithText(page, QStringLiteral("Dodaj praznu stavku"));
    ASSERT_NE(add, nullptr);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(zeva::test::waitUntil([&] { return leadShown() == lead->horizontalHeader()->width(); }));
    EXPECT_EQ(lead->rowCount(), items->rowCount());

    // In a window made 640 wide (the editor keeps its own least width) the same bar carries the
    // lead columns and the items.
    m_window->resize(640, 760);
    test::settle();
    ASSERT_EQ(shownSidewaysBars(page).size(), 1);
    EXPECT_EQ(leadShown(), lead->horizontalHeader()->width());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_narrow"));

}
