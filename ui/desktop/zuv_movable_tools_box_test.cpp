#include "ui/desktop/zuv_movable_tools_box.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QPushButton>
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

} // namespace
} // namespace zuv
