/*
 * Drives a choice field in a real window with synthetic keys and checks the list it opens, the
 * codes it reports and where the focus ends up. The fixture builds a new window and field for each
 * test and records both callbacks in changes and afterChoices. Opening and closing finish through
 * the event loop, so the tests call settle() before they look at the outcome.
 */
#include "ui/table/zuv_parameter_choice.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/widgets/zuv_icon_test_support.h"

using namespace zuv;
using zuv::test::TableScreen;

namespace {

class ParameterChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new QWidget;
        window->resize(500, 700);
        auto* layout = new QVBoxLayout(window);
        // Codes 01 to 30 stand at indexes 0 to 29 and X at index 30, which makes 31 rows. The
        // field starts on 03, index 2.
        ZuvOrderedTexts choices;
        for (int i = 1; i <= 30; ++i)
            choices.append(QPair<QString, QString>(QStringLiteral("%1").arg(i, 2, 10, QChar('0')), QStringLiteral("Magacin %1").arg(i)));
        choices.append(QPair<QString, QString>("X", "Zbirno"));
        field = new ZuvParameterChoiceField(choices, QStringLiteral("03"), window);
        field->setOnChanged([this](const QString& c) { changes.append(c); });
        field->setAfterChoice([this] { ++afterChoices; });
        layout->addWidget(field);
        layout->addStretch();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus();
        TableScreen::settle();
    }
    // The field is a child of the window and goes with it.
    void TearDown() override { delete window; }

    // Returns whatever active() holds once events have settled, which can be null, so callers
    // assert on it first.
    ZuvParameterChoiceList* openList()
    {
        QTest::keyClick(field, Qt::Key_Space);
        TableScreen::settle();
        return ZuvParameterChoiceList::active();
    }

    QWidget* window = nullptr;
    ZuvParameterChoiceField* field = nullptr;
    QStringList changes;
    int afterChoices = 0;
};

} // namespace

TEST_F(ParameterChoice, ShowsLabelAndOpensOnCurrentCode)
{
    EXPECT_EQ(field->shownLabel(), "Magacin 3");
    ZuvParameterChoiceList* list = openList();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(list->selected(), 2);
    // 31 rows would need 1240 and the window allows 700 - 40 = 660, so the cap of 360 decides.
    // That makes a page 9 rows, and Page Down goes from 2 to 11.
    EXPECT_EQ(list->height(), 360);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(list->selected(), 11);
    QTest::keyClick(list, Qt::Key_Escape);
    TableScreen::settle();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(afterChoices, 0);
    // Cancelling reports nothing and hands the focus back to the field.
    EXPECT_TRUE(field->hasFocus());
}

// In a low window the list keeps 40 px of the window free: its cap is the window's height less 40
// (360 at most), whatever the screen's height.
TEST_F(ParameterChoice, TheListIsNoTallerThanTheWindowLessForty)
{
    window->resize(500, 300);
    // The window system may apply a resize later, and the list reads the window's height when it
    // opens, so the test waits for the new height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() == 300; }, 30000));
    ZuvParameterChoiceList* list = openList();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(list->height(), 260);
    EXPECT_EQ(list->width(), field->width());
    QTest::keyClick(list, Qt::Key_Escape);
    TableScreen::settle();
}

TEST_F(ParameterChoice, HeldEnterTakesRowOnRelease)
{
    ZuvParameterChoiceList* list = openList();
    ASSERT_TRUE(list);
    QTest::keyPress(list, Qt::Key_Return);
    // Moves the highlight to index 3 while Enter is still down; the release must nevertheless take
    // 03, the row at key-down. As 03 is also the field's starting value, this shows that choosing
    // the same code again is reported.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(list->isVisible());
    QTest::keyRelease(list, Qt::Key_Return);
    TableScreen::settle();
    EXPECT_EQ(changes, QStringList{"03"});
    EXPECT_EQ(afterChoices, 1);
}

TEST_F(ParameterChoice, TypedLetterFindsLabelWhenNoCodeStartsWithIt)
{
    ZuvParameterChoiceList* list = openList();
    ASSERT_TRUE(list);
    QTest::keyClicks(list, "z");
    // No code starts with z, so the search falls to the labels and finds Zbirno in the last row.
    EXPECT_EQ(list->selected(), 30);
    QTest::keyClicks(list, "");
    QTest::keyClick(list, Qt::Key_Escape);
    TableScreen::settle();
}

TEST_F(ParameterChoice, DisabledFieldConsumesKeysWithoutOpening)
{
    field->setOnChanged({});
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent directly, so that the accepted flag of this very event can be read afterwards.
    QApplication::sendEvent(field, &down);
    TableScreen::settle();
    EXPECT_TRUE(down.isAccepted());
    EXPECT_FALSE(ZuvParameterChoiceList::active() && ZuvParameterChoiceList::active()->isVisible());
}

TEST_F(ParameterChoice, TheDropDownArrowIsTheIconSetsAndGreysWhenDisabled)
{
    zuv::test::saveScreenshot(window, QStringLiteral("parameter_choice_field"));
    EXPECT_TRUE(zuv::test::paintsGlyphIn(field, field->arrowRect(), ZuvIcon::ArrowDropDown));
    const QImage enabled = field->grab(field->arrowRect()).toImage();
    field->setOnChanged({});
    field->update();
    TableScreen::settle();
    // Without the callback the arrow is painted in its disabled mode, so the same rectangle must
    // give a different picture.
    EXPECT_NE(field->grab(field->arrowRect()).toImage(), enabled);
}
