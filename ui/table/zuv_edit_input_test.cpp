/*
 * Drives real Qt widgets with key, mouse and palette changes and checks the text, date, geometry
 * or pixels that come out. The text field and caret cases share one small window in which the
 * focus has to travel between two fields, since how a field gained the focus decides what the
 * first key does. The keyboard date picker and the scrollbar are mostly built on the stack, and
 * where painting or layout matters they are shown first. The general date picker is tested both as
 * a bare dialog and as a coroutine task opened over a window, which must be finished before the
 * next picker opens. Focus moves are followed by TableScreen::settle() before anything is checked.
 */
#include "ui/table/zuv_edit_input.h"

#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table_test_support.h"
#include "testing/zuv_wait.h"

#include <QPainterPath>

#include <QPainter>

#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QToolButton>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QApplication>
#include <QScopeGuard>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

// Two stacked fields in one active window. The plain one holds the focus first, so that the tested
// one can gain it by Tab, by a click or by program, as each case needs. TearDown deletes the
// window, and the layout and both fields go with it as its children.
class Fields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        before = new QLineEdit(window);
        field = new ZuvEditInput(window);
        // The expected texts of the cases that keep this value derive from it: replaced it becomes
        // "7", with 7 typed at the end "12507", with 7 typed at the start "71250".
        field->setText("1250");
        layout->addWidget(before);
        layout->addWidget(field);
        window->show();
        window->activateWindow();
        // Focus widgets are reported for the active window, so nothing below can work before this.
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why the
        // pointers start as null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        before->setFocus();
        TableScreen::settle();
    }
    void TearDown() override { delete window; }

    // Enters the field the way an operator does from the keyboard. The neighbour was created
    // first, so it precedes the field in Qt's default tab order, and it must hold the focus when
    // this is called.
    void tabIn()
    {
        QTest::keyClick(before, Qt::Key_Tab);
        TableScreen::settle();
        ASSERT_TRUE(field->hasFocus());
    }

    QWidget* window = nullptr;
    QLineEdit* before = nullptr;
    ZuvEditInput* field = nullptr;
};

} // namespace

TEST_F(Fields, KeyboardFocusReplacesOnFirstCharacter)
{
    tabIn();
    // Tab armed the replacement, so the 7 takes the place of the whole "1250" instead of being
    // added to it.
    QTest::keyClicks(field, "7");
    EXPECT_EQ(field->text(), "7");
}

TEST_F(Fields, CaretMoveBeforeTypingInserts)
{
    tabIn();
    // End moves the caret behind the last digit and thereby gives up the replacement; the 7 is
    // then an ordinary insertion at position 4.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "7");
    EXPECT_EQ(field->text(), "12507");
}

TEST_F(Fields, ClickFocusInsertsAtCaretStart)
{
    // The scope lives on the stack of the test body, so it ends before TearDown deletes the window
    // it was given.
    ZuvInitialCaretScope scope(window);
    // Four pixels from the right edge is past the end of the short text, where a plain QLineEdit
    // would put its caret at 4. That the 7 lands in front shows that the scope moved the caret to
    // 0, and that the text survives shows that a click does not arm the replacement.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    TableScreen::settle();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "7");
    EXPECT_EQ(field->text(), "71250");
}

TEST_F(Fields, DeletionUsesUpTheReplacement)
{
    tabIn();
    // Delete takes away one character, the 1 at the caret, not the whole text. It also spends the
    // armed replacement, so the 9 below is inserted before "250" instead of replacing it.
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "250");
    QTest::keyClicks(field, "9");
    EXPECT_EQ(field->text(), "9250");
}

TEST_F(Fields, PasteAfterKeyboardFocusReplacesEverything)
{
    tabIn();
    QApplication::clipboard()->setText("abc");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Some platforms do not keep what a program puts on the clipboard. The paste then proves
    // nothing, so the case is skipped rather than failed.
    if (QApplication::clipboard()->text() != "abc")
        GTEST_SKIP() << "no clipboard on this platform";
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(Fields, DateFieldNeverReplacesAndTakesTheMask)
{
    field->setDateField(true);
    field->setText("05.03.2024");
    tabIn();
    // The mask overwrites in place: the caret stands on the 0 of "05", so 1 makes it "15" and the
    // other characters keep their places. A replacement would have left just the new digit.
    QTest::keyClicks(field, "1");
    EXPECT_EQ(field->text(), "15.03.2024");
    // A character that is not part of a date is dropped, and the text stays as it was.
    QTest::keyClicks(field, "x");
    EXPECT_EQ(field->text(), "15.03.2024");
}

TEST_F(Fields, DateFieldTakesTheDateAsPeopleTypeIt)
{
    struct Case
    {
        // Text the field holds before typing; empty for a fresh date.
        const char* start;
        const char* keys;
        const char* shown;
    };
    // The dots may be typed or left out. In "1.3.2026" a dot after a single digit closes that part
    // and pads it to "01" and "03". Over an existing date the keys overwrite from the left. In
    // "31.02.2026" the 2 would make 31 February, so it is not kept: its place stays blank, the
    // rest still lands in position, and the result is "31.0 .2026".
    const Case cases[] = {{"", "31.03.2026", "31.03.2026"},
                          {"", "1.3.2026", "01.03.2026"},
                          {"", "31032026", "31.03.2026"},
                          {"05.03.2024", "28.02.2026", "28.02.2026"},
                          {"", "31.02.2026", "31.0 .2026"}};
    field->setDateField(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        field->setText(QString::fromUtf8(c.start));
        // The field still has the focus from the previous case; it has to leave before tabIn() can
        // bring it back by Tab.
        before->setFocus();
        TableScreen::settle();
        tabIn();
        // setText() leaves the caret at the end of the text, while the cases type over the date
        // from its first character.
        field->setCursorPosition(0);
        QTest::keyClicks(field, QString::fromUtf8(c.keys));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(Fields, InitialCaretScopePutsCaretAtStart)
{
    ZuvInitialCaretScope scope(window);
    before->setText("tekst");
    // SetUp left the focus in the neighbour. It must go elsewhere first, because the scope acts on
    // a field that gains the focus.
    field->setFocus();
    TableScreen::settle();
    // On focus by Tab a plain QLineEdit selects its whole text, and setText() had put the caret at
    // 5. Both have to be undone, hence the two checks, on position and on selection.
    before->setFocus(Qt::TabFocusReason);
    TableScreen::settle();
    EXPECT_EQ(before->cursorPosition(), 0);
    EXPECT_FALSE(before->hasSelectedText());
}

// A click that enters a field puts the caret at its start once the button is up, also when the
// hand shook a little on the way (3.6 px, less than the 4 px of a drag); a real drag keeps the
// selection it made.
TEST_F(Fields, AClickThatShookLessThanADragStillPutsTheCaretAtTheStart)
{
    ZuvInitialCaretScope scope(window);
    before->setText(QStringLiteral("tekst tekst tekst tekst"));
    field->setFocus();
    TableScreen::settle();
    const struct
    {
        // Offset from the press to the release, in pixels.
        QPoint shake;
        bool caretAtStart;
    } cases[] = {{QPoint(2, 3), true}, {QPoint(40, 0), false}};
    for (const auto& c : cases) {
        // Takes the focus out of the tested field again, so that the press in each turn is a click
        // that enters it.
        field->setFocus();
        TableScreen::settle();
        const QPoint at(before->width() / 2, before->height() / 2);
        QTest::mousePress(before, Qt::LeftButton, Qt::NoModifier, at);
        TableScreen::settle();
        QTest::mouseMove(before, at + c.shake);
        QTest::mouseRelease(before, Qt::LeftButton, Qt::NoModifier, at + c.shake);
        ASSERT_TRUE(before->hasFocus());
        if (c.caretAtStart) {
            // The caret is put back some time after the button is released, so the state is polled
            // for up to five seconds instead of read once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return before->cursorPosition() == 0 && !before->hasSelectedText(); }, 5000))
                << before->cursorPosition();
        } else {
            // A selection wrongly cleared would be cleared late, so pending work runs before the
            // check. Testing straight after the release could pass too early.
            TableScreen::settle();
            EXPECT_TRUE(before->hasSelectedText()) << "the drag's selection stays";
        }
    }
}

// ---- the grid's date picker ----

TEST(KeyboardDatePicker, ChevronsKeepDayWithinMonth)
{
    ZuvKeyboardDatePicker picker(QDate(2024, 1, 31));
    // 31 January has no counterpart in February 2024, so the day drops to 29, the last of a leap
    // year's February. The next step starts from that 29 and does not return to 31, which is why
    // March shows the 29th.
    picker.changeMonth(1);
    EXPECT_EQ(picker.selectedDate(), QDate(2024, 2, 29));
    picker.changeMonth(1);
    EXPECT_EQ(picker.selectedDate(), QDate(2024, 3, 29));
    ZuvKeyboardDatePicker other(QDate(2023, 1, 31));
    other.changeMonth(1);
    EXPECT_EQ(other.selectedDate(), QDate(2023, 2, 28));
    ZuvKeyboardDatePicker back(QDate(2024, 1, 15));
    // Going back from January crosses the year: 15 January 2024 becomes 15 December 2023.
    back.changeMonth(-1);
    EXPECT_EQ(back.selectedDate(), QDate(2023, 12, 15));
}

TEST(KeyboardDatePicker, ARangeKeepsTheDayWithinItAndRefusesTheDaysOutside)
{
    ZuvKeyboardDatePicker picker(QDate(2025, 12, 30));
    picker.setRange(QDate(2025, 1, 1), QDate(2025, 12, 31));
    // A week down from 30 December would be 6 January 2026; the range stops it at its last day. A
    // month forward from there is held at the same day.
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(picker.selectedDate(), QDate(2025, 12, 31));
    picker.changeMonth(1);
    EXPECT_EQ(picker.selectedDate(), QDate(2025, 12, 31));
    // The grid's days of the next month stay greyed and cannot be taken.
    int outside = 0;
    for (QToolButton* cell : picker.findChildren<QToolButton*>()) {
        if (!cell->isEnabled())
            ++outside;
    }
    // December 2025 begins on a Monday, so its 42 cells run on to 11 January 2026, and those
    // January days lie outside the range. The exact count is left open because the search covers
    // all tool buttons of the picker, not just the days.
    EXPECT_GT(outside, 0);
    ZuvKeyboardDatePicker early(QDate(2024, 6, 1));
    // A date chosen before the range was set is pulled to the nearest end, here from June 2024 up
    // to 1 January 2025. Enter then takes that corrected day, so a result outside the range cannot
    // come out this way.
    early.setRange(QDate(2025, 1, 1), QDate(2025, 12, 31));
    EXPECT_EQ(early.selectedDate(), QDate(2025, 1, 1));
    QTest::keyClick(&early, Qt::Key_Left);
    EXPECT_EQ(early.selectedDate(), QDate(2025, 1, 1));
    QTest::keyClick(&early, Qt::Key_Return);
    EXPECT_EQ(early.result(), QDate(2025, 1, 1));
}

TEST(KeyboardDatePicker, ArrowsMoveDaysAcrossMonths)
{
    ZuvKeyboardDatePicker picker(QDate(2025, 1, 31));
    QTest::keyClick(&picker, Qt::Key_Right);
    EXPECT_EQ(picker.selectedDate(), QDate(2025, 2, 1));
    EXPECT_EQ(picker.headerText(), "02.2025");
    ZuvKeyboardDatePicker down(QDate(2025, 12, 28));
    // Down adds seven days, so 28 December 2025 leads to 4 January 2026, across both month and
    // year.
    QTest::keyClick(&down, Qt::Key_Down);
    EXPECT_EQ(down.selectedDate(), QDate(2026, 1, 4));
    // The last argument marks the press as an auto-repeat, as a held key sends it. The picker must
    // ignore it: one press moves one day, and holding the key does not run on through the dates.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&down, &held);
    EXPECT_EQ(down.selectedDate(), QDate(2026, 1, 4));
}

TEST(KeyboardDatePicker, CancelIsATextActionAndChooseAFilledOneAndTheKeysStayWithThePicker)
{
    ZuvKeyboardDatePicker picker(QDate(2025, 3, 12));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.activateWindow();
    picker.setFocus();
    TableScreen::settle();
    zuv::test::saveScreenshot(&picker, QStringLiteral("date_picker_keyboard"));
    QPushButton* cancel = nullptr;
    QPushButton* choose = nullptr;
    for (QPushButton* b : picker.findChildren<QPushButton*>()) {
        if (b->text() == u"Odustani")
            cancel = b;
        if (b->text() == u"Izaberi")
            choose = b;
    }
    // The buttons are found by their visible labels, so a changed label fails here and not at a
    // null pointer below.
    ASSERT_TRUE(cancel && choose);
    EXPECT_LT(cancel->mapTo(&picker, QPoint()).x(), choose->mapTo(&picker, QPoint()).x());
    // As painted: the filled action stands on a dark fill, the text action on the card.
    const QImage shown = picker.grab().toImage();
    // The sample lies four pixels inside the left edge at mid-height, on the button's fill and
    // clear of its label. The limits 140 and 220 on a scale of 255 leave room for different dark
    // fills and light cards.
    auto fillOf = [&](QPushButton* b) { return shown.pixelColor(b->mapTo(&picker, QPoint(4, b->height() / 2))); };
    EXPECT_LT(fillOf(choose).lightness(), 140);
    EXPECT_GT(fillOf(cancel).lightness(), 220);
    const QWidget* days = picker.findChild<QWidget*>(QStringLiteral("zuv-date-picker-days"));
    ASSERT_TRUE(days);
    EXPECT_EQ(days->size(), QSize(340, 350));
    // Neither action takes the keys from the picker.
    EXPECT_EQ(cancel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(choose->focusPolicy(), Qt::NoFocus);
    // The key goes to whichever widget really has the focus. Had a button taken it, the day would
    // not move from 12 to 13.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &picker, Qt::Key_Right);
    EXPECT_EQ(picker.selectedDate(), QDate(2025, 3, 13));
    QTest::mouseClick(choose, Qt::LeftButton);
    // The click may be handled a little later; the assertion also guards the dereference of the
    // optional that follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.result().has_value(); }));
    EXPECT_EQ(*picker.result(), QDate(2025, 3, 13));
}

// The chosen day stands on the theme's primary colour and its number in the colour made to read
// on it; the days of the neighbouring months are in the theme's disabled colour.
TEST(KeyboardDatePicker, TheChosenDayAndTheNeighbouringMonthsAreInTheThemesColours)
{
    const QPalette saved = QApplication::palette();
    // The palette belongs to the whole application and would leak into later tests. The guard puts
    // it back on every way out, including a failed assertion. It is declared before the picker, so
    // the picker is destroyed first.
    const auto restore = qScopeGuard([&saved] { QApplication::setPalette(saved); });
    QPalette theme = saved;
    theme.setColor(QPalette::Highlight, QColor(0x6A, 0x1B, 0x9A));
    theme.setColor(QPalette::HighlightedText, QColor(0xFF, 0xF1, 0x76));
    theme.setColor(QPalette::Disabled, QPalette::Text, QColor(0xE6, 0x51, 0x00));
    QApplication::setPalette(theme);
    ZuvKeyboardDatePicker picker(QDate(2025, 3, 12)); // March 2025: the grid starts on 24 February
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    TableScreen::settle();
    zuv::test::saveScreenshot(&picker, QStringLiteral("date_picker_keyboard_theme"));
    QToolButton* chosen = nullptr;
    QToolButton* february = nullptr;
    QToolButton* march = nullptr;
    const QDate start = picker.gridStart();
    const QList<QToolButton*> cells = picker.findChild<QWidget*>(QStringLiteral("zuv-date-picker-days"))->findChildren<QToolButton*>();
    // The 42 cells run from 24 February to 6 April, so 11 and 12 occur once but 24 occurs twice,
    // in February and in March. Taking the first 24 relies on findChildren() listing the cells in
    // the order they were created.
    for (QToolButton* cell : cells) {
        if (cell->text() == u"12")
            chosen = cell;
        if (cell->text() == u"24" && !february)
            february = cell; // the first 24 of the grid is February's
        if (cell->text() == u"11")
            march = cell;
    }
    ASSERT_EQ(start, QDate(2025, 2, 24));
    ASSERT_TRUE(chosen && february && march);
    const QImage shown = picker.grab().toImage();
    // The image shows the whole picker, so a cell's rectangle has to be mapped from its own
    // coordinates into the picker's.
    const auto area = [&](QToolButton* cell) { return QRect(cell->mapTo(&picker, QPoint()), cell->size()); };
    const QRect day = area(chosen);
    // Four pixels in from the right edge, on the middle line: still inside the filled shape but
    // beside the number, whose pixels would carry the text colour.
    EXPECT_EQ(shown.pixelColor(day.center() + QPoint(day.width() / 2 - 4, 0)), theme.color(QPalette::Highlight));
    EXPECT_TRUE(test::paintedSomewhere(shown, day, theme.color(QPalette::HighlightedText)));
    EXPECT_TRUE(chosen->font().bold());
    EXPECT_TRUE(test::paintedSomewhere(shown, area(february), QColor(0xE6, 0x51, 0x00)));
    // An ordinary day of the month is the counter-check: neither the disabled colour, nor the
    // fill, nor bold type may spread to it.
    EXPECT_FALSE(test::paintedSomewhere(shown, area(march), QColor(0xE6, 0x51, 0x00)));
    EXPECT_FALSE(test::paintedSomewhere(shown, area(march), theme.color(QPalette::Highlight)));
    EXPECT_FALSE(march->font().bold());
}

// The program's theme gives every state one text colour: the neighbouring months then still stand
// apart from the month's own days, in the text halfway to its ground.
TEST(KeyboardDatePicker, NeighbouringMonthsStandApartUnderAThemeWithOneTextColour)
{
    const QPalette saved = QApplication::palette();
    const auto restore = qScopeGuard([&saved] { QApplication::setPalette(saved); });
    QPalette theme = saved;
    theme.setColor(QPalette::Text, QColor(0x10, 0x20, 0x30)); // every group, as the program's theme sets it
    theme.setColor(QPalette::ButtonText, QColor(0x10, 0x20, 0x30));
    theme.setColor(QPalette::Base, QColor(0xF0, 0xE0, 0xD0));
    QApplication::setPalette(theme);
    ZuvKeyboardDatePicker picker(QDate(2025, 3, 12));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    TableScreen::settle();
    QToolButton* february = nullptr;
    QToolButton* march = nullptr;
    const QList<QToolButton*> cells = picker.findChild<QWidget*>(QStringLiteral("zuv-date-picker-days"))->findChildren<QToolButton*>();
    for (QToolButton* cell : cells) {
        if (cell->text() == u"24" && !february)
            february = cell;
        if (cell->text() == u"11")
            march = cell;
    }
    ASSERT_TRUE(february && march);
    const QImage shown = picker.grab().toImage();
    const auto area = [&](QToolButton* cell) { return QRect(cell->mapTo(&picker, QPoint()), cell->size()); };
    // The month's own numbers reach the full text colour; the neighbouring month's never do.
    const QColor text(0x10, 0x20, 0x30);
    EXPECT_TRUE(test::paintedSomewhere(shown, area(march), text));
    EXPECT_FALSE(test::paintedSomewhere(shown, area(february), text));
    // Halfway between text and ground, channel by channel: (0x10 + 0xF0) / 2, (0x20 + 0xE0) / 2
    // and (0x30 + 0xD0) / 2 all give 0x80. The two colours are chosen so that the blend is one
    // plain grey.
    EXPECT_TRUE(test::paintedSomewhere(shown, area(february), QColor(0x80, 0x80, 0x80)));
}

// As laid out in its 340 x 350: 42 square days under the weekday row, 8 pixels below it, each
// weekday over its own column, and the whole grid inside the content.
TEST(KeyboardDatePicker, TheDaysAreSquareUnderTheirWeekdays)
{
    ZuvKeyboardDatePicker picker(QDate(2025, 3, 12));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    TableScreen::settle();
    QWidget* days = picker.findChild<QWidget*>(QStringLiteral("zuv-date-picker-days"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->size(), QSize(340, 350));
    QList<QLabel*> weekdays;
    // The weekday headings are the labels with a single letter; any longer label in the content is
    // passed over.
    for (QLabel* l : days->findChildren<QLabel*>())
        if (l->text().size() == 1)
            weekdays.append(l);
    ASSERT_EQ(weekdays.size(), 7);
    const QList<QToolButton*> buttons = days->findChildren<QToolButton*>();
    QList<QToolButton*> cells;
    // Tool buttons without text are not days. What remains must be six full weeks, 6 x 7 = 42.
    for (QToolButton* b : buttons)
        if (!b->text().isEmpty())
            cells.append(b);
    ASSERT_EQ(cells.size(), 42);
    // Brings labels and cells into the coordinates of the days' content, so their rectangles can
    // be compared with each other.
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(days, QPoint()), w->size()); };
    for (QToolButton* cell : cells) {
        EXPECT_EQ(cell->width(), cell->height()) << cell->text().toStdString();
        EXPECT_TRUE(days->rect().contains(place(cell))) << cell->text().toStdString();
    }
    // The first seven cells are the top week, so cell and weekday share an index; this holds as
    // long as both are created from left to right.
    for (int column = 0; column < 7; ++column) {
        const QRect weekday = place(weekdays[column]);
        const QRect first = place(cells[column]);
        EXPECT_EQ(weekday.center().x(), first.center().x()) << column;
        // QRect::bottom() is the last row inside the rectangle, so the gap needs the extra minus
        // one: a heading ending in row 39 over a cell starting in row 48 leaves 48 - 39 - 1 = 8
        // free rows.
        EXPECT_EQ(first.top() - weekday.bottom() - 1, 8) << column;
    }
    zuv::test::saveScreenshot(&picker, QStringLiteral("date_picker_keyboard_grid"));
}

TEST(KeyboardDatePicker, GridStartsOnMonday)
{
    ZuvKeyboardDatePicker monday(QDate(2024, 1, 10)); // January 2024 starts on a Monday
    EXPECT_EQ(monday.gridStart(), QDate(2024, 1, 1));
    EXPECT_EQ(monday.cellText(0), "1");
    // The worst case for a week that starts on Monday: the 1st is a Sunday, so six days of
    // September come before it and the grid opens on the 25th.
    ZuvKeyboardDatePicker sunday(QDate(2023, 10, 10)); // October 2023 starts on a Sunday
    EXPECT_EQ(sunday.gridStart(), QDate(2023, 9, 25));
}

TEST(KeyboardDatePicker, EnterTakesSelectedAndEscapeNothing)
{
    ZuvKeyboardDatePicker picker(QDate(2024, 5, 5));
    QTest::keyClick(&picker, Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDate(2024, 5, 5));
    ZuvKeyboardDatePicker cancelled(QDate(2024, 5, 5));
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    // An empty result is how a caller tells a cancelled picker from one whose date was left
    // unchanged.
    EXPECT_FALSE(cancelled.result().has_value());
}

TEST(KeyboardDatePicker, KeyMap)
{
    const struct
    {
        const char* name;
        QList<QPair<int, Qt::KeyboardModifiers>> keys;
        QDate selected;
        std::optional<QDate> result;
        // Whether the last key of the list was accepted; earlier keys are not recorded.
        bool lastKeyTaken;
    } cases[] = {
        {"LeftDayBack", {{Qt::Key_Left, {}}}, QDate(2024, 2, 29), std::nullopt, true},
        {"RightDayOn", {{Qt::Key_Right, {}}}, QDate(2024, 3, 2), std::nullopt, true},
        {"UpWeekBack", {{Qt::Key_Up, {}}}, QDate(2024, 2, 23), std::nullopt, true},
        {"DownWeekOn", {{Qt::Key_Down, {}}}, QDate(2024, 3, 8), std::nullopt, true},
        {"NumpadEnterTakes", {{Qt::Key_Up, {}}, {Qt::Key_Enter, Qt::KeypadModifier}}, QDate(2024, 2, 23),
         QDate(2024, 2, 23), true},
        {"OtherKeysPassOn", {{Qt::Key_A, {}}, {Qt::Key_Tab, {}}}, QDate(2024, 3, 1), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Starting on 1 March of a leap year makes the backward steps cross the month: one day
        // back is 29 February, seven days back is 23 February.
        ZuvKeyboardDatePicker picker(QDate(2024, 3, 1));
        bool taken = false;
        for (const auto& [k, mods] : c.keys) {
            // Delivered accepted, as from the keyboard; a widget that leaves a key ignores it.
            QKeyEvent press(QEvent::KeyPress, k, mods);
            QApplication::sendEvent(&picker, &press);
            taken = press.isAccepted();
        }
        EXPECT_EQ(picker.selectedDate(), c.selected) << c.name;
        EXPECT_EQ(picker.result(), c.result) << c.name;
        EXPECT_EQ(taken, c.lastKeyTaken) << c.name;
    }
}

// ---- the gutter scrollbar ----

TEST(ScrollGutter, ThumbGeometry)
{
    // The thumb takes the page's share of the whole: 400 * 400 / (400 + 100) = 320. That leaves
    // 400 - 320 = 80 to travel, and the value 50 of 100 puts the top at 40.
    const auto g = ZuvGutterGeometry::compute(400, 100, 400, 50);
    EXPECT_DOUBLE_EQ(g.thumbLength, 320);
    EXPECT_DOUBLE_EQ(g.travel, 80);
    EXPECT_DOUBLE_EQ(g.thumbTop, 40);
    // By proportion this thumb would be 300 * 300 / 100300, less than one pixel. It is held at 32
    // so that it can still be seen and grabbed.
    EXPECT_DOUBLE_EQ(ZuvGutterGeometry::compute(300, 100000, 300, 0).thumbLength, 32);
    // A maximum below zero stands for a bar with nothing to scroll: the thumb then fills the whole
    // track and there is no division by an empty range.
    const auto detached = ZuvGutterGeometry::compute(250, -1, 0, 0);
    EXPECT_FALSE(detached.scrollable);
    EXPECT_DOUBLE_EQ(detached.thumbLength, 250);
}

TEST(ScrollGutter, TallThumbLooksAsOneRoundedShape)
{
    // A thumb 320 high at 40.5: drawn in parts, it must match the shape drawn in one piece.
    QScrollBar position(Qt::Vertical);
    position.setRange(0, 100);
    position.setPageStep(400);
    position.setValue(50);
    ZuvScrollGutter gutter(&position);
    gutter.setThumbWidth(12);
    // A height of 401 instead of 400 puts the thumb's ends between pixels, where a seam or a
    // doubled edge between separately drawn parts would show.
    gutter.resize(24, 401);
    QImage parts(gutter.size(), QImage::Format_ARGB32_Premultiplied);
    parts.fill(Qt::white);
    gutter.render(&parts);

    const ZuvGutterGeometry g = gutter.geometryNow();
    // The comparison is about a tall thumb; a short one would let the test pass without touching
    // the case it is for.
    ASSERT_GT(g.thumbLength, 200);
    // The same background as the gutter window's own.
    QImage whole(gutter.size(), QImage::Format_ARGB32_Premultiplied);
    // The track starts at x = (24 - 12) / 2 = 6, so the corner pixel holds the bare background
    // with neither track nor thumb over it.
    whole.fill(parts.pixelColor(0, 0));
    {
        // The painter ends with this block, before the image's pixels are read below.
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        const double x = (24 - 12) / 2.0;
        p.fillRect(QRectF(x, 0, 12, gutter.height()), QColor(0, 0, 0, int(255 * 0.035)));
        QPainterPath thumb;
        // The radius 6 is half the width 12, so both ends are full half circles.
        thumb.addRoundedRect(QRectF(x, g.thumbTop, 12, g.thumbLength), 6, 6);
        p.fillPath(thumb, QColor(0, 0, 0, int(255 * 0.45)));
    }
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QColor a = parts.pixelColor(x, y), b = whole.pixelColor(x, y);
            // Up to two levels of difference per pixel are put down to rounding in the blending. A
            // translucent part drawn twice would differ by far more.
            if (qAbs(a.red() - b.red()) > 2 || qAbs(a.alpha() - b.alpha()) > 2)
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(ScrollGutter, ClickAbovePagesBackNotBelowZero)
{
    auto* content = new QWidget;
    content->setMinimumHeight(1200);
    ZuvParameterScrollPane pane(content, 24, 12);
    pane.resize(300, 400);
    pane.show();
    TableScreen::settle();
    QScrollBar* bar = pane.scrollArea()->verticalScrollBar();
    // The content of 1200 in a pane of 400 scrolls by about 800, with a page of about 400. One
    // page back from 100 would be about -300, so the expected 0 shows the stop at the start.
    bar->setValue(100);
    const ZuvGutterGeometry g = pane.gutter()->geometryNow();
    // The click below lands at y = 1 and has to be above the thumb; on the thumb itself it would
    // not page.
    ASSERT_GT(g.thumbTop, 2);
    QTest::mouseClick(pane.gutter(), Qt::LeftButton, {}, QPoint(12, 1));
    EXPECT_EQ(bar->value(), 0);
    // From the start the thumb covers roughly the top third, so y = 399 is below it and the click
    // moves exactly one page on.
    QTest::mouseClick(pane.gutter(), Qt::LeftButton, {}, QPoint(12, 399));
    EXPECT_EQ(bar->value(), bar->pageStep());
}

// Over the gutter the pointer is the click cursor while the pane scrolls; when nothing scrolls the
// gutter has no cursor of its own and shows the one of what it stands in.
TEST(ScrollGutter, ClickCursorOnlyWhileThePaneScrolls)
{
    auto* content = new QWidget;
    content->setMinimumHeight(1200);
    ZuvParameterScrollPane pane(content, 24, 12);
    // Gives the pane a cursor different from both the arrow and the hand, so that an inherited
    // cursor can be told from one the gutter sets itself.
    pane.setCursor(Qt::IBeamCursor);
    pane.resize(300, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ZuvScrollGutter* gutter = pane.gutter();
    // Each poll repaints the gutter before reading it, so state that is refreshed while painting
    // is current. The wait between polls lets the layout settle.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        gutter->repaint();
        return gutter->cursor().shape() == Qt::PointingHandCursor;
    }, 5000)) << gutter->cursor().shape();
    content->setMinimumHeight(100);
    // The upper limit is needed too: without it the content could be stretched to the pane's
    // height instead of staying at 100.
    content->setMaximumHeight(100);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        gutter->repaint();
        // Qt clears WA_SetCursor when a widget's own cursor is unset, and cursor() then reports
        // the parent's. Comparing shapes alone could not tell an unset cursor from a copied one.
        return !gutter->geometryNow().scrollable && !gutter->testAttribute(Qt::WA_SetCursor);
    }, 5000)) << gutter->cursor().shape();
    EXPECT_EQ(gutter->cursor().shape(), Qt::IBeamCursor);
}

TEST(ScrollGutter, ContainsGutterAtItsLeftEdge)
{
    QWidget w;
    w.resize(200, 100);
    w.show();
    const QPoint origin = w.mapToGlobal(QPoint(0, 0));
    // With a width of 200 and a gutter of 24 the strip starts at 200 - 24 = 176: that column
    // counts, 175 does not. The last case lies within the strip but at y = 5, above the 10 pixels
    // left out at the top.
    EXPECT_TRUE(ZuvParameterScrollPane::containsGutter(&w, origin + QPoint(176, 50), 24));
    EXPECT_FALSE(ZuvParameterScrollPane::containsGutter(&w, origin + QPoint(175, 50), 24));
    EXPECT_FALSE(ZuvParameterScrollPane::containsGutter(&w, origin + QPoint(190, 5), 24, 10));
}

// ---- the general date picker ----

namespace {

// Leaving the argument out gives 10 May 2024; an explicit nullopt gives a picker without a date.
ZuvDatePickerDialog::Options pickerOptions(std::optional<QDate> initial = QDate(2024, 5, 10))
{
    ZuvDatePickerDialog::Options o;
    o.initialDate = initial;
    return o;
}

} // namespace

// The picker speaks the users' language on a machine of any locale: the chosen date in the medium
// form of its headline and the calendar's month in Serbian; with no date the headline asks for one.
TEST(DatePickerDialog, ShowsTheDateAndTheMonthInSerbian)
{
    ZuvDatePickerDialog d(pickerOptions());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* headline = d.findChild<QLabel*>(QStringLiteral("zuv-date-picker-headline"));
    ASSERT_NE(headline, nullptr);
    // 10 May 2024 is a Friday, "pet" in Serbian.
    EXPECT_EQ(headline->text(), QStringLiteral("pet, 10. maj"));
    EXPECT_TRUE(headline->isVisible());
    EXPECT_GE(headline->width(), headline->sizeHint().width()) << "the headline stands whole";
    ZuvDatePickerDialog empty(pickerOptions(std::nullopt));
    auto* asking = empty.findChild<QLabel*>(QStringLiteral("zuv-date-picker-headline"));
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->text(), QStringLiteral("Izaberite datum"));
    QStringList buttons;
    for (const QToolButton* button : d.findChildren<QToolButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("maj"))) << buttons.join(QLatin1Char('|')).toStdString();
    zuv::test::saveScreenshot(&d, QStringLiteral("date_picker_serbian"));
}

// By keys alone: an arrow moves the day in the calendar, Tab reaches "Izaberi" and Enter takes the
// day; in the typed form Enter takes the date; Esc closes without one.
TEST(DatePickerDialog, KeysAloneChooseADayOrClose)
{
    ZuvWidgetRules::ensureInstalled(); // Enter presses the focused button, as in the program
    ZuvDatePickerDialog d(pickerOptions());
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QCalendarWidget* calendar = d.findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // QCalendarWidget shows its days in an inner table view, and that view is what handles the
    // arrow keys.
    QWidget* days = calendar->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Right);
    EXPECT_EQ(d.selectedDate(), QDate(2024, 5, 11));
    QPushButton* pick = nullptr;
    // The number of stops before the button is left open, but twelve bounds the loop if Tab never
    // gets there. The focused widget is asked for anew in each turn because the previous Tab moved
    // it.
    for (int i = 0; i < 12 && !pick; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused && focused->text() == d.findChildren<QPushButton*>().back()->text())
            pick = focused;
    }
    ASSERT_NE(pick, nullptr) << "Tab reaches Izaberi";
    QTest::keyClick(pick, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDate(2024, 5, 11));

    ZuvDatePickerDialog::Options typed = pickerOptions();
    typed.initialEntryMode = ZuvDatePickerDialog::EntryMode::Input;
    ZuvDatePickerDialog input(typed);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    input.dateField()->setFocus();
    // The field already holds the initial date; selecting it puts the typed date in its place.
    input.dateField()->selectAll();
    QTest::keyClicks(input.dateField(), "01.06.2024");
    QTest::keyClick(input.dateField(), Qt::Key_Return);
    EXPECT_EQ(input.result(), QDate(2024, 6, 1));

    ZuvDatePickerDialog closing(pickerOptions());
    closing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closing));
    QTest::keyClick(&closing, Qt::Key_Escape);
    EXPECT_FALSE(closing.isVisible());
    EXPECT_FALSE(closing.result());
}

namespace {

// The picker as the screens open it: on its surface over a window.
class DatePickerOverAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled(); // Enter presses the focused button, as in the program
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The picker standing now, once the surface and the picker have placed the keyboard.
    ZuvDatePickerDialog* shown()
    {
        TableScreen::settle();
        return window.findChild<ZuvDatePickerDialog*>();
    }

    // Checks that a picker opened as a task has finished, and with which date. The readiness
    // assertion returns before the wait, so a picker that stayed open fails the test instead of
    // blocking it.
    static void closesWith(QCoro::Task<std::optional<QDate>>& picking, std::optional<QDate> expected)
    {
        TableScreen::settle();
        ASSERT_TRUE(picking.isReady());
        EXPECT_EQ(ZUV_WAIT(picking), expected);
    }

    QWidget window;
};

} // namespace

// The picker starts with the keyboard on the days, so the first arrow moves the day; in the typed
// form it starts in the date; Esc closes without one.
TEST_F(DatePickerOverAWindow, OpensWithTheKeyboardOnTheDays)
{
    // The picker runs while the test goes on, so the task is kept until closesWith() has taken its
    // result.
    auto picking = showZuvDatePicker(&window, pickerOptions());
    ZuvDatePickerDialog* dialog = shown();
    ASSERT_NE(dialog, nullptr);
    QWidget* days = dialog->calendar()->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), days);
    zuv::test::saveScreenshot(&window, QStringLiteral("date_picker_over_window"));
    // The month calendar stands whole: every column of days and both month arrows in sight.
    EXPECT_GE(dialog->calendar()->width(), dialog->calendar()->minimumSizeHint().width());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(dialog->selectedDate(), QDate(2024, 5, 11));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    closesWith(picking, std::nullopt);

    ZuvDatePickerDialog::Options typed = pickerOptions();
    typed.initialEntryMode = ZuvDatePickerDialog::EntryMode::Input;
    // shown() looks for a picker by type alone, so the previous one has to be finished before
    // another is opened.
    auto typing = showZuvDatePicker(&window, typed);
    ZuvDatePickerDialog* typedDialog = shown();
    ASSERT_NE(typedDialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), typedDialog->dateField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    closesWith(typing, std::nullopt);
}

// Tab reaches "U redu" and Enter there takes the day.
TEST_F(DatePickerOverAWindow, EnterOnOkTakesTheDay)
{
    auto picking = showZuvDatePicker(&window, pickerOptions());
    ZuvDatePickerDialog* dialog = shown();
    ASSERT_NE(dialog, nullptr);
    // Moves the selection without keys or clicks, so the date taken can come only from the button
    // and not from the way the day was chosen.
    dialog->calendar()->setSelectedDate(QDate(2024, 5, 20));
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        ok = button->text() == QStringLiteral("U redu") ? button : ok;
    ASSERT_NE(ok, nullptr);
    for (int i = 0; i < 6 && QApplication::focusWidget() != ok; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    closesWith(picking, QDate(2024, 5, 20));
}

TEST(DatePickerDialog, TwoClicksOnSameDayTakeIt)
{
    // A press is noted with its time in milliseconds and its place, and the calendar then reports
    // the day. One such pair selects; a second on the same day, 300 ms later and about 32 pixels
    // away, takes the date.
    ZuvDatePickerDialog d(pickerOptions());
    d.notePointerDown(1000, QPointF(10, 10));
    d.dayChanged(QDate(2024, 5, 12));
    EXPECT_FALSE(d.result());
    d.notePointerDown(1300, QPointF(40, 20));
    d.dayChanged(QDate(2024, 5, 12));
    EXPECT_EQ(d.result(), QDate(2024, 5, 12));
}

TEST(DatePickerDialog, ClicksTooFarApartOnlySelect)
{
    ZuvDatePickerDialog slow(pickerOptions());
    slow.notePointerDown(1000, QPointF(10, 10));
    slow.dayChanged(QDate(2024, 5, 12));
    // One millisecond more than the 300 that still counted as a double click, at the same spot;
    // the day stays selected but is not taken.
    slow.notePointerDown(1301, QPointF(10, 10));
    slow.dayChanged(QDate(2024, 5, 12));
    EXPECT_FALSE(slow.result());
    EXPECT_EQ(slow.selectedDate(), QDate(2024, 5, 12));
    ZuvDatePickerDialog far(pickerOptions());
    far.notePointerDown(1000, QPointF(10, 10));
    far.dayChanged(QDate(2024, 5, 12));
    // Quick enough at 100 ms, but 190 pixels away.
    far.notePointerDown(1100, QPointF(200, 10));
    far.dayChanged(QDate(2024, 5, 12));
    EXPECT_FALSE(far.result());
}

TEST(DatePickerDialog, MonthChangeOrKeyboardBetweenClicksCancels)
{
    ZuvDatePickerDialog month(pickerOptions());
    month.notePointerDown(1000, QPointF(10, 10));
    month.dayChanged(QDate(2024, 5, 12));
    // Stands for the change of month between the clicks. The second click is close in time and
    // place and would otherwise have completed the pair.
    month.clearClicks();
    month.notePointerDown(1100, QPointF(10, 10));
    month.dayChanged(QDate(2024, 5, 12));
    EXPECT_FALSE(month.result());
    ZuvDatePickerDialog keys(pickerOptions());
    keys.notePointerDown(1000, QPointF(10, 10));
    keys.dayChanged(QDate(2024, 5, 12));
    // No press was noted before this change. It breaks the pair, although the later click returns
    // to the first one's day, time span and place.
    keys.dayChanged(QDate(2024, 5, 13)); // the keyboard moved the day
    keys.notePointerDown(1100, QPointF(10, 10));
    keys.dayChanged(QDate(2024, 5, 12));
    EXPECT_FALSE(keys.result());
}

TEST(DatePickerDialog, ConfirmRules)
{
    ZuvDatePickerDialog none(pickerOptions(std::nullopt));
    none.confirm();
    EXPECT_FALSE(none.result());
    ZuvDatePickerDialog::Options typed = pickerOptions();
    typed.initialEntryMode = ZuvDatePickerDialog::EntryMode::Input;
    ZuvDatePickerDialog input(typed);
    // 31 February is complete in form but is no date, so confirming gives no result. The same
    // dialog then accepts a real date, so a refused attempt does not block the next.
    input.dateField()->setText("31.02.2024");
    input.confirm();
    EXPECT_FALSE(input.result());
    input.dateField()->setText("01.06.2024");
    input.confirm();
    EXPECT_EQ(input.result(), QDate(2024, 6, 1));
    typed.initialEntryMode = ZuvDatePickerDialog::EntryMode::CalendarOnly;
    // The modes bound to one form offer no button for switching to the other.
    EXPECT_FALSE(ZuvDatePickerDialog(typed).hasModeButton());
    typed.initialEntryMode = ZuvDatePickerDialog::EntryMode::InputOnly;
    EXPECT_FALSE(ZuvDatePickerDialog(typed).hasModeButton());
}

TEST_F(DatePickerOverAWindow, InALowWindowTheContentScrollsAndTheActionsStayInReach)
{
    window.resize(800, 600);
    auto tall = showZuvDatePicker(&window, pickerOptions());
    ZuvDatePickerDialog* roomy = shown();
    ASSERT_NE(roomy, nullptr);
    auto* roomyScroll = roomy->findChild<QScrollArea*>(QStringLiteral("zuv-date-picker-scroll"));
    ASSERT_NE(roomyScroll, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roomy->isVisible() && roomy->height() > 0; }));
    // A maximum of 0 means that the whole content fits and nothing scrolls; this is the reference
    // for the low window below.
    EXPECT_EQ(roomyScroll->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    closesWith(tall, std::nullopt);

    window.resize(800, 220);
    TableScreen::settle();
    auto picking = showZuvDatePicker(&window, pickerOptions());
    ZuvDatePickerDialog* dialog = shown();
    ASSERT_NE(dialog, nullptr);
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("zuv-date-picker-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The scroll range is known only after the layout has run at the new height, so it is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    zuv::test::saveScreenshot(&window, QStringLiteral("date_picker_low_window"));
    // The picker's bottom edge, mapped into the window, may not pass the window's 220 pixels; the
    // same is asked of the button below. Only the content between gives way, by scrolling.
    EXPECT_LE(dialog->mapTo(&window, QPoint(0, dialog->height())).y(), window.height());
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"U redu")
            ok = b;
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_LE(ok->mapTo(&window, QPoint(0, ok->height())).y(), window.height());
    // The days keep the keyboard in the scrolled content.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(dialog->selectedDate(), QDate(2024, 5, 11));
    QTest::mouseClick(ok, Qt::LeftButton);
    closesWith(picking, QDate(2024, 5, 11));
}
