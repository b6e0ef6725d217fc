// The posting dialogs' shared views as the operator meets them: the code drop-down by keys and
// clicks, and the order-kind line at the widths where it changes its shape.

#include "auto_posting/auto_posting_editor_elements.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Entry i carries code i + 1, so a test that sets value "2" expects entry 1 to be the checked one.
// The labels are also long enough to be cut at the fixture's width of 260 pixels.
const AutoPostingChoiceMenu::Choices kAnalytics{{"1", "1 - Konto bez subanalitike (moguće OJ)"},
                                                {"2", "2 - Konto sa subanalitikom (moguće OJ)"},
                                                {"3", "3 - Konto bez subanalitike (isključene OJ)"},
                                                {"4", "4 - Konto sa subanalitikom (isključene OJ)"}};
const AutoPostingChoiceMenu::Choices kYesNo{{"D", "Da"}, {"N", "Ne"}};

// The menu is held by a raw pointer and deleted in TearDown, so a test calls show() once at most.
// Codes reported through the callback collect in `chosen`, in order, and a repeated or unwanted
// report shows up as an extra entry.
class AutoPostingChoiceMenuTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a drop-down left open by an aborted test is closed before
    // its owner goes. `menu` is still null when show() was never reached.
    void TearDown() override
    {
        if (menu)
            if (QMenu* open = menu->openMenu())
                open->close();
        delete menu;
    }
    AutoPostingChoiceMenu* show(std::optional<QString> value, AutoPostingChoiceMenu::Choices choices, bool withCallback = true)
    {
        std::function<void(const QString&)> onChange;
        // Without the flag `onChange` stays an empty std::function, which is what makes the menu
        // read-only.
        if (withCallback)
            onChange = [this](const QString& code) { chosen.append(code); };
        menu = new AutoPostingChoiceMenu(std::move(value), std::move(choices), onChange);
        menu->resize(260, 32);
        menu->show();
        menu->activateWindow();
        menu->button()->setFocus();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        return menu;
    }
    QMenu* openByClick()
    {
        QTest::mouseClick(menu->button(), Qt::LeftButton);
        QMenu* open = nullptr;
        // The predicate stores the menu on the poll that finds it. After a timeout `open` is still
        // null, so callers assert on the result before using it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (open = menu->openMenu()) != nullptr; }, 15000));
        return open;
    }

    AutoPostingChoiceMenu* menu = nullptr;
    QStringList chosen;
};

TEST_F(AutoPostingChoiceMenuTest, TypingACodeChoosesItWithoutOpeningAndCtrlOrAnotherCaseDoesNothing)
{
    show(QStringLiteral("1"), kAnalytics);
    EXPECT_TRUE(menu->button()->text().startsWith("1 - Konto bez subanalitike"));
    EXPECT_EQ(menu->button()->toolTip(), "1 - Konto bez subanalitike (moguće OJ)");
    QTest::keyClick(menu->button(), Qt::Key_3);
    EXPECT_EQ(chosen, QStringList{"3"});
    EXPECT_EQ(menu->openMenu(), nullptr);
    // Had Ctrl+3 been taken, `chosen` would hold "3" twice; Alt+2 would add "2", and 5 is no code
    // of this list.
    QTest::keyClick(menu->button(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(menu->button(), Qt::Key_2, Qt::AltModifier);
    QTest::keyClick(menu->button(), Qt::Key_5);
    EXPECT_EQ(chosen, QStringList{"3"});
}

TEST_F(AutoPostingChoiceMenuTest, TheClosedMenuCutsItsLabelWithAnEllipsisBeforeTheDropDownArrowOfTheSet)
{
    show(QStringLiteral("2"), kAnalytics);
    QPushButton* face = menu->button();
    QLabel* arrow = menu->arrow();
    ASSERT_TRUE(arrow);
    // The label is cut to the button's width, so the text is examined only once the button has
    // reached the 260 pixels set in show().
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrow->isVisible() && face->width() == 260; }));
    EXPECT_TRUE(face->text().endsWith(QChar(0x2026))) << "cut with an ellipsis: " << face->text().toStdString();
    EXPECT_TRUE(face->text().startsWith("2 - Konto")) << face->text().toStdString();
    EXPECT_EQ(face->toolTip(), "2 - Konto sa subanalitikom (moguće OJ)");
    // The arrow is the set's glyph, at the button's right end, clear of the cut label.
    const QImage glyph = arrow->pixmap().toImage();
    EXPECT_FALSE(glyph.isNull());
    // QRect::right() is x + width - 1, so on the 260-pixel button the arrow's last column must lie
    // between 248 and 259.
    EXPECT_GE(arrow->geometry().right(), face->width() - 12);
    EXPECT_LE(arrow->geometry().right(), face->width() - 1);
    EXPECT_GT(arrow->x(), 8 + face->fontMetrics().horizontalAdvance(face->text())) << "the label ends before the arrow";
    // The two grabs differ only in the arrow's visibility, so unequal images prove that its pixmap
    // really reaches the button's face. A valid pixmap alone would not show that.
    const QImage with = face->grab().toImage();
    arrow->hide();
    const QImage without = face->grab().toImage();
    arrow->show();
    EXPECT_NE(with, without) << "the arrow is painted on the button";
    zuv::test::saveScreenshot(menu, QStringLiteral("auto_posting_choice_menu_260"));
    // Wide enough, the whole label shows, still with its one arrow.
    menu->resize(520, 32);
    // The full label must come back after widening, which fails if the cut text is ever used as
    // the source for the next cut.
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->width() == 520; }));
    EXPECT_EQ(face->text(), "2 - Konto sa subanalitikom (moguće OJ)");
    EXPECT_GE(arrow->geometry().right(), face->width() - 12);
}

TEST_F(AutoPostingChoiceMenuTest, CodesAreComparedExactlyAsTyped)
{
    show(QStringLiteral("N"), kYesNo);
    // Both letters arrive as the same Qt::Key_D; only the event's text tells "d" from "D", so
    // matching by key code would fail here.
    QTest::keyClicks(menu->button(), QStringLiteral("d"));
    EXPECT_TRUE(chosen.isEmpty());
    QTest::keyClicks(menu->button(), QStringLiteral("D"));
    EXPECT_EQ(chosen, QStringList{"D"});
}

TEST_F(AutoPostingChoiceMenuTest, TheAnalyticsMenuOpensAtLeast400WideWithTheCurrentOneChecked)
{
    show(QStringLiteral("2"), kAnalytics);
    QMenu* open = openByClick();
    ASSERT_TRUE(open);
    EXPECT_GE(open->width(), 400);
    const QList<QAction*> items = open->actions();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->text(), kAnalytics[i].second);
        // Index 1 is code "2", the value given to show(); the three others must stay unchecked.
        EXPECT_EQ(items[i]->isChecked(), i == 1);
        EXPECT_TRUE(items[i]->isEnabled());
    }
    // Typed in the open menu, a code is chosen and the menu closes.
    QTest::keyClick(open, Qt::Key_4);
    EXPECT_EQ(chosen, QStringList{"4"});
    // Closing may need the event loop, so the null is waited for instead of being read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->openMenu() == nullptr; }, 15000));
}

TEST_F(AutoPostingChoiceMenuTest, TheYesNoMenuTakesItsNaturalWidthAndAClickedItemIsChosen)
{
    show(QStringLiteral("D"), kYesNo);
    QMenu* open = openByClick();
    ASSERT_TRUE(open);
    EXPECT_LT(open->width(), 400);
    // trigger() runs the action without a mouse event, so the menu may remain open here; TearDown
    // closes it.
    open->actions().at(1)->trigger();
    EXPECT_EQ(chosen, QStringList{"N"});
}

TEST_F(AutoPostingChoiceMenuTest, WithoutACallbackItShowsTheLabelButNeitherOpensNorTakesCodes)
{
    show(QStringLiteral("3"), kAnalytics, false);
    EXPECT_TRUE(menu->button()->text().startsWith("3 - Konto bez subanalitike"));
    EXPECT_FALSE(menu->button()->isEnabled());
    // click() does nothing on a disabled button, and the key press that follows has no callback to
    // report to, so the unchanged value is the evidence.
    menu->button()->click();
    EXPECT_EQ(menu->openMenu(), nullptr);
    QTest::keyClick(menu->button(), Qt::Key_1);
    EXPECT_EQ(menu->value(), std::optional<QString>("3"));
}

TEST_F(AutoPostingChoiceMenuTest, AValueNotAmongTheChoicesShowsAnEmptyLabelAndNoCheckMark)
{
    // "7" is a value that is present but unknown, which is different from having no value. The
    // menu must still open so that a valid code can be picked.
    show(QStringLiteral("7"), kAnalytics);
    EXPECT_EQ(menu->currentLabel(), "");
    EXPECT_EQ(menu->button()->toolTip(), "");
    QMenu* open = openByClick();
    ASSERT_TRUE(open);
    for (QAction* item : open->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
}

TEST(AutoPostingFinancialHeaderTest, At699TheButtonGoesOnItsOwnLineAt700ItIsOneRow)
{
    auto* choice = new AutoPostingChoiceMenu(QStringLiteral("20"), {{"20", "20 - Ulazne fakture"}}, [](const QString&) {});
    auto* check = new QPushButton(QStringLiteral("Proveri ravnotežu"));
    AutoPostingFinancialHeader header(choice, check);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // The height follows from the width, so each resize asks heightForWidth() for the same width
    // it sets. The events are then processed before any geometry is read.
    header.resize(699, header.heightForWidth(699));
    QApplication::processEvents();
    EXPECT_FALSE(header.isOneRow());
    EXPECT_GT(check->geometry().top(), choice->geometry().bottom());
    // A button flush with the right edge of a 699-pixel header ends at column 698, as right() is
    // inclusive.
    EXPECT_EQ(check->geometry().right(), 698);
    EXPECT_GT(header.heightForWidth(699), header.heightForWidth(700));

    header.resize(700, header.heightForWidth(700));
    QApplication::processEvents();
    EXPECT_TRUE(header.isOneRow());
    EXPECT_EQ(check->geometry().top(), choice->geometry().top());
    EXPECT_GT(check->geometry().left(), choice->geometry().left());
    // The choice takes half of what the label and the button leave.
    EXPECT_EQ(choice->width(), (700 - choice->x() - check->width()) / 2);
}

TEST(AutoPostingDocumentLayoutTest, TheFinancialSectionHasItsHeightBetweenTheHeaderAndTheGoodsSection)
{
    auto* header = new QPushButton(QStringLiteral("Zaglavlje"));
    // No height is passed, so the declared default of 360 applies, and that is what the first box
    // is checked against.
    AutoPostingDocumentLayout layout(header, new QWidget, new QPushButton(QStringLiteral("Robno")));
    layout.resize(800, 600);
    layout.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
    // findChildren() follows the order in which children were added, so the indexes below also
    // require the financial box to be created before the goods box.
    const auto boxes = layout.findChildren<AutoPostingSectionBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->title(), "Kontiranje u finansijskom:");
    EXPECT_EQ(boxes[1]->title(), "Knjiženje u robnom:");
    EXPECT_EQ(boxes[0]->height(), 360);
    EXPECT_LT(header->geometry().bottom(), boxes[0]->geometry().top());
    EXPECT_LT(boxes[0]->geometry().bottom(), boxes[1]->geometry().top());
    EXPECT_EQ(boxes[1]->width(), layout.width());
}

} // namespace
