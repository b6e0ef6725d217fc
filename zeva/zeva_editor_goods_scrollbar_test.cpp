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

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

TEST(ZevaEditorGoodsScrollbar, ADragOnTheItemsBarMovesTheItemsAndTheirNumbers)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    test::TempFolders folders;
    const AppSession session = zeva::test::demoSession(server);
    zeva::test::openLocalDb(session);
    ZevaRepository repo(session);
    repo.setEserv(QStringLiteral("D"));
    repo.syncFromServer().waitForFinished();
    auto window = test::shownWindow(QSize(1100, 760));
    new QVBoxLayout(window.get());
    auto* editor = new ZevaEditor(session, {});
    window->layout()->addWidget(editor);
    editor->show();
    ASSERT_TRUE(zeva::test::waitUntil([&] { return !editor->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    for (int i = 0; i < 40; ++i)
        editor->addGoodsRow(QString(), QStringLiteral("Artikal %1").arg(i + 1), QStringLiteral("kom"), QStringLiteral("1"));
    for (int i = 0; i < editor->tabs()->count(); ++i)
        if (editor->tabs()->tabText(i) == QStringLiteral("Roba"))
            editor->tabs()->setCurrentIndex(i);

    QTableWidget* items = editor->goods();
    // Every title in bold, whichever column holds the keyboard.
    for (QTableWidget* t : {items, editor->goodsLead()}) {
        EXPECT_TRUE(t->horizontalHeader()->font().bold());
        EXPECT_FALSE(t->horizontalHeader()->highlightSections());
    }
    auto* bar = editor->findChild<ZuvFixedScrollBar*>(QStringLiteral("goodsScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->style(), ZuvFixedScrollBar::Style::Editor);
    EXPECT_FALSE(items->verticalScrollBar()->isVisible()) << "the items' own bar gives way";
    ASSERT_TRUE(zeva::test::waitUntil([&] { return bar->isVisible() && items->verticalScrollBar()->maximum() > 0; }));
    QWidget* host = bar->parentWidget();
    EXPECT_EQ(bar->geometry(), QRect(host->width() - 2 - 8, 34, 8, host->height() - 48));
    EXPECT_EQ(items->geometry().right(), host->width() - 18 - 1) << "the items leave the bar's strip free";
    ASSERT_TRUE(bar->thumbNow().shown);

    // A press on the track moves nothing; a drag far down goes to the last item, numbers too.
    const QPoint onBar(bar->x() + 4, bar->y() + bar->height() - 3);
    QTest::mousePress(host, Qt::LeftButton, {}, onBar);
    EXPECT_EQ(items->verticalScrollBar()->value(), 0);
    QTest::mouseMove(host, onBar + QPoint(0, 2000));
    QTest::mouseRelease(host, Qt::LeftButton, {}, onBar + QPoint(0, 2000));
    EXPECT_EQ(items->verticalScrollBar()->value(), items->verticalScrollBar()->maximum());
    EXPECT_EQ(editor->goodsLead()->verticalScrollBar()->value(), items->verticalScrollBar()->value());
    test::saveScreenshot(window.get(), QStringLiteral("zeva_editor_goods_scrollbar"));

    delete editor;
    window.reset();
    LocalDb::instance().close().waitForFinished();
}
