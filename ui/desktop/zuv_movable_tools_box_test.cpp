#include "ui/desktop/zuv_movable_tools_box.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class ToolsBoxTest : public ::testing::Test
{
protected:
    ZuvMovableToolsBox* box()
    {
        auto* content = new QPushButton(QStringLiteral("Kalkulator"));
        content->setFixedSize(200, 40);
        auto* b = new ZuvMovableToolsBox(session, content, window.get());
        b->setGeometry(0, 0, 1000, 60);
        b->show();
        settle();
        return b;
    }

    TempFolders folders;
    std::optional<ZuvDesktopSession> session = demoSession();
    std::unique_ptr<QWidget> window = shownWindow();
};

TEST_F(ToolsBoxTest, StartsCentredAndRemembersWhereItWasDragged)
{
    ZuvMovableToolsBox* first = box();
    EXPECT_DOUBLE_EQ(first->position(), 0.5);
    EXPECT_EQ(first->content()->x(), 400);
    drag(first->content(), QPoint(200, 0));
    EXPECT_DOUBLE_EQ(first->position(), 0.75);
    ZuvMovableToolsBox* second = box();
    EXPECT_DOUBLE_EQ(second->position(), 0.75);
    EXPECT_EQ(second->content()->x(), 600);
}

// A drag cut short by another window taking over, its release gone there, keeps the place it
// reached as a finished drag does.
TEST_F(ToolsBoxTest, ACancelledDragIsStoredLikeAFinishedOne)
{
    const QString key = *ZuvMovableToolsBox::positionKey(session);
    ZuvMovableToolsBox* moved = box();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved->isActiveWindow(); }, 30000));
    const QPoint start = moved->content()->rect().center();
    mouseTo(moved->content(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouseTo(moved->content(), QEvent::MouseMove, start + QPoint(200, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(moved->position(), 0.75);
    EXPECT_EQ(ZuvPreferences::number(key), std::nullopt) << "stored once the drag ends";
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvPreferences::number(key) == 0.75; }, 30000)) << "the drag ended with the window's activation";
    EXPECT_DOUBLE_EQ(box()->position(), 0.75);
}

// The pointer carries the box: a drag that starts on a tool ends over the same tool, and that is
// a move, not a press of the tool. A click without a drag still presses it.
TEST_F(ToolsBoxTest, DraggingTheBoxByAToolDoesNotPressTheTool)
{
    ZuvMovableToolsBox* b = box();
    auto* tool = qobject_cast<QPushButton*>(b->content());
    ASSERT_NE(tool, nullptr);
    int pressed = 0;
    QObject::connect(tool, &QPushButton::clicked, [&] { ++pressed; });
    const QPoint start = tool->rect().center();
    const QPoint grabbed = tool->mapToGlobal(start);
    mouseTo(tool, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // As a hand drags: many small steps, each read where the tool stands at that moment.
    for (int dx = 4; dx <= 200; dx += 4)
        mouseTo(tool, QEvent::MouseMove, tool->mapFromGlobal(grabbed + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton);
    ASSERT_DOUBLE_EQ(b->position(), 0.75);
    // The tool moved with the pointer: the release falls on it where it was grabbed.
    const QPoint released = tool->mapFromGlobal(grabbed + QPoint(200, 0));
    ASSERT_EQ(released, start);
    mouseTo(tool, QEvent::MouseButtonRelease, released, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(pressed, 0) << "the drag pressed the tool";
    EXPECT_FALSE(tool->isDown());
    click(tool);
    EXPECT_EQ(pressed, 1) << "a click still presses the tool";
}

TEST_F(ToolsBoxTest, StoredPlacesAreHeldToTheEdgesAndIgnoredWithoutAKey)
{
    const QString key = *ZuvMovableToolsBox::positionKey(session);
    ASSERT_TRUE(ZuvPreferences::setValue(key, 7));
    EXPECT_DOUBLE_EQ(box()->position(), 1);
    ASSERT_TRUE(ZuvPreferences::setValue(key, QStringLiteral("nan")));
    EXPECT_DOUBLE_EQ(box()->position(), 0.5);
    session.reset();
    EXPECT_EQ(ZuvMovableToolsBox::positionKey(session), std::nullopt);
    EXPECT_DOUBLE_EQ(box()->position(), 0.5);
}

TEST_F(ToolsBoxTest, ShowsItsHintAndForAWhileWhyAPlaceWasNotStored)
{
    ZuvMovableToolsBox* b = box();
    b->setGeometry(0, 0, 1000, 90);
    settle();
    QLabel* hint = b->hintLabel();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Prevucite levo ili desno da pomerite BOX."));
    EXPECT_EQ(hint->x(), b->content()->x());
    EXPECT_GT(hint->y(), b->content()->geometry().bottom());

    // The store's folder is taken by a file: the write is refused.
    ASSERT_TRUE(QDir().mkpath(folders.path() + QStringLiteral("/appdata")));
    QFile blocker(folders.path() + QStringLiteral("/appdata/ZUVWEB"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    drag(b->content(), QPoint(-200, 0));
    EXPECT_DOUBLE_EQ(b->position(), 0.25) << "the box stays where the operator left it";
    EXPECT_EQ(hint->text(), QStringLiteral("Položaj BOX-a nije mogao da se sačuva."));
    EXPECT_TRUE(hint->isVisible());
    auto* timer = b->findChild<QTimer*>(QStringLiteral("zuvToolsBoxNoticeTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 4000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint->text() == ZuvMovableToolsBox::kHint; }, 15000));
    saveScreenshot(window.get(), QStringLiteral("tools_box_hint"));
}

} // namespace
} // namespace zuv
