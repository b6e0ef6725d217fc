/*
 * Opens menus, choice fields and input mode lists in a real shown window, sends them key events
 * and checks where the focus lands, what value comes back and how the pop-ups are painted and
 * placed. The fixture supplies an active owner window, a shortened delay and helpers that press
 * keys on whatever widget has the focus at that moment. Opening a pop-up starts a coroutine whose
 * continuation stores the outcome in variables of the test, so events have to be processed before
 * an outcome can be read. Those variables are captured by reference and must live until the pop-up
 * has closed.
 */
#include "ui/table/zuv_table_menu_item.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "ui/table/zuv_table_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

using namespace zuv;

namespace {

// Menus wait a second after the last digit; the tests wait 30 ms.
class Menus : public ::testing::Test
{
protected:
    // The delay is shortened before a menu exists, so that the digit and description waits of the
    // menus opened later already use it.
    void SetUp() override
    {
        // The returned override is kept in a member, because the shortened delay lasts as long as
        // that object. A temporary would end it on this very line.
        m_delay = ZuvTableMenuItem::setDelay(30);
        owner = new QWidget;
        owner->resize(800, 700);
        owner->show();
        owner->activateWindow();
        // Key presses go to the application's focus widget, and there is none until the window is
        // active. Without this wait the first key could be sent to a null widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
    }
    // The order matters: close the menu, let its continuation run while the fixture still exists,
    // then delete the window that was the menu's parent.
    void TearDown() override
    {
        // A test may leave its menu up, on purpose as in the Ctrl test or because an ASSERT
        // returned early. Since menus do not stack, it must not reach the next test.
        if (ZuvTableMenu::active())
            ZuvTableMenu::active()->closeWith(std::nullopt);
        zuv::test::TableScreen::settle();
        delete owner;
    }

    // Builds a menu without showing it. The values are the strings "1" to "count" and the order
    // numbers match them, so a typed number and the value expected from focusedValue() read the
    // same.
    ZuvTableMenu* numbered(int count, bool confirm)
    {
        auto* menu = new ZuvTableMenu(owner);
        for (int i = 1; i <= count; ++i) {
            ZuvTableMenuItem::Options o;
            o.value = QString::number(i);
            o.text = QStringLiteral("Stavka %1").arg(i);
            o.order = i;
            o.confirmOnDoubleTap = confirm;
            // The first entry takes the focus at opening, which gives the tests that count arrow
            // presses a fixed starting point.
            o.focusOnOpen = i == 1;
            menu->addItem(o);
        }
        return menu;
    }

    // Returns with the menu still open. The continuation runs when the menu closes, so `closed`
    // stays false until then.
    void open(ZuvTableMenu* menu)
    {
        menu->exec(owner->mapToGlobal(QPoint(10, 10))).then([this](std::optional<QVariant> v) { result = v; closed = true; });
        zuv::test::TableScreen::settle();
    }

    // The focus widget is looked up at each press, so a series of calls follows the focus from
    // entry to entry as a user's keys would. Settling afterwards lets the move or the closing
    // finish before the next check.
    static void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), mods);
        zuv::test::TableScreen::settle();
    }

    // Digits belong to one number when they follow each other within the delay, here 30 ms. So
    // just the pending events are processed between them.
    static void typeDigit(char c)
    {
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar(c)));
        QCoreApplication::processEvents();
    }

    static QString focusedValue()
    {
        auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
        return item ? item->options().value.toString() : QStringLiteral("<none>");
    }

    // The digits typed so far jump once the typing pauses: the focus reaches the item of `value`.
    static bool jumpedTo(const QString& value)
    {
        // The 30 seconds are an upper bound: the wait ends as soon as the focus arrives, so a slow
        // machine costs time and not a failure.
        return QTest::qWaitFor([&] { return focusedValue() == value; }, 30000);
    }
    // For the checks that a jump does not come: three pauses of typing, in which nothing may move.
    static void noJumpWithin()
    {
        // With the fixture's delay this is 3 × 30 = 90 ms.
        QTest::qWait(ZuvTableMenuItem::delay() * 3); // a fixed time on purpose: no jump may come within it
    }

    QWidget* owner = nullptr;
    // Empty both before the menu closes and after it closes without a choice. `closed` tells the
    // two apart, so tests check it first.
    std::optional<QVariant> result;
    bool closed = false;

private:
    // Destroyed with the fixture, after TearDown, so the short delay still holds while a leftover
    // menu is being closed.
    ZuvScopedOverride m_delay;
};

} // namespace

// Twelve entries make 1, 2 and 12 all valid targets, so reaching "12" shows that the digits were
// joined and not taken one by one.
TEST_F(Menus, DigitsTypedTogetherJumpToTheirNumber)
{
    open(numbered(12, true));
    typeDigit('1');
    typeDigit('2');
    EXPECT_TRUE(jumpedTo("12")) << focusedValue().toStdString();
    // The jump moves the focus and takes nothing. Enter is what closes the menu with the value.
    EXPECT_FALSE(closed);
    key(Qt::Key_Return);
    ASSERT_TRUE(closed);
    EXPECT_EQ(result->toString(), "12");
}

TEST_F(Menus, DigitsApartJumpEachTime)
{
    open(numbered(12, true));
    typeDigit('1');
    // The menu opens on "1": only the pause itself tells that the first digit has jumped.
    QTest::qWait(ZuvTableMenuItem::delay() * 3); // a fixed time on purpose: digits typed apart, the pause longer than the typing's
    EXPECT_EQ(focusedValue(), "1");
    // Had the earlier 1 been kept, this digit would make 12. Landing on "2" shows that the typed
    // digits were dropped after the first jump.
    typeDigit('2');
    EXPECT_TRUE(jumpedTo("2")) << focusedValue().toStdString();
}

// If the 7 were still pending, the focus would go on to "7" after the pause. Down moves from "1"
// to "2", and it must still be there 90 ms later.
TEST_F(Menus, OtherKeyDropsPendingJump)
{
    open(numbered(12, true));
    typeDigit('7');
    key(Qt::Key_Down);
    noJumpWithin();
    EXPECT_EQ(focusedValue(), "2");
}

// Entry 5 exists and is enabled, so the focus staying on "1" comes from the mode and not from a
// missing target.
TEST_F(Menus, DigitsAreNotCollectedOutsideConfirmMode)
{
    open(numbered(12, false));
    typeDigit('5');
    noJumpWithin();
    EXPECT_EQ(focusedValue(), "1");
}

// Outside confirm mode the arrows go round, as in any menu: Up on the first entry takes the last.
TEST_F(Menus, ArrowsGoRoundOutsideConfirmMode)
{
    open(numbered(5, false));
    ASSERT_EQ(focusedValue(), "1");
    key(Qt::Key_Up);
    EXPECT_EQ(focusedValue(), "5");
    key(Qt::Key_Up);
    EXPECT_EQ(focusedValue(), "4");
    // From "4" the first Down reaches "5" and the second goes round to "1", so the wrap is checked
    // in both directions.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(focusedValue(), "1");
}

// Thirty entries of 24 pixels need 720, more than the menu's default limit of 600, so the list
// does not fit on one page.
TEST_F(Menus, PagingAndEnds)
{
    open(numbered(30, true));
    key(Qt::Key_End);
    EXPECT_EQ(focusedValue(), "30");
    // In confirm mode paging stops at the last entry and does not go round to the first.
    key(Qt::Key_PageDown);
    EXPECT_EQ(focusedValue(), "30");
    // With Ctrl a single press goes from the thirtieth entry to the first, without stopping at the
    // pages between.
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(focusedValue(), "1");
}

// A shortcut carries its own value, which need not belong to an entry: the sole entry here holds
// "D", yet N closes the menu with what is paired to it. The lower-case letter typed matches the
// upper-case shortcut, and no Enter is needed.
TEST_F(Menus, LetterShortcutsMapToValues)
{
    auto* menu = new ZuvTableMenu(owner);
    ZuvTableMenuItem::Options o;
    o.value = "D";
    o.text = "Da";
    o.focusOnOpen = true;
    o.shortcuts = {{"D", "D"}, {"", ""}, {"N", ""}};
    menu->addItem(o);
    open(menu);
    QTest::keyClicks(QApplication::focusWidget(), "n");
    zuv::test::TableScreen::settle();
    ASSERT_TRUE(closed);
    EXPECT_EQ(result->toString(), "");
}

// D alone would take the choice at once. With Ctrl held it is not read as a shortcut and the menu
// stays open.
TEST_F(Menus, LetterWithCtrlDoesNothing)
{
    auto* menu = new ZuvTableMenu(owner);
    ZuvTableMenuItem::Options o;
    o.value = "D";
    o.text = "Da";
    o.focusOnOpen = true;
    o.shortcuts = {{"D", "D"}};
    menu->addItem(o);
    open(menu);
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(closed);
}

TEST_F(Menus, DescriptionOpensAfterDelayBesideFocusedEntry)
{
    auto* menu = new ZuvTableMenu(owner);
    ZuvTableMenuItem::Options o;
    o.value = "1";
    o.text = "Kratko";
    o.description = QStringLiteral("Dugačak opis stavke menija");
    o.confirmOnDoubleTap = true;
    o.focusOnOpen = true;
    auto* item = menu->addItem(o);
    open(menu);
    // The description of the focused item shows a moment after the menu opens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->descriptionShown(); }, 30000));
    // One press closes the menu even while the description is open beside it. The result is then
    // empty, which differs from taking the entry's value "1".
    key(Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value());
}

TEST_F(Menus, LongDescriptionScrollsInItsPanelBesideAThinBarAndShowsWhole)
{
    auto* menu = new ZuvTableMenu(owner);
    ZuvTableMenuItem::Options o;
    o.value = "1";
    o.text = "Kratko";
    const QString sentence = QStringLiteral("Ovo je dugačak opis koji objašnjava šta stavka radi i kada se koristi. ");
    // Forty repeats make the text taller than the panel may grow, so that it has to scroll. The
    // space that ends the last repeat is trimmed off.
    o.description = sentence.repeated(40).trimmed();
    o.confirmOnDoubleTap = true;
    o.focusOnOpen = true;
    auto* item = menu->addItem(o);
    open(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->descriptionShown(); }, 30000));
    QWidget* panel = nullptr;
    // The description is a window of its own and not a child of the menu, so it is searched among
    // the top-level widgets by name. Hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == u"zuv-menu-description")
            panel = w;
    }
    ASSERT_TRUE(panel);
    auto* pane = panel->findChild<ZuvParameterScrollPane*>();
    auto* text = panel->findChild<QLabel*>(QStringLiteral("zuv-menu-description-text"));
    ASSERT_TRUE(pane && text);
    // Whether the text can scroll is known once the panel has been laid out, which may come after
    // it is first reported as shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->gutter()->geometryNow().scrollable; }));
    zuv::test::saveScreenshot(panel, QStringLiteral("table_menu_description"));
    QWidget* card = panel->findChild<QWidget*>(QStringLiteral("zuv-menu-description-card"));
    ASSERT_TRUE(card);
    EXPECT_LE(card->width(), 480);
    // The height limit is 0.65 of the screen's available height. The extra pixel allows for the
    // fraction cut off by the conversion to int.
    EXPECT_LE(card->height(), int(panel->screen()->availableGeometry().height() * 0.65) + 1);
    // As painted: the card's corner is rounded off, and its shadow darkens the room below it.
    const QImage shown = panel->grab().toImage();
    const QPoint corner = card->geometry().topLeft();
    const QColor menuColour = ZuvTableAppearance::current().menuColor();
    // Alpha is compared as well here, since a rounded-off corner may differ from the menu colour
    // in transparency alone. The point 12 pixels inwards must have the plain menu colour.
    EXPECT_NE(shown.pixelColor(corner).rgba(), menuColour.rgba());
    EXPECT_EQ(shown.pixelColor(corner + QPoint(12, 12)).rgb(), menuColour.rgb());
    const QPoint below(card->geometry().center().x(), card->geometry().bottom() + 3);
    // Three pixels below the card nothing of the card itself is painted, so a non-zero alpha there
    // comes from the shadow.
    EXPECT_GT(qAlpha(shown.pixel(below)), 0);
    EXPECT_EQ(pane->gutter()->width(), 8);
    // The text ends 12 clear of the bar, and the whole of it is reached by scrolling.
    EXPECT_GE(pane->gutter()->mapTo(panel, QPoint()).x() - text->mapTo(panel, QPoint(text->contentsRect().right(), 0)).x(),
              12);
    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // A scroll bar's maximum plus the visible height is the height that can be reached. With a
    // viewport of 400 and a maximum of 600, a text of up to 1000 pixels can be read to its end.
    EXPECT_GE(bar->maximum() + pane->scrollArea()->viewport()->height(), text->heightForWidth(text->width()));
    key(Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

TEST_F(Menus, TheCurrentEntrysColourComesInAndGoesOverAFifthOfASecond)
{
    ZuvTableMenu* menu = numbered(3, true);
    open(menu);
    ZuvTableMenuItem* first = menu->items()[0];
    ZuvTableMenuItem* second = menu->items()[1];
    // The colour of the first entry also fades in at opening. Waiting for exactly 1.0 makes the
    // later fade start from a known state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus() && first->highlightShown() == 1.0; }));
    const QColor selected = ZuvTableAppearance::current().selectedMenuColor();
    auto painted = [](ZuvTableMenuItem* item) { return item->grab().toImage().pixelColor(4, item->height() / 2); };
    EXPECT_EQ(painted(first).rgb(), selected.rgb());
    // Sent straight to the entry and not through key(), whose settling could let the fade run on
    // before the values in between are checked.
    QTest::keyClick(first, Qt::Key_Down);
    ASSERT_TRUE(second->hasFocus());
    // On its way: neither entry has the whole colour yet, then the new one has it and the old none.
    EXPECT_LT(second->highlightShown(), 1.0);
    EXPECT_GT(first->highlightShown(), 0.0);
    // The two fades run on separate animations, one for each entry, so both end values are awaited
    // together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->highlightShown() == 1.0 && first->highlightShown() == 0.0; }));
    EXPECT_EQ(painted(second).rgb(), selected.rgb());
    EXPECT_NE(painted(first).rgb(), selected.rgb());
    key(Qt::Key_Escape);
}

TEST_F(Menus, AChoiceLabelCutShortWakesItsWholeTextOnlyAfterTwoSeconds)
{
    auto* field = new QLineEdit(owner);
    // A field of 60 pixels is far too narrow for the first label, which gives the cut-short case
    // the tooltip is for.
    field->setFixedWidth(60);
    field->show();
    const QString label = QStringLiteral("Veoma dugačak naziv izbora koji ne staje u listu");
    ZuvTableChoiceField::pick(field, {{"A", label}, {"B", "Kratko"}}, std::nullopt, "A", false).then([](auto) {});
    zuv::test::TableScreen::settle();
    ASSERT_TRUE(ZuvTableMenu::active());
    ZuvTableMenuItem* item = ZuvTableMenu::active()->items()[0];
    EXPECT_EQ(item->toolTip(), label);
    // The hint is asked from the entry's own style with the entry as the widget, because the
    // longer wake-up time may apply to it and not to the whole application.
    EXPECT_EQ(item->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, item), 2000);
    key(Qt::Key_Escape);
}

// "X" is not among the codes, so the focus falls back to the first choice, "D". The alias then
// lets N pick the second choice, whose label starts with that letter though its code does not
// contain it.
TEST_F(Menus, PickFocusesCurrentOrFirstAndAliasesPickEmptyCode)
{
    auto* field = new QLineEdit(owner);
    field->show();
    std::optional<QString> picked;
    bool done = false;
    ZuvTableChoiceField::pick(field, {{"D", "Da"}, {"", "Ne"}}, std::nullopt, "X", false, {{"N", ""}}, true)
        .then([&](std::optional<QString> code) {
            picked = code;
            done = true;
        });
    zuv::test::TableScreen::settle();
    EXPECT_EQ(focusedValue(), "D");
    QTest::keyClicks(QApplication::focusWidget(), "n");
    zuv::test::TableScreen::settle();
    ASSERT_TRUE(done);
    // An optional without a value never equals a QString, so this also fails if the menu closed
    // without a choice.
    EXPECT_EQ(picked, QString());
}

TEST_F(Menus, PickInConfirmModeTakesTypedNumber)
{
    auto* field = new QLineEdit(owner);
    field->show();
    ZuvOrderedTexts choices;
    for (int i = 1; i <= 12; ++i)
        choices.append({QString::number(i), QStringLiteral("Izbor %1").arg(i)});
    std::optional<QString> picked;
    ZuvTableChoiceField::pick(field, choices, 300, "3").then([&](std::optional<QString> code) { picked = code; });
    zuv::test::TableScreen::settle();
    // The current code decides the starting entry, not the first in the list. The later jump
    // therefore goes from "3" to "12".
    EXPECT_EQ(focusedValue(), "3");
    ASSERT_TRUE(ZuvTableMenu::active());
    // The owner is 700 pixels high, so the list may take 420, plus one for rounding.
    EXPECT_LE(ZuvTableMenu::active()->height(), int(owner->height() * 0.6) + 1);
    typeDigit('1');
    typeDigit('2');
    ASSERT_TRUE(jumpedTo("12")) << focusedValue().toStdString();
    key(Qt::Key_Return);
    EXPECT_EQ(picked, "12");
}

// "Z" is not a mode of the list, so the highlight starts at row 0. With two modes, Down twice goes
// from 0 to 1 and back to 0.
TEST_F(Menus, InputModeListWrapsAndEscapeGivesNothing)
{
    auto* menu = new ZuvInputModeMenu({{" ", "Cena po JM"}, {"T", "Ukupan iznos"}}, "Z", owner);
    // Starts with a value on purpose: an empty optional at the end can then come only from the
    // continuation.
    std::optional<QString> code = QStringLiteral("unset");
    menu->exec(owner->mapToGlobal(QPoint(0, 0))).then([&](std::optional<QString> c) { code = c; });
    zuv::test::TableScreen::settle();
    EXPECT_EQ(menu->selected(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->selected(), 0);
    QTest::keyClick(menu, Qt::Key_Escape);
    zuv::test::TableScreen::settle();
    EXPECT_FALSE(code.has_value());
}

// The rows are painted by the list and are not widgets, so a screen reader depends on the children
// reported by the list's accessible interface. Their number, parent, index, name, state and size
// are checked.
TEST_F(Menus, InputModeRowsAreButtonsForAssistiveTechnologyTheHighlightedOneSelected)
{
    auto* menu = new ZuvInputModeMenu({{" ", "Cena po JM"}, {"T", "Ukupan iznos"}, {"%", "Procenat"}}, "T", owner);
    menu->exec(owner->mapToGlobal(QPoint(0, 0))).then([](std::optional<QString>) {});
    zuv::test::TableScreen::settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->child(i)->role(), QAccessible::Button);
        EXPECT_EQ(list->child(i)->parent(), list);
        // Going from an index to the child and back must give the same index, since assistive
        // tools walk the tree both ways.
        EXPECT_EQ(list->indexOfChild(list->child(i)), i);
        names.append(list->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(names, (QStringList{"Cena po JM", "Ukupan iznos", "Procenat"}));
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    QTest::keyClick(menu, Qt::Key_Down);
    // The selected state is read again from the same list interface after Down, so it has to
    // follow the highlight from row 1 to row 2.
    EXPECT_TRUE(list->child(2)->state().selected);
    EXPECT_FALSE(list->child(1)->state().selected);
    EXPECT_EQ(list->child(2)->rect().size(), QSize(menu->width(), 24));
    QTest::keyClick(menu, Qt::Key_Escape);
    zuv::test::TableScreen::settle();
}

TEST_F(Menus, InputModeListKeys)
{
    const ZuvOrderedTexts modes = {{" ", "Cena po JM"}, {"T", "Ukupan iznos"}, {"%", "Procenat"}};
    const struct
    {
        const char* name;
        QString current;
        QList<QPair<int, Qt::KeyboardModifiers>> keys;
        int selected;
        // Three outcomes fit in here: a code, no value after Escape, and the marker "open" when
        // the continuation has not run.
        std::optional<QString> code; // after the last key; "open" while the list stays open
    } cases[] = {
        {"UpWrapsToLast", "T", {{Qt::Key_Up, {}}, {Qt::Key_Up, {}}}, 2, QStringLiteral("open")},
        {"DownWrapsToFirst", "%", {{Qt::Key_Down, {}}}, 0, QStringLiteral("open")},
        {"HomeFirst", "%", {{Qt::Key_Home, {}}}, 0, QStringLiteral("open")},
        {"PageUpFirst", "%", {{Qt::Key_PageUp, {}}}, 0, QStringLiteral("open")},
        {"EndLast", " ", {{Qt::Key_End, {}}}, 2, QStringLiteral("open")},
        {"PageDownLast", " ", {{Qt::Key_PageDown, {}}}, 2, QStringLiteral("open")},
        {"OtherKeysChangeNothing", "T", {{Qt::Key_A, {}}, {Qt::Key_Left, {}}}, 1, QStringLiteral("open")},
        {"EnterTakesTheCode", " ", {{Qt::Key_Down, {}}, {Qt::Key_Return, {}}}, 1, QStringLiteral("T")},
        {"NumpadEnterTakesTheCode", " ", {{Qt::Key_End, {}}, {Qt::Key_Enter, Qt::KeypadModifier}}, 2,
         QStringLiteral("%")},
        {"EscapeGivesNothing", "T", {{Qt::Key_Escape, {}}}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        // Enter and Escape close the list and may delete it, so a guarded pointer is used, which
        // turns null when that happens.
        QPointer<ZuvInputModeMenu> menu = new ZuvInputModeMenu(modes, c.current, owner);
        std::optional<QString> code = QStringLiteral("open");
        menu->exec(owner->mapToGlobal(QPoint(0, 0))).then([&](std::optional<QString> chosen) { code = chosen; });
        zuv::test::TableScreen::settle();
        int selected = -1;
        for (const auto& [k, mods] : c.keys) {
            // The row is read before the key as well as after it. In the Enter case Down leads
            // from row 0 to row 1. If Return then deletes the list, the row read just before it is
            // the one compared.
            if (menu)
                selected = menu->selected();
            QTest::keyClick(menu, Qt::Key(k), mods);
            if (menu)
                selected = menu->selected();
        }
        zuv::test::TableScreen::settle();
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // A list still open must be closed within its own round, because its continuation writes
        // to this round's `code`.
        if (menu && menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
        zuv::test::TableScreen::settle();
    }
}

TEST_F(Menus, ChoiceFieldOpensOnItsKeysOnlyWhenEnabled)
{
    // Keys that open the list are taken; a disabled field leaves every key to the screen.
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        bool enabled;
        bool opens;
        // In these cases the opposite of `opens`: a key that does not open the list must go on to
        // the parent, where the screen handles its own keys.
        bool reachesScreen;
    } cases[] = {
        {Qt::Key_Return, {}, true, true, false},  {Qt::Key_Space, {}, true, true, false},
        {Qt::Key_Down, {}, true, true, false},    {Qt::Key_F4, {}, true, true, false},
        {Qt::Key_A, {}, true, false, true},       {Qt::Key_Up, {}, true, false, true},
        {Qt::Key_Return, {}, false, false, true}, {Qt::Key_F4, {}, false, false, true},
    };
    // Sits on the owner and counts the key presses that arrive there. Qt passes a key event to the
    // parent when the focused widget ignores it, so a count of zero means that the field took the
    // key.
    struct ScreenKeys : QObject
    {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++presses;
            // Returning false lets the event go on, so counting does not change how it is handled.
            return false;
        }
    } screen;
    owner->installEventFilter(&screen);
    for (const auto& c : cases) {
        auto* field = new ZuvTableChoiceField(QStringLiteral("Vrsta"), {{"1", "Prva"}, {"2", "Druga"}}, owner);
        field->setGeometry(10, 10, 200, 40);
        field->setConfirmOnDoubleTap(true);
        field->show();
        QString changed;
        // The field has no enabled flag set here: having a change handler is what makes it open.
        // Without one, Return and F4 pass through to the owner.
        if (c.enabled)
            field->setOnChanged([&](const QString& code) { changed = code; });
        field->setValue(QStringLiteral("1"));
        field->setFocus();
        zuv::test::TableScreen::settle();
        // Reset after the focus has settled, so that the count covers just the key under test.
        screen.presses = 0;
        QTest::keyClick(field, Qt::Key(c.key), c.mods);
        zuv::test::TableScreen::settle();
        const bool open = ZuvTableMenu::active() != nullptr;
        EXPECT_EQ(open, c.opens) << c.key << " enabled " << c.enabled;
        EXPECT_EQ(screen.presses > 0, c.reachesScreen) << c.key << " enabled " << c.enabled;
        if (open) {
            // The current code has the focus; Down and Enter take the next one (confirm mode).
            EXPECT_EQ(focusedValue(), "1");
            key(Qt::Key_Down);
            key(Qt::Key_Return);
            EXPECT_EQ(changed, "2");
        }
        // Deleted before the round ends, because its change handler holds a reference to this
        // round's `changed`.
        delete field;
    }
    owner->removeEventFilter(&screen);
}

TEST_F(Menus, ChoiceFieldShowsTheLabelWithTheIconSetsDropDownArrow)
{
    auto* field = new ZuvTableChoiceField(QStringLiteral("Vrsta"), {{"D", "Da"}, {"N", "Ne"}}, owner);
    field->setValue(QStringLiteral("N"));
    // The handler does nothing, but a field without one counts as disabled, as the key test above
    // relies on.
    field->setOnChanged([](const QString&) {});
    field->setGeometry(10, 10, 200, 32);
    field->show();
    zuv::test::TableScreen::settle();
    EXPECT_TRUE(zuv::test::paintsGlyphIn(field, field->arrowRect(), ZuvIcon::ArrowDropDown));
    EXPECT_LE(field->arrowRect().right(), field->width());
}

namespace {

// A menu dropped from a button opens under it; by the screen's right and bottom edges it moves in
// and goes above the button, so that all of it shows.
TEST_F(Menus, DroppedFromAButtonItOpensUnderItOrAboveByTheScreensEdges)
{
    const QRect screen = owner->screen()->availableGeometry();
    struct Case
    {
        const char* name;
        QPoint anchorAt; // the button's top left, from the screen's top left
        bool above;
    };
    // In the bottom right case the 50 by 24 button leaves 16 pixels below it, too few for five
    // entries of 24. Left-aligned with it, the 260 wide menu would end 200 pixels past the
    // screen's right edge. So both corrections are needed at once.
    const Case cases[] = {{"top left", {40, 40}, false}, {"bottom right", {screen.width() - 60, screen.height() - 40}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A top-level window without a frame, so that its geometry is exactly the place it was
        // given and can be compared with the menu's.
        QWidget anchor(nullptr, Qt::FramelessWindowHint);
        anchor.setGeometry(QRect(screen.topLeft() + c.anchorAt, QSize(50, 24)));
        anchor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
        auto* menu = numbered(5, false);
        menu->setMenuWidth(260);
        std::optional<QVariant> chosen;
        bool done = false;
        menu->execBelow(&anchor).then([&](std::optional<QVariant> v) {
            chosen = v;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
        // The offscreen platform sets a pop-up 2 px off the place it was given (its make-believe
        // frame); a real screen does not.
        constexpr int kFrame = 2;
        const QRect shown = menu->geometry().translated(-kFrame, -kFrame);
        const QRect button(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
        EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        if (c.above) {
            // QRect::bottom() is the last row inside the rectangle, so adding one gives the row
            // where the button has to start: the two touch without a gap or an overlap.
            EXPECT_EQ(shown.bottom() + 1, button.top());
            EXPECT_EQ(shown.right(), screen.right());
        } else {
            EXPECT_EQ(shown.top(), button.bottom() + 1);
            EXPECT_EQ(shown.left(), button.left());
        }
        key(Qt::Key_Escape);
        // The button and the captured variables belong to this round, so the coroutine has to
        // finish before they go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        EXPECT_FALSE(chosen.has_value());
    }
}

} // namespace

namespace {

// A menu closed at once after it opened (Esc before the window system had made it active) leaves
// the window it came from active, so that its focus and its keys come back.
TEST_F(Menus, ClosedAtOnceItLeavesItsOwnersWindowActive)
{
    auto* field = new QLineEdit(owner);
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    // The outcome depends on timing between the window system and the menu, so the sequence is
    // repeated. Each round also starts from the focus that the one before had to restore.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* menu = numbered(3, false);
        bool done = false;
        menu->exec(owner->mapToGlobal(QPoint(10, 10))).then([&](std::optional<QVariant>) { done = true; });
        // Sent to the menu itself with no settling after exec, since the focus may not have
        // reached an entry yet. Waiting here would lose the case under test.
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done && ZuvTableMenu::active() == nullptr; }, 5000));
        // Both are needed: a field gets keys only when its window is active too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == owner && field->hasFocus(); }, 5000));
    }
}

} // namespace

namespace {

// A button's drop-down: its entries and dividers as listed; while it is up the button's flag holds
// and a second press opens nothing; Enter gives the place of the entry taken and clears the flag;
// a disabled entry and Esc give none.
TEST_F(Menus, AButtonsDropDownOpensOnceAndGivesTheEntryTaken)
{
    auto* button = new QPushButton(QStringLiteral("Meni"), owner);
    button->move(20, 20);
    button->show();
    // Passed by reference and changed by the coroutine, so it has to outlive the drop-downs opened
    // below.
    bool open = false;
    const QList<ZuvDropDownEntry> entries{{QStringLiteral("Prva"), true},
                                          {QStringLiteral("Druga"), false},
                                          {QStringLiteral("Treća"), true, true, QStringLiteral("treca")}};
    struct Case
    {
        const char* name;
        QList<Qt::Key> keys;
        int index;
    };
    // No entry has the focus at opening, so the first Down lands on row 0. The second skips the
    // disabled row 1 and lands on row 2. The answer is that place in the list, although the third
    // entry carries a value of its own.
    const Case cases[] = {{"the first", {Qt::Key_Down, Qt::Key_Return}, 0},
                          {"the third past the disabled one", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 2},
                          {"none by Esc", {Qt::Key_Escape}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ZuvDropDownChoice> result;
        ZuvTableMenu::dropDown(button, open, entries, {.minimumWidth = 180, .maximumWidth = 300, .dividerAfter = true})
            .then([&](ZuvDropDownChoice choice) { result = choice; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }, 5000));
        ZuvTableMenu* menu = ZuvTableMenu::active();
        EXPECT_TRUE(open);
        // Three entries, a divider above the third and one under them all.
        QStringList shape;
        // Children come in the order they were added, which here is the order shown. Helpers such
        // as the layout match neither cast and are left out.
        for (QObject* child : menu->scrollArea()->widget()->children()) {
            if (auto* item = qobject_cast<ZuvTableMenuItem*>(child))
                shape.append(item->options().text);
            else if (auto* rule = qobject_cast<QFrame*>(child); rule && rule->frameShape() == QFrame::HLine)
                shape.append(QStringLiteral("-"));
        }
        EXPECT_EQ(shape, (QStringList{"Prva", "Druga", "-", "Treća", "-"}));
        EXPECT_GE(menu->width(), 180);
        EXPECT_EQ(menu->items()[2]->options().value.toString(), "treca");
        std::optional<ZuvDropDownChoice> second;
        // The flag is still set by the first call, so this one finishes without showing a menu and
        // reports `closed` as false, unlike a menu that was opened and dismissed.
        ZuvTableMenu::dropDown(button, open, entries).then([&](ZuvDropDownChoice choice) { second = choice; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 5000));
        EXPECT_FALSE(second->closed);
        EXPECT_EQ(ZuvTableMenu::active(), menu);
        for (Qt::Key k : c.keys)
            key(k);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        EXPECT_TRUE(result->closed);
        EXPECT_EQ(result->index, c.index);
        // The flag must be down by the time the result arrives, or the next round's drop-down
        // would be refused.
        EXPECT_FALSE(open);
    }
}

} // namespace
