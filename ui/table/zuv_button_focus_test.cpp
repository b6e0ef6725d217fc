/*
 * Checks how a wrapped button looks while it has the keyboard focus, how toolbar actions behave
 * with and without a handler, and when a click on the background hands the keys to a grid. The
 * button tests compare palettes and also rendered pixels, since a style can paint something other
 * than the palette says. Focus changes need an active window, so these tests activate theirs and
 * wait before moving the focus. The grid tests share the TableScreen fixture, which provides the
 * window, the table and the rows.
 */
#include "ui/table/zuv_button_focus.h"

#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/table/zuv_toolbar_action.h"
#include "ui/widgets/zuv_icon.h"
#include "testing/zuv_test_support.h"

#include "ui/desktop/zuv_parent_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::TableScreen;

TEST(ButtonFocus, FocusedEnabledButtonTurnsLightBlueAndBack)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* first = new QPushButton("Da", content);
    auto* second = new QPushButton("Ne", content);
    auto* off = new QPushButton("Isključeno", content);
    off->setEnabled(false);
    off->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(off);
    // Takes the content into its own layout and so becomes its parent: the content is created with
    // new and goes when this local object does.
    ZuvButtonFocus focus(content);
    focus.show();
    focus.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focus));
    // Read from the second button before it is given the focus, so this is the ordinary colour
    // that the first one must return to.
    const QColor plain = second->palette().color(QPalette::Button);
    first->setFocus();
    TableScreen::settle();
    EXPECT_EQ(first->palette().color(QPalette::Button), ZuvButtonFocus::focusedBackground());
    EXPECT_EQ(first->palette().color(QPalette::ButtonText), ZuvButtonFocus::focusedForeground());
    second->setFocus();
    TableScreen::settle();
    // Moving the focus restores the old button before colouring the new one, so two buttons are
    // never light blue together.
    EXPECT_EQ(first->palette().color(QPalette::Button), plain);
    EXPECT_EQ(second->palette().color(QPalette::Button), ZuvButtonFocus::focusedBackground());
}

// What the user sees: the focused button is painted light blue with navy text, the others not.
TEST(ButtonFocus, FocusedButtonIsPaintedLightBlueWithNavyText)
{
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    auto* yes = new QPushButton("Da", content);
    auto* no = new QPushButton("Ne", content);
    layout->addWidget(yes);
    layout->addWidget(no);
    ZuvButtonFocus focus(content);
    focus.resize(240, 60);
    focus.show();
    focus.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focus));
    yes->setFocus();
    // Taking the picture before the focus has arrived would show the ordinary look, so the test
    // waits, for 15 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return yes->hasFocus(); }, 15000));
    TableScreen::settle();
    zuv::test::saveScreenshot(&focus, QStringLiteral("button_focus_focused"));
    const QImage yesLook = yes->grab().toImage();
    const QImage noLook = no->grab().toImage();
    // Leaves out the outer 4 pixels, where the style draws its border, so that a matching colour
    // there does not count as background or text.
    const QRect inside = yes->rect().adjusted(4, 4, -4, -4);
    EXPECT_TRUE(zuv::test::paintedSomewhere(yesLook, inside, ZuvButtonFocus::focusedBackground()));
    EXPECT_TRUE(zuv::test::paintedSomewhere(yesLook, inside, ZuvButtonFocus::focusedForeground()));
    EXPECT_FALSE(zuv::test::paintedSomewhere(noLook, inside, ZuvButtonFocus::focusedBackground()));
}

TEST(ButtonFocus, FocusedButtonShowsNoPressHighlight)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* wrapped = new QPushButton("Da", content);
    layout->addWidget(wrapped);
    ZuvButtonFocus focus(content);
    // Stands outside the wrapper and keeps the style's own behaviour, which makes it the control
    // for the comparison below.
    QPushButton outside("Ne");
    focus.show();
    outside.show();
    focus.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focus));
    wrapped->setFocus();
    TableScreen::settle();
    // Renders the button pressed or released into an image of its own and releases it again, so
    // that one picture does not affect the next. setDown changes the look without emitting a
    // click.
    auto look = [](QPushButton* button, bool down) {
        button->setDown(down);
        QImage image(button->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        button->render(&image);
        button->setDown(false);
        return image;
    };
    // The style darkens a pressed button; the focused one keeps its focus colour.
    ASSERT_NE(look(&outside, true), look(&outside, false));
    EXPECT_EQ(look(wrapped, true), look(wrapped, false));
    const QImage focusedLook = look(wrapped, false);

    // Once the focus leaves, the button has its own colours and press look again.
    wrapped->clearFocus();
    TableScreen::settle();
    // Both halves matter: the colours have to go, and the style that hides the press has to go
    // with them.
    EXPECT_NE(look(wrapped, false), focusedLook);
    EXPECT_NE(look(wrapped, true), look(wrapped, false));
}

TEST(ToolbarAction, WithoutActionIsDisabledButKeepsTooltip)
{
    // Given no handler, the action switches itself off, but its tooltip must still tell the user
    // what it is for.
    ZuvToolbarAction action("Očitaj", "Očitaj fiskalni račun", QIcon());
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), "Očitaj fiskalni račun");
    int presses = 0;
    ZuvToolbarAction live("Email", "Email — prijem izvoda i fiskalnih računa", QIcon(), [&presses] { ++presses; });
    live.click();
    EXPECT_EQ(presses, 1);
    // Keeps the action large enough to be hit comfortably, however short its label.
    EXPECT_GE(live.minimumHeight(), 44);
}

// ---- the grid among other screen elements ----

class GridOnScreen : public TableScreen
{};

TEST_F(GridOnScreen, AnyEditingFollowsTheRowEdit)
{
    // The query takes no table, so it is asked once before any grid is shown and must answer false
    // then too.
    EXPECT_FALSE(ZuvTable::anyEditing());
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("NAZIV")};
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    rows = numberedRows(2);
    show(c);
    EXPECT_FALSE(ZuvTable::anyEditing());
    // Return opens the row because enterEditsRow is set above; Escape leaves it, and the answer
    // must follow at once.
    key(Qt::Key_Return);
    EXPECT_TRUE(ZuvTable::anyEditing());
    key(Qt::Key_Escape);
    EXPECT_FALSE(ZuvTable::anyEditing());
}

TEST_F(GridOnScreen, BackgroundClickFocusesGridButNotOverTextField)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("NAZIV")};
    rows = numberedRows(2);
    auto* field = new QLineEdit(window);
    window->layout()->addWidget(field);
    show(c);
    field->setFocus();
    settle();
    const QPoint onField = field->mapToGlobal(field->rect().center());
    EXPECT_FALSE(ZuvTable::focusFirstAfterBackgroundClick(window, onField));
    // Five pixels above the lower edge of the grid, at half its width; the two rows are meant to
    // end above that point.
    const QPoint beside = table->mapToGlobal(QPoint(table->width() / 2, table->height() - 5));
    // With the last argument true the call only answers whether the click would be taken. The next
    // line shows that the text field still has the focus; the same call without it moves the
    // focus.
    EXPECT_TRUE(ZuvTable::focusFirstAfterBackgroundClick(window, table->mapToGlobal(QPoint(5, 5)), nullptr, true));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(ZuvTable::focusFirstAfterBackgroundClick(window, beside));
    EXPECT_TRUE(table->hasFocus());
}

// A press on a dialog's title over the window leaves the keys in the dialog: the grid the
// dialog covers is not the background's grid.
TEST_F(GridOnScreen, APressOnADialogOverTheWindowLeavesTheGridItCovers)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("NAZIV")};
    rows = numberedRows(2);
    show(c);
    QLabel* title = nullptr;
    QLineEdit* field = nullptr;
    // The callback fills title and field, which are used right after the dialog is shown. The
    // QPointer turns null when the surface is deleted, which is how the test later knows that the
    // dialog is gone.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(table, [&](ZuvDialogSurface* s) {
        auto* box = new QWidget(s);
        auto* column = new QVBoxLayout(box);
        title = new QLabel(QStringLiteral("Novi fiskalni račun"), box);
        field = new QLineEdit(box);
        column->addWidget(title);
        column->addWidget(field);
        return box;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 10000));
    const QPoint onTitle = title->mapToGlobal(title->rect().center());
    // The point lies over the window as well, so position alone would pick the grid underneath.
    // Both the mere question and the real call have to refuse.
    EXPECT_FALSE(ZuvTable::focusFirstAfterBackgroundClick(window, onTitle, nullptr, true));
    EXPECT_FALSE(ZuvTable::focusFirstAfterBackgroundClick(window, onTitle));
    EXPECT_TRUE(field->hasFocus()) << "the keys stay in the dialog";
    surface->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface; }, 10000));
    EXPECT_TRUE(ZuvTable::focusFirstAfterBackgroundClick(window, table->mapToGlobal(QPoint(table->width() / 2, table->height() - 5))));
    EXPECT_TRUE(table->hasFocus()) << "with the dialog gone the background's grid takes the keys again";
}

TEST(ToolbarAction, WithoutActionItsIconAndLabelShowInGrey)
{
    QWidget window;
    // The empty braces stand for a missing handler, so the action is shown disabled.
    auto* action = new ZuvToolbarAction("Očitaj", "Očitaj fiskalni račun", zuvIcon(ZuvIcon::Receipt), {}, &window);
    action->move(10, 10);
    window.resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zuv::test::saveScreenshot(&window, QStringLiteral("toolbar_action_disabled"));
    const QImage shown = window.grab(action->geometry()).toImage();
    int grey = 0;
    int darker = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            grey += (p & 0xFFFFFF) == 0x9E9E9E ? 1 : 0;
            // The grey 0x9E is 158, so anything below 154 counts as darker. The margin of 4
            // absorbs rounding, while edges blended with a lighter background only come out
            // lighter.
            darker += qGray(p) < 0x9E - 4 ? 1 : 0;
        }
    // The glyph's solid strokes stand in the grey itself; nothing of the action is darker.
    EXPECT_GT(grey, 20);
    EXPECT_EQ(darker, 0);
    EXPECT_EQ(action->toolTip(), QStringLiteral("Očitaj fiskalni račun"));
}
