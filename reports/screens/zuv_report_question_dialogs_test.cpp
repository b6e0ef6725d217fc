#include "reports/screens/zuv_report_question_dialogs.h"

#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "reports/screens/zuv_report_menu_list.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_services.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Counts from 1 so that an entry's text carries the same number as the answer it should give:
// choosing "Stavka 3" answers 3. With n = 0 the loop does not run and the list is empty, which is
// how the empty menu is made.
QStringList numbered(int n)
{
    QStringList items;
    for (int i = 1; i <= n; ++i)
        items.append(QStringLiteral("Stavka %1").arg(i));
    return items;
}

QVariantMap menu(const QStringList& items, QVariantMap extra = {})
{
    QVariantMap q{{QStringLiteral("id"), QStringLiteral("local-1")}, {QStringLiteral("kind"), QStringLiteral("vmenu")},
                  {QStringLiteral("title"), QStringLiteral("Izaberite vrstu izveštaja")}, {QStringLiteral("items"), items}};
    // Inserting a map overwrites the keys both maps hold, so a case can replace a default such as
    // the items as well as add "initial" or "visible_rows".
    q.insert(extra);
    return q;
}

QWidget* topDialog(QWidget* window)
{
    // Null when no dialog stands over the window. The surface is the layer the dialog lies on; its
    // content is the dialog itself, and that is what the label and button searches start from.
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    return surface ? surface->content() : nullptr;
}

// Null both when no dialog is up and when the topmost one holds no menu list, so a caller asserts
// on the result before using it.
ZuvReportMenuList* menuList(QWidget* window)
{
    QWidget* dialog = topDialog(window);
    return dialog ? dialog->findChild<ZuvReportMenuList*>() : nullptr;
}

// Keys go to the widget that holds the focus, as the keyboard sends them.
void keys(std::initializer_list<Qt::Key> list, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The keys go one after another, each to whatever holds the focus by then, so a key that
    // closes the dialog has to be the last of the list.
    for (Qt::Key key : list)
        press(key, modifiers);
}

class ReportQuestionDialogs : public ::testing::Test
{
protected:
    // Built anew for each test, since gtest creates one fixture object per test; no dialog or size
    // set by one test reaches the next. The tasks are locals of the test body and so are gone
    // before the window is.
    std::unique_ptr<QWidget> window = shownWindow();
};

TEST_F(ReportQuestionDialogs, MenuAnswersTheChosenEntryByKeys)
{
    struct Case
    {
        // Printed with a failed check, since all cases share one loop and the line of the check
        // would not tell them apart.
        const char* name;
        int count;
        // Laid over the plain menu question. "initial" counts from 1 like the answer; a case that
        // leaves it out starts on the first entry, as "Up on the first wraps to the last" relies
        // on.
        QVariantMap extra;
        std::vector<Qt::Key> keys;
        int expected;
    };
    // Single steps wrap round while page steps stop at the ends: Down from 5 of 5 gives 1, but
    // Page Down from 18 with 5 visible rows would be 23 and gives 20. Page Up from 12 moves by
    // those 5 rows to 7. An "initial" outside the list is drawn to the nearest end, so 0 gives 1
    // and 9 of five gives 5.
    const std::vector<Case> cases{
        {"initial 3 of five, Enter", 5, {{QStringLiteral("initial"), 3}}, {Qt::Key_Return}, 3},
        {"initial 0 selects the first", 5, {{QStringLiteral("initial"), 0}}, {Qt::Key_Enter}, 1},
        {"initial beyond the end selects the last", 5, {{QStringLiteral("initial"), 9}}, {Qt::Key_Return}, 5},
        {"Down on the last wraps to the first", 5, {{QStringLiteral("initial"), 5}}, {Qt::Key_Down, Qt::Key_Return}, 1},
        {"Up on the first wraps to the last", 5, {}, {Qt::Key_Up, Qt::Key_Return}, 5},
        {"End then Home", 5, {}, {Qt::Key_End, Qt::Key_Home, Qt::Key_Down, Qt::Key_Return}, 2},
        {"Page Down near the end stops at the last", 20, {{QStringLiteral("initial"), 18}, {QStringLiteral("visible_rows"), 5}},
         {Qt::Key_PageDown, Qt::Key_Return}, 20},
        {"Page Up moves a page", 20, {{QStringLiteral("initial"), 12}, {QStringLiteral("visible_rows"), 5}}, {Qt::Key_PageUp, Qt::Key_Return}, 7},
        {"Esc", 5, {}, {Qt::Key_Down, Qt::Key_Escape}, 0},
        {"empty menu: Enter does nothing, Esc", 0, {}, {Qt::Key_Return, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Escape}, 0},
    };
    // Each round opens its own menu and must end with a key that closes it; otherwise runTask
    // would have nothing to complete it and the next round would open over the old menu.
    for (const Case& c : cases) {
        auto task = showZuvReportMenu(window.get(), menu(numbered(c.count), c.extra));
        settle();
        for (Qt::Key key : c.keys)
            press(key);
        EXPECT_EQ(runTask(std::move(task)), c.expected) << c.name;
    }
}

TEST_F(ReportQuestionDialogs, MenuShowsItsVisibleRowsAndCtrlPageKeysJumpToTheEnds)
{
    auto task = showZuvReportMenu(window.get(), menu(numbered(20), {{QStringLiteral("visible_rows"), 5}, {QStringLiteral("initial"), 10}}));
    settle();
    ZuvReportMenuList* list = menuList(window.get());
    ASSERT_TRUE(list);
    // A row is 40 high, so five visible rows make 200, although the menu has 20 entries.
    EXPECT_EQ(list->height(), 5 * 40);
    // Entry 10 lies below the first five rows, so the list must already have scrolled when it
    // opens, before any key is pressed.
    EXPECT_GT(list->verticalScrollBar()->value(), 0) << "the selection is revealed";
    // With Ctrl the page keys go to the very ends instead of moving by the five visible rows. From
    // entry 10 a plain Page Up would stop at entry 5, index 4.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    // The list's index counts from 0 and the answer from 1: index 19 here is the answer 20 further
    // down.
    EXPECT_EQ(list->selectedIndex(), 19);
    saveScreenshot(topDialog(window.get()), QStringLiteral("report_question_menu"));
    // Held Enter: only the first press closes.
    press(Qt::Key_Return);
    // The last argument marks the press as a repeat of a held key. It arrives when the first press
    // has already answered, and must neither change that answer nor upset the closing dialog.
    press(Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(runTask(std::move(task)), 20);

    auto few = showZuvReportMenu(window.get(), menu(numbered(3), {{QStringLiteral("visible_rows"), 50}}));
    settle();
    // "visible_rows" is only an upper bound: three entries with 50 allowed rows give a list 120
    // high, with no blank rows under them.
    EXPECT_EQ(menuList(window.get())->height(), 3 * 40);
    // A single click moves the selection, a double click on the fourth... of three: the third answers 3.
    ZuvReportMenuList* three = menuList(window.get());
    // The item's rectangle is in the coordinates of the list's viewport, so the clicks below are
    // sent to the viewport and not to the list, whose frame could shift them.
    const QPoint second = three->visualItemRect(three->item(1)).center();
    QTest::mouseClick(three->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    settle();
    EXPECT_EQ(three->selectedIndex(), 1);
    EXPECT_TRUE(ZuvDialogSurface::topmost(window.get())) << "a single click only selects";
    // The double click lands on the third entry while the second is selected, so the answer 3
    // shows that it takes the entry under the pointer and not the earlier selection.
    QTest::mouseDClick(three->viewport(), Qt::LeftButton, Qt::NoModifier, three->visualItemRect(three->item(2)).center());
    EXPECT_EQ(runTask(std::move(few)), 3);
}

TEST_F(ReportQuestionDialogs, MenuTitleDefaultsToIzbor)
{
    QVariantMap q = menu(numbered(2));
    // Removes the key altogether instead of setting an empty text, because the default is checked
    // for a question that carries no title.
    q.remove(QStringLiteral("title"));
    auto task = showZuvReportMenu(window.get(), q);
    settle();
    QStringList labels;
    // The search goes through nested children too, so the check does not depend on how the dialog
    // lays out its title.
    for (QLabel* label : topDialog(window.get())->findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Izbor")));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), 0);
}

// Three options with the first selected and Esc allowed, the base from which cases change single
// keys. The CMD prompt "choice_options" is driven with the same question.
QVariantMap choices(QVariantMap extra = {})
{
    QVariantMap q{{QStringLiteral("id"), QStringLiteral("local-2")}, {QStringLiteral("kind"), QStringLiteral("choice_options")},
                  {QStringLiteral("title"), QStringLiteral("Štampati fakturu?")},
                  {QStringLiteral("items"), QStringList{QStringLiteral("Štampa"), QStringLiteral("Pregled"), QStringLiteral("Odustani")}},
                  {QStringLiteral("initial"), 1}, {QStringLiteral("allow_escape"), true}};
    q.insert(extra);
    return q;
}

// The rows of ink the title's text paints, from its first to its last, in dialog coordinates.
std::pair<int, int> titleInk(QWidget* dialog, int above)
{
    // The grabbed image is in device pixels, which on a scaled screen outnumber the widget's own.
    // A dialog 300 high grabbed at factor 2 gives 600 rows, so a row found at 50 is reported as
    // 25. Without the scale the limits of the callers would depend on the screen.
    const QImage drawn = dialog->grab().toImage();
    const double scale = double(drawn.height()) / dialog->height();
    // Minus one means that no ink was found yet; it keeps a row 0 that does hold ink apart from no
    // ink at all.
    int first = -1;
    int last = -1;
    // Stops at the top of the widget that follows the title, so that the text of the list or of
    // the buttons is not taken for the title's.
    for (int y = 0; y < int(above * scale); ++y) {
        // Leaves out 24 at either side, so that what is painted along the dialog's edges does not
        // count as text.
        for (int x = int(24 * scale); x < drawn.width() - int(24 * scale); ++x) {
            // qGray runs from 0 for black to 255 for white; below 110 only clearly dark pixels
            // count, which passes over a light background and the faint rims of smoothed letters.
            if (qGray(drawn.pixel(x, y)) < 110) {
                if (first < 0)
                    first = y;
                // Set again for each row with ink while the first is set once, so a title of
                // several lines is measured from the top of its first line to the bottom of its
                // last. One dark pixel is enough for a row, hence the break.
                last = y;
                break;
            }
        }
    }
    return {int(first / scale), int(last / scale)};
}

// The title stands on top of its dialog, below only the margin, and what follows it keeps the
// stated gap: 10 to the menu's list, 20 to the row of choices.
TEST_F(ReportQuestionDialogs, TheTitleStandsOnTopAndItsListOrChoicesFollowAtTheirGap)
{
    struct Case
    {
        const char* shot;
        std::function<QCoro::Task<int>(QWidget*)> show;
        // What follows the title: the list, or the first option.
        std::function<QWidget*(QWidget*)> follower;
        // The distance from the dialog's upper edge to the title, in the same unscaled units that
        // titleInk returns.
        int margin;
        int gap;
    };
    // The numbers are the stated layout, and the checks below add slack for the font: the menu's
    // title ink may start at 22 at most (12 + 10) and end at most 22 above the list (10 + 12). For
    // the choices the limits are 30 and 32.
    const std::vector<Case> cases{
        {"report_question_menu_title", [](QWidget* w) { return showZuvReportMenu(w, menu(numbered(3))); },
         [](QWidget* d) -> QWidget* { return d->findChild<ZuvReportMenuList*>(); }, 12, 10},
        {"report_question_choices_title", [](QWidget* w) { return showZuvReportChoices(w, choices()); },
         [](QWidget* d) -> QWidget* { return d->findChild<QPushButton*>(); }, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        auto task = c.show(window.get());
        settle();
        QWidget* dialog = topDialog(window.get());
        ASSERT_TRUE(dialog);
        QWidget* next = c.follower(dialog);
        ASSERT_TRUE(next);
        // The follower may sit inside nested widgets, where its own y would be relative to its
        // parent; mapping its corner to the dialog gives the coordinates that titleInk works in.
        const int nextTop = next->mapTo(dialog, QPoint(0, 0)).y();
        const auto [top, bottom] = titleInk(dialog, nextTop);
        saveScreenshot(dialog, QString::fromLatin1(c.shot));
        // A line's ink starts a little below its top and ends above its descent.
        EXPECT_LE(top, c.margin + 10) << top;
        // Measured from the last row of ink and not from the label's edge, so a label that is
        // stretched and leaves empty space under its text fails here even though the layout's
        // spacing is right.
        EXPECT_LE(nextTop - bottom, c.gap + 12) << nextTop << " " << bottom;
        // Ends this case's dialog before the next opens; topDialog would otherwise have two to
        // choose from.
        press(Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), 0);
    }
}

TEST_F(ReportQuestionDialogs, ChoicesAnswerByArrowsEnterClickAndEsc)
{
    auto task = showZuvReportChoices(window.get(), choices());
    settle();
    // From the first option three steps to the right go 2, 3 and back to 1.
    keys({Qt::Key_Right, Qt::Key_Right, Qt::Key_Right});
    saveScreenshot(topDialog(window.get()), QStringLiteral("report_question_choices"));
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), 1) << "Right on the last option wraps to the first";

    task = showZuvReportChoices(window.get(), choices());
    settle();
    // The other direction wraps too: Left from the first option lands on the third.
    keys({Qt::Key_Left, Qt::Key_Return});
    EXPECT_EQ(runTask(std::move(task)), 3);

    task = showZuvReportChoices(window.get(), choices());
    settle();
    const QList<QPushButton*> buttons = topDialog(window.get())->findChildren<QPushButton*>();
    // Asserted rather than expected, because the click below takes the second button by its index.
    ASSERT_EQ(buttons.size(), 3);
    // Buttons that took the focus would receive the arrows and Enter themselves. The selection is
    // the dialog's own, and the keys have to keep reaching it, also after a click.
    for (QPushButton* b : buttons)
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    click(buttons.at(1));
    EXPECT_EQ(runTask(std::move(task)), 2);

    task = showZuvReportChoices(window.get(), choices());
    settle();
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), 0);
}

TEST_F(ReportQuestionDialogs, ChoicesWithoutEscapeIgnoreEsc)
{
    // Starting on option 2 lets the last check tell more than that Esc did not close: an answer of
    // 2 also means that Esc left the selection where it was.
    auto task = showZuvReportChoices(window.get(), choices({{QStringLiteral("allow_escape"), false}, {QStringLiteral("initial"), 2}}));
    settle();
    press(Qt::Key_Escape);
    ASSERT_TRUE(ZuvDialogSurface::topmost(window.get())) << "Esc does nothing";
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), 2);
}

// Null when nothing is open or when the topmost dialog is of another type. Comparing the returned
// pointers also tells whether the same dialog is on top again after another one closed over it.
ZuvConfirmDialog* confirm(QWidget* window) { return qobject_cast<ZuvConfirmDialog*>(topDialog(window)); }

// The texts come in the order of the dialog's actions, which is also the order in which the arrow
// keys walk them, with Home going to the first. Comparing the whole list therefore checks both the
// wording and the order.
QStringList actionTexts(ZuvConfirmDialog* dialog)
{
    QStringList result;
    for (QAbstractButton* b : dialog->actions())
        result.append(b->text());
    return result;
}

// The dialog must not be null; where it comes straight from confirm(), a confirmation dialog has
// to be open at that moment.
QStringList labelTexts(QWidget* dialog)
{
    QStringList result;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        result.append(label->text());
    return result;
}

// The information box's message and the label that shows it, once the box is up.
struct ShownInfo
{
    // Set even when no label matched, so a caller can tell a missing box from a box with another
    // text.
    ZuvDialogSurface* surface = nullptr;
    QLabel* label = nullptr;
};

ShownInfo shownInfo(QWidget* window, const QString& text)
{
    // Both pointers start null and stay so when no box is open. The label is found by its whole
    // text, so a message that was shortened or altered on the way to the screen gives no label.
    ShownInfo shown;
    shown.surface = ZuvDialogSurface::topmost(window);
    auto* dialog = shown.surface ? shown.surface->findChild<ZuvConfirmDialog*>() : nullptr;
    if (dialog)
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text() == text)
                shown.label = l;
    return shown;
}

TEST_F(ReportQuestionDialogs, InfoClosesWithOkEnterOrEsc)
{
    // Enter and Return are different keys to Qt, the one on the number pad and the main one, so
    // each needs its own round.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        auto task = showZuvReportInfo(window.get(), {{QStringLiteral("kind"), QStringLiteral("info")},
                                                     {QStringLiteral("message"), QStringLiteral("Obrada je završena.")}});
        settle();
        ZuvConfirmDialog* dialog = confirm(window.get());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(actionTexts(dialog), QStringList{QStringLiteral("OK")});
        EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("Obrada je završena.")));
        press(key);
        // There is no value to compare; that the task completes at all is the check, together with
        // no dialog being left open.
        runTask(std::move(task));
        EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()));
    }
}

// A short message stands on one line in a box wide enough for it; a long one wraps within three
// quarters of the window.
TEST_F(ReportQuestionDialogs, InfoIsAsWideAsItsMessageUpToThreeQuartersOfTheWindow)
{
    // A fixed size, because the limits below are worked out from the width 1366.
    window->resize(1366, 768);
    const QString shortText = QStringLiteral("eRačun PO-900/2026 je pripremljen za slanje na SEF.");
    // Twelve repeats make the text far wider than the window, so it has to wrap. The blank that
    // the last repeat leaves at the end is trimmed.
    const QString longText = QString(QStringLiteral("Dugačka poruka obrade koja se prelama u više redova. ")).repeated(12).trimmed();
    for (const QString& text : {shortText, longText}) {
        auto task = showZuvReportInfo(window.get(), {{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), text}});
        settle();
        ZuvConfirmDialog* dialog = confirm(window.get());
        ASSERT_TRUE(dialog);
        QLabel* shown = shownInfo(window.get(), text).label;
        ASSERT_TRUE(shown);
        // The label gets its width from the layout, which may run after the dialog appears.
        // Waiting until it is visible and has a width keeps the checks from measuring an
        // unfinished box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && shown->width() > 0; }, 5000));
        // The width the text would need on a single line in the label's own font, so the check
        // holds for whatever font the platform gives.
        const int oneLine = shown->fontMetrics().horizontalAdvance(text);
        if (text == shortText) {
            EXPECT_GE(shown->width(), oneLine) << "the message wraps in a box " << dialog->width() << " wide";
            // Less than two full lines of text, with room left for the label's padding; a wrapped
            // message would reach this limit.
            EXPECT_LE(shown->height(), 2 * shown->fontMetrics().height());
            saveScreenshot(window.get(), QStringLiteral("report_info_short"));
        } else {
            // Three quarters of 1366 is 1024.5, so the box may be 1025 wide at most, one unit
            // being left for rounding. The lower limit of 683 keeps a long message from being
            // squeezed into a narrow column.
            EXPECT_LE(dialog->width(), int(1366 * 0.75) + 1);
            EXPECT_GE(dialog->width(), int(1366 * 0.5));
        }
        press(Qt::Key_Return);
        runTask(std::move(task));
    }
}

// In a window that has help, the report's information box, which has no title, shows its message
// and its "OK" and no help mark over them.
TEST_F(ReportQuestionDialogs, TheInfoBoxCarriesNoHelpMarkInAWindowWithHelp)
{
    window->resize(1366, 768);
    ZuvHelpButtonServices help;
    // The handler does nothing, since no help is opened here. It only has to be set for the window
    // to count as one that has help.
    help.open = [](QWidget*, QString, QString, ZuvDesktopSession) -> QCoro::Task<> { co_return; };
    (new ZuvServices(window.get()))->provide(help);
    // Without help in the window there would be no mark to hide, and the checks below would pass
    // without showing anything.
    ASSERT_TRUE(ZuvHelpButton::available(window.get()));
    const QString text = QStringLiteral("eRačun PO-900/2026 je pripremljen za slanje na SEF.");
    auto task = showZuvReportInfo(window.get(), {{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), text}});
    settle();
    const ShownInfo info = shownInfo(window.get(), text);
    ZuvDialogSurface* surface = info.surface;
    QLabel* shown = info.label;
    ASSERT_TRUE(surface);
    ASSERT_TRUE(shown);
    // Waits until the message stands on one line, so the marks are looked at in the finished
    // layout and not in a box that is still growing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && shown->width() >= shown->fontMetrics().horizontalAdvance(text); }, 5000))
        << shown->width();
    // A mark may exist in the surface as long as it is hidden; what counts is that the user sees
    // none. The message gives its place in the window when one shows.
    for (ZuvHelpButton* mark : surface->findChildren<ZuvHelpButton*>())
        EXPECT_FALSE(mark->isVisible()) << "a help mark at " << mark->mapTo(window.get(), QPoint()).x() << "," << mark->mapTo(window.get(), QPoint()).y();
    saveScreenshot(window.get(), QStringLiteral("report_info_window_with_help"));
    press(Qt::Key_Return);
    runTask(std::move(task));
}

TEST_F(ReportQuestionDialogs, BreakContinuesOnEnterAndBreaksOffOnEsc)
{
    const QVariantMap q{{QStringLiteral("kind"), QStringLiteral("break")}, {QStringLiteral("file"), QStringLiteral("IZV01.PRG")},
                        {QStringLiteral("line"), 42}, {QStringLiteral("message"), QStringLiteral("I_PP = 00100\nI_DOD = 01.01.2026")},
                        {QStringLiteral("default"), true}};
    auto task = showZuvReportBreak(window.get(), q);
    settle();
    ZuvConfirmDialog* dialog = confirm(window.get());
    ASSERT_TRUE(dialog);
    // The action that breaks off comes first and the one that continues second, so Enter has to
    // find its focus on the second.
    EXPECT_EQ(actionTexts(dialog), (QStringList{QStringLiteral("Prekid"), QStringLiteral("Nastavi")}));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("BREAK — IZV01.PRG:42")));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("I_PP = 00100\nI_DOD = 01.01.2026")));
    saveScreenshot(dialog, QStringLiteral("report_question_break"));
    press(Qt::Key_Return);
    EXPECT_TRUE(runTask(std::move(task)));

    task = showZuvReportBreak(window.get(), q);
    settle();
    press(Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(task)));

    // A question with nothing but its kind still gives a usable dialog: the file and the line stay
    // empty around the colon of the title, and a standard sentence takes the place of the message.
    task = showZuvReportBreak(window.get(), {{QStringLiteral("kind"), QStringLiteral("break")}});
    settle();
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("BREAK — :")));
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("Izvršavanje je pauzirano.")));
    // The first focus is on "Nastavi" even without a "default" in the question, so one step to the
    // left is needed to reach "Prekid".
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    EXPECT_FALSE(runTask(std::move(task))) << "Left moved to \"Prekid\"";
}

TEST_F(ReportQuestionDialogs, DebugCommandStepsOrCloses)
{
    QVariantMap q{{QStringLiteral("kind"), QStringLiteral("debug_command")}, {QStringLiteral("file"), QStringLiteral("IZV01.PRG")},
                  {QStringLiteral("line"), 7}, {QStringLiteral("message"), QStringLiteral("N = 3")}};
    auto task = showZuvReportDebugCommand(window.get(), q);
    settle();
    EXPECT_EQ(actionTexts(confirm(window.get())), (QStringList{QStringLiteral("Zatvori"), QStringLiteral("Sledeća linija")}));
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("DEBUG — IZV01.PRG:7")));
    // The first focus is on "Sledeća linija", so repeated Enter steps through the program line by
    // line.
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), QStringLiteral("next"));

    // At a breakpoint only the wording of the first action changes, from "Zatvori" to "Nastavi";
    // its answer stays "close", as the next check shows.
    q.insert(QStringLiteral("breakpoint"), true);
    task = showZuvReportDebugCommand(window.get(), q);
    settle();
    EXPECT_EQ(actionTexts(confirm(window.get())).first(), QStringLiteral("Nastavi"));
    // Home goes to the first action from wherever the focus is, so this does not depend on which
    // one has it at the start.
    keys({Qt::Key_Home, Qt::Key_Return});
    EXPECT_EQ(runTask(std::move(task)), QStringLiteral("close"));

    task = showZuvReportDebugCommand(window.get(), q);
    settle();
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), QStringLiteral("close"));
}

TEST(ChoiceFileExtensions, FiltersGiveTheAllowedTypesInOrder)
{
    // Builds the shape in which a question carries its filters: a list of entries, each itself a
    // list of a name and its patterns.
    auto filters = [](std::initializer_list<QVariantList> entries) {
        QVariantList list;
        // Wrapped in a QVariant so that the entry is added as one element; appending the bare list
        // would join its texts to the outer list and lose the pairs.
        for (const QVariantList& e : entries)
            list.append(QVariant(e));
        return QVariant(list);
    };
    // One "*.*" lifts the whole restriction, even with "*.pdf" listed before it: an empty result
    // allows every type.
    EXPECT_EQ(zuvChoiceFileExtensions(filters({{QStringLiteral("PDF"), QStringLiteral("*.pdf")}, {QStringLiteral("Sve"), QStringLiteral("*.*")}})),
              QStringList());
    // One entry may hold several patterns separated by semicolons; they are split and keep their
    // order across the entries.
    EXPECT_EQ(zuvChoiceFileExtensions(filters({{QStringLiteral("Slike"), QStringLiteral("*.jpg;*.png")}, {QStringLiteral("XML"), QStringLiteral("*.xml")}})),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("xml")}));
    // Only exact repeats are dropped. "jpg" and "JPG" both stay, because the comparison regards
    // letter case.
    EXPECT_EQ(zuvChoiceFileExtensions(filters({{QStringLiteral("J"), QStringLiteral("*.jpg;*.JPG;*.jpg")}})),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("JPG")}));
    EXPECT_EQ(zuvChoiceFileExtensions(filters({{QStringLiteral("*.pdf")}})), QStringList()) << "one element counts as no filter";
    // A value that is not a list restricts nothing, just like a missing one; neither is an error.
    EXPECT_EQ(zuvChoiceFileExtensions(QStringLiteral("*.pdf")), QStringList());
    EXPECT_EQ(zuvChoiceFileExtensions(QVariant()), QStringList());
}

class CmdPrompts : public ReportQuestionDialogs
{
protected:
    // The chooser is one object shared by the whole program. Putting it back in the destructor
    // also covers a test that stops early at an ASSERT; otherwise a chooser that refers to that
    // test's locals would stay behind for the next one.
    ~CmdPrompts() override { zuvChoiceFilePicker() = saved; }
    // Read while the fixture is built, before a test body can put its own chooser in place.
    ZuvChoiceFilePicker saved = zuvChoiceFilePicker();
};

// Runs the prompt to its end and gives the text of its failure. Both error types are caught
// because the prompts raise either; any other exception passes on to gtest. A prompt that succeeds
// gives a text that matches no expected message, so the comparison fails and says why.
QString failure(QCoro::Task<std::optional<QVariant>> task)
{
    try {
        runTask(std::move(task));
    } catch (const ZuvError& e) {
        return e.message();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

TEST_F(CmdPrompts, RefusesUnknownKindsAndBadOptionsBeforeShowingAnything)
{
    EXPECT_EQ(failure(showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("browse")}})),
              QStringLiteral("Nepodržana CMD poruka: browse"));
    // Three ways to miss a non-empty list of texts: a list with a number in it, an empty list, and
    // a text that is no list at all.
    for (const QVariant& items : {QVariant(QVariantList{QStringLiteral("Da"), 2}), QVariant(QVariantList{}), QVariant(QStringLiteral("Da"))})
        EXPECT_EQ(failure(showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("choice_options")},
                                                          {QStringLiteral("items"), items}})),
                  QStringLiteral("Neispravne CMD opcije"));
    // The refusals have to come before a dialog opens; one left behind would stay over the window
    // with nobody waiting for its answer.
    EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()));
}

TEST_F(CmdPrompts, ChoiceInfoOptionsAndKeyboard)
{
    auto task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("choice")},
                                                {QStringLiteral("message"), QStringLiteral("Nastaviti?")},
                                                {QStringLiteral("default"), true}});
    settle();
    EXPECT_EQ(actionTexts(confirm(window.get())), (QStringList{QStringLiteral("Ne"), QStringLiteral("Da")}));
    // The question carries no title, and the prompt then shows "ZUV".
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("ZUV")));
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QVariant>(true));

    // Without "default" the focus starts on "Ne", so a user who just presses Enter does not agree
    // by accident.
    task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("choice")}, {QStringLiteral("message"), QStringLiteral("Nastaviti?")}});
    settle();
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QVariant>(false)) << "without a default \"Da\" is not focused";

    task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("choice")}});
    settle();
    press(Qt::Key_Escape);
    // Esc gives no answer at all, which differs from false: false is the answer "Ne" and goes back
    // to the job as such.
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);

    task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), QStringLiteral("Gotovo")}});
    settle();
    // The same kind "info" has another wording here than in a report: "U redu" instead of "OK". It
    // also answers true, where the report's box only completes.
    EXPECT_EQ(actionTexts(confirm(window.get())), QStringList{QStringLiteral("U redu")});
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QVariant>(true));

    task = showZuvCmdPrompt(window.get(), choices({{QStringLiteral("kind"), QStringLiteral("choice_options")}}));
    settle();
    keys({Qt::Key_Right, Qt::Key_Return});
    // The chosen option comes inside a map under "selected", counted from 1, and not as a bare
    // number as showZuvReportChoices gives it.
    EXPECT_EQ(runTask(std::move(task))->toMap().value(QStringLiteral("selected")).toInt(), 2);

    // The prompt reports the modifier keys held at the moment it is asked, so the state is set
    // before the call. No key is sent, because this kind answers without the user.
    ZuvKeyboardState::setModifiers(Qt::ShiftModifier);
    const QVariantMap held = runTask(showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("keyboard")}}))->toMap();
    // Put back before the checks, since the state is shared and a Shift left held would reach
    // later tests.
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    EXPECT_TRUE(held.value(QStringLiteral("shift")).toBool());
    EXPECT_FALSE(held.value(QStringLiteral("ctrl")).toBool());
    EXPECT_FALSE(held.value(QStringLiteral("alt")).toBool());
}

TEST_F(CmdPrompts, ChoiceFileSendsTheChosenFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prilog.pdf"));
    {
        // The inner block closes the file when it ends, which writes its bytes out before the
        // prompt opens it by its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 prilog");
    }
    QString title;
    QStringList allowed;
    // The chooser below refers to this variable, so changing it between the runs changes what the
    // user "chose" without a new chooser.
    std::optional<QString> chosen = path;
    // Takes the place of the platform's dialog, which a test cannot operate, and records what it
    // was asked for. The title and the types are copied at once, as they are passed by reference.
    zuvChoiceFilePicker() = [&](QWidget*, const QString& t, const QStringList& e) -> QCoro::Task<std::optional<QString>> {
        title = t;
        allowed = e;
        co_return chosen;
    };
    const QVariantMap q{{QStringLiteral("kind"), QStringLiteral("choicefile")},
                        {QStringLiteral("filters"), QVariantList{QVariant(QVariantList{QStringLiteral("PDF"), QStringLiteral("*.pdf")})}}};
    const QVariantMap answer = runTask(showZuvCmdPrompt(window.get(), q))->toMap();
    EXPECT_EQ(title, QStringLiteral("Izaberite prilog"));
    EXPECT_EQ(allowed, QStringList{QStringLiteral("pdf")});
    EXPECT_EQ(answer.value(QStringLiteral("name")).toString(), QStringLiteral("prilog.pdf"));
    // The content travels as Base64 text, so it is decoded before it is compared byte for byte
    // with what was written.
    EXPECT_EQ(QByteArray::fromBase64(answer.value(QStringLiteral("bytes")).toString().toLatin1()), QByteArray("%PDF-1.4 prilog"));
    chosen = std::nullopt;
    EXPECT_EQ(runTask(showZuvCmdPrompt(window.get(), q)), std::nullopt) << "cancelled";
    // A path in the existing folder to a file that was never created: the chooser succeeds and the
    // reading fails. That is an error with a message, unlike cancelling, which gives no answer.
    chosen = dir.filePath(QStringLiteral("nema.pdf"));
    EXPECT_EQ(failure(showZuvCmdPrompt(window.get(), q)), QStringLiteral("Izabrani fajl nije dostupan"));
}

TEST_F(CmdPrompts, AnEmptyPreviewIsRefusedBeforeTheViewerOpens)
{
    try {
        runTask(showZuvReportPreview(window.get(), {{QStringLiteral("kind"), QStringLiteral("pdf_preview")}, {QStringLiteral("bytes"), QString()}},
                                     {}, std::nullopt));
        // Reached only when the call returned normally; without it a preview that accepts empty
        // bytes would pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("PDF dokument je prazan."));
    }
    EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()));
}

TEST(PreparedXmlName, TakesTheLastSegmentOfAnXmlPath)
{
    // Both separators count on every platform, and the name keeps its letter case although the
    // ending is compared without it. A path that ends in a separator has an empty last segment and
    // so gives none.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("C:\\ZUV\\ERAC\\F-12.XML"), QStringLiteral("F-12.XML")},
        {QStringLiteral("/srv/erac/pripremljeni/racun 7.xml"), QStringLiteral("racun 7.xml")},
        {QStringLiteral("racun.Xml"), QStringLiteral("racun.Xml")},
        {QStringLiteral("racun.pdf"), std::nullopt},
        {QStringLiteral("/srv/erac/"), std::nullopt},
        {QStringLiteral("<racun>.xml"), std::nullopt},
        {QStringLiteral("ra") + QChar(u'\0') + QStringLiteral("cun.xml"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(zuvPreparedXmlName(path), name) << path.toStdString();
}

// The e-invoice window as the e-invoice module opens it: it stays open until the test closes it.
class EracPrompts : public CmdPrompts
{
protected:
    EracPrompts()
    {
        // Replaces the e-invoice module with a recorder. The service is found through the window,
        // so it has to be provided before a test shows its prompt.
        services = new ZuvServices(window.get());
        services->provide(ZuvEracPromptServices{[this](QWidget* topLevel, const AppSession& s, const QString& focus) -> QCoro::Task<void> {
            // Notes each call before the dialog opens, so a test can check the arguments while the
            // window is still up.
            opened.append(focus);
            openedOver = topLevel;
            openedFor = s.storedFirmId;
            QPointer<ZuvDialogSurface> surface = showZuvDialog(topLevel, [](ZuvDialogSurface* parent) {
                auto* page = new ZuvConfirmDialog(parent);
                page->setKeyboardActions(true);
                page->setTitle(QStringLiteral("eRačuni"));
                page->addCloseAction(QStringLiteral("Nazad"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                return page;
            });
            QCoro::Task<QVariant> closing = zuvDialogResult(surface);
            // Keeps the opener suspended until its dialog has closed. The prompt waits for the
            // opener, and this is what lets the tests see that no answer comes while the e-invoice
            // window is open.
            co_await std::move(closing);
        }});
        session.storedFirmId = QStringLiteral("00001");
    }
    // The prompts' window as a program put together without the e-invoice module has it.
    void forgetEracWindow() { delete services; }

    // A complete "erac_ready" question. The service "D" makes the dialog speak of the test
    // environment; the other values tried, "P" and a missing one, make it speak of production.
    QVariantMap ready(const QString& service, QVariantMap extra = {}) const
    {
        QVariantMap q{{QStringLiteral("kind"), QStringLiteral("erac_ready")},
                      {QStringLiteral("type"), QStringLiteral("cmd_prompt")},
                      {QStringLiteral("document"), QStringLiteral("MP 0001-000123")},
                      {QStringLiteral("filename"), QStringLiteral("C:\\ZUV\\ERAC\\MP_0001_000123.xml")},
                      {QStringLiteral("recipient"), QStringLiteral("101883300")},
                      {QStringLiteral("service"), service}};
        q.insert(extra);
        return q;
    }
    // A guarded pointer, which turns null once forgetEracWindow has deleted the object.
    QPointer<ZuvServices> services;
    QStringList opened;
    QPointer<QWidget> openedOver;
    QString openedFor;
    AppSession session;
};

// Names the service and the member that is missing, which tells a maintainer what the program has
// to provide for the window.
const QString kMissingEracWindow =
    QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvEracPromptServices.openPrepared).");

// The answer for a confirmed sending; "confirmed" is part of it and the comparison covers the
// whole map.
std::optional<QVariant> sent() { return QVariant(QVariantMap{{QStringLiteral("action"), QStringLiteral("send")}, {QStringLiteral("confirmed"), true}}); }
// The answer of a deliberate "Zatvori". Esc on the ready dialog gives no value instead, and the
// tests keep the two apart.
std::optional<QVariant> closed() { return QVariant(QVariantMap{{QStringLiteral("action"), QStringLiteral("close")}}); }

TEST_F(EracPrompts, ReadyDialogShowsTheInvoiceAndSendsOnlyAfterTheConfirmation)
{
    auto task = showZuvCmdPrompt(window.get(), ready(QStringLiteral("D"), {{QStringLiteral("focus_xml"), QStringLiteral("/x/F-1.xml")}}), session);
    settle();
    ZuvConfirmDialog* dialog = confirm(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(actionTexts(dialog), (QStringList{QStringLiteral("Pripremljena dokumenta"), QStringLiteral("Zatvori"),
                                                QStringLiteral("Pošalji na SEF")}));
    const QStringList lines = labelTexts(dialog);
    for (const QString& line : {QStringLiteral("eRačun je pripremljen"), QStringLiteral("Dokument: MP 0001-000123"),
                                QStringLiteral("C:\\ZUV\\ERAC\\MP_0001_000123.xml"), QStringLiteral("PIB primaoca: 101883300"),
                                QStringLiteral("SEF — testno okruženje"), QStringLiteral("XML i prilozi su sačuvani. Račun još nije poslat.")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    saveScreenshot(dialog, QStringLiteral("cmd_prompt_erac_ready"));

    // The send button has the first focus; "Odustani" (Enter on its first focus) leaves the ready dialog open.
    press(Qt::Key_Return);
    ZuvConfirmDialog* question = confirm(window.get());
    ASSERT_TRUE(question);
    ASSERT_NE(question, dialog);
    EXPECT_TRUE(labelTexts(question).contains(QStringLiteral("Potvrda slanja")));
    EXPECT_TRUE(labelTexts(question).contains(QStringLiteral("Poslati račun MP 0001-000123 na testni SEF?")));
    EXPECT_EQ(actionTexts(question), (QStringList{QStringLiteral("Odustani"), QStringLiteral("Potvrdi slanje")}));
    saveScreenshot(question, QStringLiteral("cmd_prompt_erac_send_confirmation"));
    // The first focus is on "Odustani", so pressing Enter twice in a row on the ready dialog
    // cannot send an invoice.
    press(Qt::Key_Return);
    settle();
    // The same pointer as before, so the ready dialog stayed open under the question and was not
    // built again.
    EXPECT_EQ(confirm(window.get()), dialog);
    EXPECT_FALSE(task.isReady());

    // A click beside the confirmation also goes back to the ready dialog.
    press(Qt::Key_Return);
    ZuvDialogSurface* barrier = ZuvDialogSurface::topmost(window.get());
    // Makes sure the confirmation is up before the click; otherwise the click would fall beside
    // the ready dialog and test something else.
    ASSERT_NE(confirm(window.get()), dialog);
    // The surface covers the area around its dialog, so a point 3 from its corner lies beside the
    // dialog.
    QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    settle();
    EXPECT_EQ(confirm(window.get()), dialog);
    EXPECT_FALSE(task.isReady());

    // Send again, then Right to "Potvrdi slanje".
    press(Qt::Key_Return);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), sent());
    EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()));
    // Sending does not pass through the e-invoice window, although the question names an XML to
    // focus.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(EracPrompts, ReadyDialogClosesOrAnswersNothingAndNamesProductionOtherwise)
{
    for (const QVariant& service : {QVariant(QStringLiteral("P")), QVariant()}) {
        QVariantMap q = ready(QString());
        q.insert(QStringLiteral("service"), service);
        // An invalid value stands for a question without the key, so the key is taken out again
        // rather than left in with an empty value.
        if (!service.isValid())
            q.remove(QStringLiteral("service"));
        auto task = showZuvCmdPrompt(window.get(), q, session);
        settle();
        EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("SEF — produkcija")));
        press(Qt::Key_Return);
        EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("Poslati račun MP 0001-000123 na produkcioni SEF?")));
        // Esc closes only the confirmation. The ready dialog is on top again with the focus on its
        // send action, from which Left reaches "Zatvori".
        press(Qt::Key_Escape);
        settle();
        press(Qt::Key_Left);
        press(Qt::Key_Return);
        EXPECT_EQ(runTask(std::move(task)), closed()) << "\"Zatvori\"";
    }
    // A question with nothing but its kind still opens; the lines keep their captions with nothing
    // after them.
    auto task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("erac_ready")}}, session);
    settle();
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("Dokument: ")));
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(QStringLiteral("PIB primaoca: ")));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(EracPrompts, ReadyDialogOpensThePreparedDocumentsAndStaysOpen)
{
    auto task = showZuvCmdPrompt(window.get(), ready(QStringLiteral("D"), {{QStringLiteral("xml"), QStringLiteral("/srv/erac/F-9.xml")}}), session);
    settle();
    ZuvConfirmDialog* dialog = confirm(window.get());
    // "Pripremljena dokumenta" is the first of the three actions, so Home and Enter open the
    // prepared documents.
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(opened, QStringList{QStringLiteral("F-9.xml")}) << "without focus_xml the xml is focused";
    // The window opens over the top level and not over the ready dialog that asked for it.
    EXPECT_EQ(openedOver, window->window());
    EXPECT_EQ(openedFor, QStringLiteral("00001"));
    ASSERT_NE(confirm(window.get()), dialog);
    press(Qt::Key_Return); // "Nazad" closes the e-invoice window
    settle();
    EXPECT_EQ(confirm(window.get()), dialog);
    EXPECT_FALSE(task.isReady());
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);

    // Without the e-invoice window the press tells so and the ready dialog stays.
    forgetEracWindow();
    task = showZuvCmdPrompt(window.get(), ready(QStringLiteral("D")), session);
    settle();
    dialog = confirm(window.get());
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    settle();
    EXPECT_TRUE(labelTexts(confirm(window.get())).contains(kMissingEracWindow));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(confirm(window.get()), dialog);
    // After the message closes, the focus is back on the first action, so one step to the right is
    // "Zatvori".
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), closed());

    // A read-only firm has no prepared documents.
    session.firmReadOnly = true;
    task = showZuvCmdPrompt(window.get(), ready(QStringLiteral("D")), session);
    settle();
    // Without the e-invoice window the action was still offered a moment ago, so it is the
    // read-only firm and not the missing service that removes it here.
    EXPECT_EQ(actionTexts(confirm(window.get())), (QStringList{QStringLiteral("Zatvori"), QStringLiteral("Pošalji na SEF")}));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(EracPrompts, PreparedOpensTheWindowAndAnswersCloseWhenItCloses)
{
    auto task = showZuvCmdPrompt(window.get(), {{QStringLiteral("kind"), QStringLiteral("erac_prepared")},
                                                {QStringLiteral("focus_xml"), QStringLiteral("C:\\ERAC\\F-3.XML")}},
                                 session);
    settle();
    EXPECT_EQ(opened, QStringList{QStringLiteral("F-3.XML")});
    EXPECT_EQ(openedOver, window->window());
    // The opener has been called but has not returned, so the prompt must still be pending.
    EXPECT_FALSE(task.isReady()) << "the answer waits for the window";
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), closed());

    // The name does not end in ".xml", so the focus is dropped, yet the window opens all the same
    // and the prompt is not refused.
    const QVariantMap noFocus{{QStringLiteral("kind"), QStringLiteral("erac_prepared")}, {QStringLiteral("focus_xml"), QStringLiteral("F-3.pdf")}};
    task = showZuvCmdPrompt(window.get(), noFocus, session);
    settle();
    EXPECT_EQ(opened.last(), QString()) << "a name that is no XML focuses nothing";
    // However the e-invoice window is closed, by "Nazad" or by Esc, this prompt answers "close";
    // here Esc does not mean no answer.
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), closed());

    // A copy, so that the session used for the missing-service check further down stays that of a
    // writable firm and fails for that reason alone.
    AppSession readOnly = session;
    readOnly.firmReadOnly = true;
    EXPECT_EQ(failure(showZuvCmdPrompt(window.get(), noFocus, readOnly)), QStringLiteral("Pregled pripremljenih eRačuna nije dostupan"));
    forgetEracWindow();
    EXPECT_EQ(failure(showZuvCmdPrompt(window.get(), noFocus, session)), kMissingEracWindow);
    // Two windows from the two successful prompts; neither refused one got as far as opening
    // another.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()));
}

} // namespace
} // namespace zuv
