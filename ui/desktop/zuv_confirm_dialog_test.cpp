/*
 * Puts the confirm dialog up over a shown window, sends it keys and reads back the focus,
 * geometry, pixels and result. A dialog comes either from the static questions, whose task is
 * checked with isReady and then awaited, or from a builder run by showZuvDialog, whose surface
 * reports the result through finished and isFinished. The first focus is placed in a later turn of
 * the event loop, so a test lets events run before it reads the focus or presses a key that
 * depends on it. Loops that show several dialogs close each one before the next, because the
 * lookup goes by the window and not by a particular dialog. The provider of the selected colour is
 * static and outlives a dialog, so the tests that set it clear it again.
 */
#include "ui/desktop/zuv_confirm_dialog.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The window's button holds the focus before a dialog comes. It is the context the dialogs are
// shown from and the widget that must have the focus again after the answer.
class ConfirmDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modifiers are set through a static call and not on this test's window, so they are
        // put to none before any key is sent. A held Ctrl, Alt or Meta would make the dialog leave
        // its keys alone.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
        // The window is the button's parent and deletes it, so the raw pointer is good for as long
        // as the window stands.
        button = new QPushButton(QStringLiteral("Otvori"), window.get());
        button->show();
        button->setFocus();
        settle();
    }

    // Looked up anew at each call: null means no dialog stands, which the tests use to wait for a
    // closing. A pointer taken from here must not be used once its dialog has been closed.
    ZuvConfirmDialog* dialog() const { return dialogContent<ZuvConfirmDialog>(window.get()); }

    // Reads the focus of the whole application, not of the dialog. The result is empty when
    // nothing has the focus and also when something other than a button has it, such as a text
    // field, so an empty string alone does not tell which.
    QString focusedText() const
    {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    }

    // A dialog with the given actions; each closes with its own label as the result.
    ZuvDialogSurface* showActions(const QStringList& labels, bool keyboardActions = true,
                                  std::function<void(ZuvConfirmDialog*)> extra = {})
    {
        ZuvDialogOptions options;
        // With the barrier not dismissible, a stray press beside the dialog cannot finish it, so a
        // finished surface comes from an action, a key or the test itself.
        options.barrierDismissible = false;
        // The builder captures the labels and the extra step by reference, and callers read the
        // pointers they set in it as soon as this returns. Both hold because the builder runs
        // during the call and not in a later turn.
        ZuvDialogSurface* surface = showZuvDialog(
            button,
            [&](ZuvDialogSurface* parent) {
                auto* d = new ZuvConfirmDialog(parent);
                d->setText(QStringLiteral("Pitanje"));
                d->setKeyboardActions(keyboardActions);
                for (const QString& label : labels)
                    d->addCloseAction(label, label);
                // Runs after the labels have become actions and after the text is set. So it can
                // reach actions()[1] by index, an action it adds comes last, and a content it sets
                // takes the text's place.
                if (extra)
                    extra(d);
                return d;
            },
            options);
        // Without this turn of events the first focus would not yet stand on an action, and a
        // following focus check would read the dialog itself.
        settle();
        return surface;
    }

    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
};

// A dialog whose own arrow keys are off (it holds a text field) still shows which of its text
// and filled buttons has the keys.
TEST_F(ConfirmDialogTest, TheFocusedButtonStandsOutAlsoWithoutTheDialogsKeys)
{
    ZuvDialogSurface* surface = showActions({QStringLiteral("Odustani")}, false, [](ZuvConfirmDialog* d) {
        d->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
    });
    ZuvConfirmDialog* d = dialog();
    ASSERT_TRUE(d);
    // Covers both looks in one dialog: the text action from the labels and the filled one added
    // after it.
    for (QAbstractButton* b : d->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        // One of the buttons already has the first focus, so the focus is taken away before the
        // plain picture. Otherwise that button would be compared with itself in the same state.
        b->clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([b] { return !b->hasFocus(); }));
        const QImage plain = b->grab().toImage();
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([b] { return b->hasFocus(); }));
        // The images are compared pixel by pixel, so any visible mark is enough; which mark it is
        // does not matter here.
        EXPECT_TRUE(b->grab().toImage() != plain) << "the focused button looks as an unfocused one";
    }
    surface->finish(QVariant());
    settle();
}

TEST_F(ConfirmDialogTest, AskFocusesDaAndEnterAnswersYes)
{
    // The task runs up to its first wait during this call, so the dialog is being shown before
    // anyone awaits the answer. Keeping the task in a variable lets the test press keys in
    // between.
    auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("Obrisati red?"));
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(focusedText(), QStringLiteral("Da"));
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("zuvDialogText"))->text(), QStringLiteral("Obrisati red?"));
    saveScreenshot(window.get(), QStringLiteral("confirm_ask"));
    press(Qt::Key_Return);
    // Checked before the wait below, so a key that was not taken fails here at once instead of
    // leaving the test waiting for an answer that does not come.
    ASSERT_TRUE(answer.isReady());
    EXPECT_TRUE(ZUV_WAIT(answer));
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);
}

TEST_F(ConfirmDialogTest, AQuestionStandsOnTheDialogsOwnBackground)
{
    auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("Obrisati red?"));
    settle();
    ASSERT_NE(dialog(), nullptr);
    auto* text = dialog()->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
    ASSERT_NE(text, nullptr);
    // Beside the words, inside the text's own box, and in the dialog's margin.
    const QImage shot = dialog()->grab().toImage();
    // The picture is of the dialog, so the point in the label, three pixels in from its right edge
    // at half height, has to be mapped into the dialog's coordinates before the pixel is read.
    const QPoint behind = text->mapTo(dialog(), QPoint(text->width() - 3, text->height() / 2));
    const QPoint margin(10, dialog()->height() / 2);
    // Compared by name(), which gives #rrggbb without the alpha, so only the visible colour
    // counts.
    EXPECT_EQ(shot.pixelColor(behind).name(), shot.pixelColor(margin).name());
    press(Qt::Key_Escape);
    EXPECT_FALSE(ZUV_WAIT(answer));
}

TEST_F(ConfirmDialogTest, AskWithDefaultNoFocusesNeAndEnterAnswersNo)
{
    auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("Nastaviti?"), false);
    settle();
    EXPECT_EQ(focusedText(), QStringLiteral("Ne"));
    // This is the keypad's Enter; the other tests send Key_Return. Qt reports the two as different
    // keys, and both must press the focused action.
    press(Qt::Key_Enter);
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(ZUV_WAIT(answer));
}

TEST_F(ConfirmDialogTest, EnterBeforeTheFirstFocusIsPlacedPressesTheActionAboutToBeMarked)
{
    // Both defaults are tried because a fixed fallback, say to the first action, would answer one
    // of them correctly by chance.
    for (const bool defaultYes : {true, false}) {
        // There is deliberately no settle after this call: it would let the first focus be placed,
        // and the moment under test would be over.
        auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("Nastaviti?"), defaultYes);
        // Between the show and the turn that places the first focus the dialog holds the focus
        // itself; a quick Enter comes then.
        ZuvConfirmDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        // Forces the in-between state whatever the platform did with the focus at the show; the
        // next line makes sure that it took.
        shown->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), shown);
        press(Qt::Key_Return);
        ASSERT_TRUE(answer.isReady()) << "Enter was lost";
        EXPECT_EQ(ZUV_WAIT(answer), defaultYes);
        EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);
    }
}

TEST_F(ConfirmDialogTest, LettersPressDaAndNeWhicheverHasFocus)
{
    struct Case
    {
        bool defaultYes;
        Qt::Key key;
        bool expected;
    };
    // The first two cases set the letter against the focus: with "Da" focused N must give false,
    // and with "Ne" focused D must give true. The last two let them agree, so a letter that merely
    // moved or reversed the focus would be caught.
    const Case cases[] = {{true, Qt::Key_N, false}, {false, Qt::Key_D, true}, {true, Qt::Key_D, true},
                          {false, Qt::Key_N, false}};
    for (const Case& c : cases) {
        auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("?"), c.defaultYes);
        settle();
        press(c.key);
        ASSERT_TRUE(answer.isReady()) << int(c.key);
        EXPECT_EQ(ZUV_WAIT(answer), c.expected) << int(c.key) << c.defaultYes;
    }
}

TEST_F(ConfirmDialogTest, EscapeAnswersNoAlthoughTheBarrierIsNotDismissible)
{
    auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("?"));
    settle();
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
    // A press on the barrier beside the dialog does nothing.
    mouseTo(surface, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    settle();
    // Still open after the press, so the answer read below can come from Escape alone.
    EXPECT_FALSE(answer.isReady());
    press(Qt::Key_Escape);
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(ZUV_WAIT(answer));
}

TEST_F(ConfirmDialogTest, YearChangeFocusesNeAndShowsItsTexts)
{
    auto answer = showZuvYearChangeConfirmation(button, QStringLiteral("2025"));
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(focusedText(), QStringLiteral("Ne"));
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"))->text(),
              QStringLiteral("Promena poslovne godine"));
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("zuvDialogText"))->text(),
              QStringLiteral("Potvrdite promenu poslovne godine 2025 ?"));
    saveScreenshot(window.get(), QStringLiteral("confirm_year_change"));
    // With two actions that cycle, one step to the right from "Ne" reaches "Da" in whichever order
    // they stand.
    press(Qt::Key_Right);
    EXPECT_EQ(focusedText(), QStringLiteral("Da"));
    press(Qt::Key_Return);
    EXPECT_TRUE(ZUV_WAIT(answer));
}

TEST_F(ConfirmDialogTest, ArrowsWrapAndSkipDisabledActions)
{
    // With the middle action disabled the enabled ones are 0 and 2. Right goes from "Prvo" to
    // "Treće", Right again wraps round to "Prvo", and Left wraps back to "Treće"; the disabled one
    // takes no step of its own.
    showActions({QStringLiteral("Prvo"), QStringLiteral("Drugo"), QStringLiteral("Treće")}, true,
                [](ZuvConfirmDialog* d) { d->actions()[1]->setEnabled(false); });
    EXPECT_EQ(focusedText(), QStringLiteral("Prvo"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedText(), QStringLiteral("Treće"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedText(), QStringLiteral("Prvo"));
    press(Qt::Key_Left);
    EXPECT_EQ(focusedText(), QStringLiteral("Treće"));
    press(Qt::Key_Home);
    EXPECT_EQ(focusedText(), QStringLiteral("Prvo"));
    press(Qt::Key_End);
    EXPECT_EQ(focusedText(), QStringLiteral("Treće"));
    // Key-repeat of an arrow keeps cycling.
    press(Qt::Key_Right, Qt::NoModifier, true);
    EXPECT_EQ(focusedText(), QStringLiteral("Prvo"));
}

// Actions that do not fit the dialog's width go onto further lines at the right: every label
// whole, inside the dialog, the keys in the order the actions were added, Enter pressing the
// focused one; turned off, they stand in one row again.
TEST_F(ConfirmDialogTest, WrappedActionsKeepTheirWholeLabelsAndTheirKeys)
{
    const QStringList labels{QStringLiteral("Pronađi sledeće"), QStringLiteral("Zameni"), QStringLiteral("Zameni sve"),
                             QStringLiteral("Zatvori")};
    QPushButton* leading = nullptr;
    ZuvDialogSurface* surface = showActions(labels, true, [&](ZuvConfirmDialog* d) {
        // The width is fixed so that the row cannot grow to hold all five labels and has to break.
        // Wrapping is turned on when the four labels are already actions and before the leading
        // one is added, so both existing and new buttons must land in the wrapping row.
        d->setFixedWidth(330);
        d->setActionsWrap(true);
        leading = d->addLeadingAction(QStringLiteral("Podrazumevano"));
        // A leading action carries no result of its own, so the caller connects its press and
        // closes the dialog through closeWith.
        QObject::connect(leading, &QPushButton::clicked, d, [d] { d->closeWith(QStringLiteral("Podrazumevano")); });
    });
    ZuvConfirmDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->actionsWrap());
    EXPECT_EQ(shown->width(), 330);
    QSet<int> lines;
    for (QAbstractButton* b : shown->actions()) {
        ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
        // A button narrower than its size hint would cut its label, so the hint is the least width
        // accepted.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        const QRect box(b->mapTo(shown, QPoint(0, 0)), b->size());
        EXPECT_TRUE(shown->rect().contains(box)) << b->text().toStdString();
        // Buttons on one line share their top edge, so the number of different tops is the number
        // of lines. The check below asks for at least two and no exact number, since the break
        // depends on the font.
        lines.insert(box.top());
    }
    EXPECT_GE(lines.size(), 2);
    // Added last but first in the list, so Home must go to it and the arrows then follow the
    // labels in their order.
    EXPECT_EQ(shown->actions().first(), leading);
    saveScreenshot(shown, QStringLiteral("confirm_dialog_wrapped_actions"));
    QVariant result;
    // Connected after the dialog is shown and before the first key, so the result cannot be
    // missed. The lambda writes into a local, which outlives the press that finishes the surface.
    QObject::connect(surface, &ZuvDialogSurface::finished, [&](const QVariant& r) { result = r; });
    press(Qt::Key_Home);
    EXPECT_EQ(focusedText(), QStringLiteral("Podrazumevano"));
    for (const QString& label : labels) {
        press(Qt::Key_Right);
        EXPECT_EQ(focusedText(), label);
    }
    // The walk ended on "Zatvori", so one step back stands on "Zameni sve". Pressing an action
    // that is neither first nor last shows that Enter goes by the focus and not by a position.
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    EXPECT_EQ(result.toString(), QStringLiteral("Zameni sve"));

    // Off again: one row, the same buttons.
    showActions({QStringLiteral("Ne"), QStringLiteral("Da")}, true, [](ZuvConfirmDialog* d) {
        d->setActionsWrap(true);
        d->setActionsWrap(false);
    });
    ZuvConfirmDialog* again = dialog();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->actionsWrap());
    ASSERT_EQ(again->actions().size(), 2);
    // Back in the plain row the buttons are children of the dialog itself, so their x and y can be
    // compared directly without mapping.
    EXPECT_EQ(again->actions()[0]->parentWidget(), again);
    EXPECT_EQ(again->actions()[0]->y(), again->actions()[1]->y());
    EXPECT_LT(again->actions()[0]->x(), again->actions()[1]->x());
}

TEST_F(ConfirmDialogTest, DaWithOdustaniAnswersNWithOdustani)
{
    // "Odustani" stands in for "Ne" when it is paired with "Da", and the result is the label of
    // the action pressed, not a bool.
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Odustani")});
    QVariant result;
    QObject::connect(surface, &ZuvDialogSurface::finished, [&](const QVariant& r) { result = r; });
    press(Qt::Key_N);
    EXPECT_EQ(result.toString(), QStringLiteral("Odustani"));
}

TEST_F(ConfirmDialogTest, LettersDoNothingWithoutBothYesAndNo)
{
    struct Case
    {
        QStringList labels;
        Qt::Key key;
    };
    // A letter counts only when the dialog offers both answers. "Ne" beside "Izaberi" is not a yes
    // or no question, so N is ignored, and a lone "Da" is pressed neither by D nor by N.
    const Case cases[] = {{{QStringLiteral("Ne"), QStringLiteral("Izaberi")}, Qt::Key_N},
                          {{QStringLiteral("Da")}, Qt::Key_D},
                          {{QStringLiteral("Da")}, Qt::Key_N}};
    for (const Case& c : cases) {
        ZuvDialogSurface* surface = showActions(c.labels);
        press(c.key);
        EXPECT_FALSE(surface->isFinished()) << c.labels.join(',').toStdString();
        // The key closed nothing, so the dialog is finished by hand; otherwise it would still be
        // standing when the next case shows its own.
        surface->finish();
        settle();
    }
}

TEST_F(ConfirmDialogTest, ModifiedLettersAreNotTaken)
{
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Ne")});
    // Each of these keys would close this dialog if it were pressed without a modifier, so one
    // that slipped through would show as a finished surface.
    press(Qt::Key_D, Qt::ControlModifier);
    press(Qt::Key_N, Qt::AltModifier);
    press(Qt::Key_Escape, Qt::MetaModifier);
    EXPECT_FALSE(surface->isFinished());
}

TEST_F(ConfirmDialogTest, RepeatOfDDoesNotPress)
{
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Ne")});
    // The last argument marks the key as an auto-repeat, as sent by a D that is still held when
    // the dialog appears. A repeat must not give an answer, while a repeat of an arrow does move
    // the focus.
    press(Qt::Key_D, Qt::NoModifier, true);
    EXPECT_FALSE(surface->isFinished());
}

TEST_F(ConfirmDialogTest, TextFieldKeepsEveryKeyButEscapeWithOnEscape)
{
    int escapes = 0;
    QLineEdit* field = nullptr;
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Ne")}, true, [&](ZuvConfirmDialog* d) {
        field = new QLineEdit;
        // The content set here replaces the text put in by showActions.
        d->setContent(field);
        d->setOnEscape([&] { ++escapes; });
    });
    field->setFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the field keeps the focus it took";
    // D and N are chosen because outside a text field they would press the two actions. Here they
    // must arrive as typed letters.
    QTest::keyClicks(field, QStringLiteral("dn"));
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Return})
        press(key);
    EXPECT_EQ(field->text(), QStringLiteral("dn"));
    EXPECT_FALSE(surface->isFinished());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // onEscape runs in place of the closing, not before it: the count goes up by one and the
    // dialog stays open until the callback closes it.
    press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(surface->isFinished());
}

// A dialog with a field and an action that asks for the first focus names "Ne" to take the keys:
// the field and the autofocus give way, and Enter answers "Ne" at once.
TEST_F(ConfirmDialogTest, TheNamedActionTakesTheFirstKeysBeforeTheFieldAndTheAutofocus)
{
    QAbstractButton* no = nullptr;
    ZuvDialogSurface* surface = showActions({}, true, [&](ZuvConfirmDialog* d) {
        d->setContent(new QLineEdit);
        // Asks for the first focus with its last argument, and the content is a text field, so two
        // rivals stand against the widget named below.
        d->addCloseAction(QStringLiteral("Da"), QStringLiteral("Da"), ZuvConfirmDialog::ActionStyle::Filled, true);
        no = d->addCloseAction(QStringLiteral("Ne"), QStringLiteral("Ne"));
        // The button has to exist before it can be named, so this comes after the action is added.
        d->setInitialFocus(no);
    });
    QVariant result;
    QObject::connect(surface, &ZuvDialogSurface::finished, [&](const QVariant& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == no; })) << focusedText().toStdString();
    // Another turn of events after the focus has arrived, so that a later placing of the first
    // focus that moved it to the field or to "Da" would be seen.
    settle();
    EXPECT_EQ(focusedText(), QStringLiteral("Ne"));
    press(Qt::Key_Return);
    EXPECT_EQ(result, QVariant(QStringLiteral("Ne")));
}

TEST_F(ConfirmDialogTest, TextFieldMakesEscapeWithoutOnEscapeLeaveTheDialogOpen)
{
    QLineEdit* field = nullptr;
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Ne")}, true, [&](ZuvConfirmDialog* d) {
        field = new QLineEdit;
        d->setContent(field);
    });
    // The field must really have the focus here. What keeps the dialog open is the focused text
    // field together with the absence of an onEscape.
    field->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(surface->isFinished());
}

TEST_F(ConfirmDialogTest, AllActionsDisabledIgnoresEscapeUnlessOnEscape)
{
    // With no enabled action left, Escape by itself does not close the dialog, so the test has to
    // finish it before it shows the second one, where the callback still runs.
    ZuvDialogSurface* plain = showActions({QStringLiteral("Da")}, true,
                                          [](ZuvConfirmDialog* d) { d->actions()[0]->setEnabled(false); });
    press(Qt::Key_Escape);
    EXPECT_FALSE(plain->isFinished());
    plain->finish();
    settle();

    int escapes = 0;
    showActions({QStringLiteral("Da")}, true, [&](ZuvConfirmDialog* d) {
        d->actions()[0]->setEnabled(false);
        d->setOnEscape([&] { ++escapes; });
    });
    press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

TEST_F(ConfirmDialogTest, WithoutKeyboardActionsOnlyEscapeWithOnEscapeIsTaken)
{
    int escapes = 0;
    ZuvDialogSurface* surface = showActions({QStringLiteral("Da"), QStringLiteral("Ne")}, false,
                                            [&](ZuvConfirmDialog* d) { d->setOnEscape([&] { ++escapes; }); });
    // Both answers are present, so D would press "Da" if the dialog's keys were on.
    press(Qt::Key_D);
    EXPECT_FALSE(surface->isFinished());
    press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // Searched for as #aarrggbb, the form in which the marked style sheet carries the colour in
    // the next test.
    EXPECT_FALSE(dialog()->actions()[0]->styleSheet().contains(ZuvConfirmDialog::selectedButtonColor().name(QColor::HexArgb)))
        << "the focused action is not marked in the selected colour";
}

TEST_F(ConfirmDialogTest, FocusedActionIsMarkedInTheSelectedButtonColour)
{
    // The provider is set before the dialog is made, because the actions take the colour into
    // their style sheets.
    ZuvConfirmDialog::setSelectedButtonColorProvider([] { return QColor(0x20, 0x40, 0x60); });
    showActions({QStringLiteral("Da"), QStringLiteral("Ne")});
    const QString sheet = dialog()->actions()[0]->styleSheet();
    // Cleared as soon as the sheet has been copied and before the check, so a failing check leaves
    // no foreign colour to the tests that follow. The expected text colour is white because
    // #204060 is dark.
    ZuvConfirmDialog::setSelectedButtonColorProvider({});
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton:focus { background: #ff204060; border: 2px solid #ff204060; color: #ffffffff;")))
        << sheet.toStdString();
}

// A filled action's icon is white like its label; marked in a light selected colour, it turns dark
// with the label, and white again once the mark moves on.
TEST_F(ConfirmDialogTest, AFilledActionsIconIsDrawnInItsLabelsColour)
{
    ZuvConfirmDialog::setSelectedButtonColorProvider([] { return QColor(0xff, 0xd5, 0x4f); });
    QPushButton* send = nullptr;
    ZuvDialogSurface* surface = showActions({QStringLiteral("Zatvori")}, true, [&](ZuvConfirmDialog* d) {
        send = d->addAction(QStringLiteral("Pošalji na SEF"), ZuvConfirmDialog::ActionStyle::Filled);
        // The icon is given after the button has been styled, so its colour must follow the label
        // also for an icon that comes later.
        send->setIcon(zuvIcon(ZuvIcon::Send));
    });
    // Cleared while the dialog stands, and the mark is still expected in the provider's colour
    // below: the dialog keeps the colour it took when it was built and does not ask again at a
    // change of focus.
    ZuvConfirmDialog::setSelectedButtonColorProvider({});
    ASSERT_TRUE(send);
    QAbstractButton* close = dialog()->actions()[0];
    close->setFocus(Qt::TabFocusReason);
    // A lightness above 230 of 255 counts as white, which leaves room for softened edges. It is
    // polled because the icon is redrawn only after the focus change has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->hasFocus() && buttonIconInk(send).lightness() > 230; }))
        << buttonIconInk(send).name().toStdString();
    saveScreenshot(window.get(), QStringLiteral("confirm_filled_icon"));
    send->setFocus(Qt::TabFocusReason);
    // The expected ink is asked of the same function the label's colour comes from, so the test
    // follows the rule instead of repeating a colour.
    const QColor marked = ZuvConfirmDialog::readableForeground(QColor(0xff, 0xd5, 0x4f));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QColor ink = buttonIconInk(send);
        return send->hasFocus() && std::abs(ink.lightness() - marked.lightness()) < 20;
    })) << buttonIconInk(send).name().toStdString();
    saveScreenshot(window.get(), QStringLiteral("confirm_filled_icon_marked"));
    close->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !send->hasFocus() && buttonIconInk(send).lightness() > 230; }))
        << buttonIconInk(send).name().toStdString();
    surface->finish(QVariant());
    settle();
}

TEST_F(ConfirmDialogTest, InformClosesWithURedu)
{
    // The task carries no value, so being ready is all there is to check.
    auto done = ZuvConfirmDialog::inform(button, QStringLiteral("Traka nije sačuvana: x"), QStringLiteral("Greška"));
    settle();
    EXPECT_EQ(focusedText(), QStringLiteral("U redu"));
    press(Qt::Key_Return);
    EXPECT_TRUE(done.isReady());
}

// A summary of a few lines, one of them a long path, stands whole: no line wraps and nothing
// is left to scroll to.
TEST_F(ConfirmDialogTest, InformShowsAFewLinesWholeWithoutAScrollBar)
{
    const QString text = QStringLiteral("Tabela: 93\nRedova: 17436\nFajl: /tmp/zuv_admin_data_test-LBMToR/00123_2026_backup.zip");
    auto done = ZuvConfirmDialog::inform(button, text, QStringLiteral("Proces je završen"));
    // The dialog is looked for before the focus is read, and the wait ends once the message's own
    // button has the keys; the sizes below are then those of a shown dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && focusedText() == QStringLiteral("U redu"); }));
    ZuvConfirmDialog* shown = dialog();
    auto* label = shown->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
    auto* scroll = shown->findChild<QScrollArea*>();
    ASSERT_TRUE(label && scroll);
    settle();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << label->width() << "x" << label->height() << " in "
                                                           << scroll->viewport()->width() << "x" << scroll->viewport()->height();
    // The label is exactly as tall as its text needs at its present width: less would cut a line,
    // more would leave an empty strip.
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->heightForWidth(label->width()), scroll->viewport()->height());
    saveScreenshot(window.get(), QStringLiteral("confirm_inform_lines"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isReady(); }));
}

// A caller that names its button and width gets them: a long message wraps inside the width asked
// for, its whole text shown, and the named button closes the dialog.
TEST_F(ConfirmDialogTest, InformShowsTheCallersButtonAtTheCallersWidth)
{
    struct Case
    {
        const char* name;
        QString button;
        int width;
        QString shownButton;
    };
    // The "stock" case leaves out button and width, so its 640 and "U redu" must agree with the
    // defaults of inform. The third case keeps 720 but sends a short text, which tells a greatest
    // width apart from a fixed one.
    const Case cases[] = {
        {"named", QStringLiteral("Zatvori"), 720, QStringLiteral("Zatvori")},
        {"stock", QString(), 640, QStringLiteral("U redu")},
        {"short", QStringLiteral("Zatvori"), 720, QStringLiteral("Zatvori")},
    };
    // Six repeats make the text longer than one line at either width, so it has to wrap and the
    // dialog reaches its maximum.
    const QString longText = QStringLiteral("Zahtev nije uspeo: ") + QStringLiteral("SEF je odbio dokument zbog neispravnog PIB-a kupca. ").repeated(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in a QByteArray so that the characters are compared; two const char pointers
        // would be compared by address.
        const bool shortText = QByteArray(c.name) == "short";
        const QString text = shortText ? QStringLiteral("Prilog \"otpremnica.png\" nije PDF. Otvaranje ostalih vrsta fajlova dodaćemo naknadno.") : longText;
        auto done = c.button.isEmpty() ? ZuvConfirmDialog::inform(button, text, QStringLiteral("Zahtev nije uspeo"))
                                       : ZuvConfirmDialog::inform(button, text, QStringLiteral("Zahtev nije uspeo"), c.button, c.width);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && focusedText() == c.shownButton; })) << focusedText().toStdString();
        ZuvConfirmDialog* shown = dialog();
        auto* label = shown->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
        ASSERT_NE(label, nullptr);
        if (shortText) {
            // A message shorter than the width stands whole on one line in a dialog no wider.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown->width() > 0 && shown->width() < c.width; })) << shown->width();
            // The unwrapped length of the whole text fits inside the label, so it stands on one
            // line.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown->width() == c.width; })) << shown->width();
        }
        EXPECT_EQ(label->text(), text);
        EXPECT_LE(label->width(), c.width);
        // All of it shows: nothing to scroll to.
        auto* scroll = shown->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << label->size().width() << "x" << label->size().height() << " in "
                                                               << scroll->viewport()->width() << "x" << scroll->viewport()->height();
        ASSERT_EQ(shown->actions().size(), 1);
        EXPECT_TRUE(shown->actions()[0]->isVisible());
        saveScreenshot(window.get(), QStringLiteral("confirm_inform_") + QString::fromLatin1(c.name));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isReady(); }));
    }
}

// Where each alignment puts the actions, read from the buttons as shown: justified, the first
// stands at the row's start and the last at its end, also in a wrapping row and when the
// alignment comes before the actions.
TEST_F(ConfirmDialogTest, ActionsStandWhereTheAlignmentPutsThem)
{
    enum Where { Start, Centre, End, Ends };
    struct Case
    {
        const char* name;
        Qt::Alignment alignment;
        bool alignFirst;
        bool wrap;
        QStringList labels;
        Where where;
    };
    // An empty alignment means that setActionsAlignment is not called at all, so the first case
    // shows the dialog's own default. The justified cases differ in whether the alignment comes
    // before or after the actions, in wrapping and in a hidden button.
    const Case cases[] = {
        {"default right", {}, false, false, {"Odustani", "Potvrdi"}, End},
        {"left", Qt::AlignLeft, false, false, {"Odustani", "Potvrdi"}, Start},
        {"centred", Qt::AlignHCenter, true, false, {"Odustani", "Potvrdi"}, Centre},
        {"justified after the actions", Qt::AlignJustify, false, false, {"Odustani", "Potvrdi"}, Ends},
        {"justified before the actions", Qt::AlignJustify, true, false, {"Obriši", "Odustani", "Sačuvaj"}, Ends},
        {"justified wrapping row", Qt::AlignJustify, false, true, {"Odustani", "Potvrdi"}, Ends},
        {"justified with a hidden action", Qt::AlignJustify, false, false, {"Zatvori", "Sačuvaj", "Info", "Postavke"}, Ends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuvDialogSurface* surface = showZuvDialog(button, [&](ZuvDialogSurface* parent) {
            auto* d = new ZuvConfirmDialog(parent);
            d->setText(QStringLiteral("Pitanje"));
            // Gives the row more room than the buttons need; without spare room the alignments
            // would all look the same.
            d->setMinimumWidth(460);
            d->setKeyboardActions(true);
            if (c.wrap)
                d->setActionsWrap(true);
            if (c.alignFirst && c.alignment)
                d->setActionsAlignment(c.alignment);
            // Only the action labelled "Info" is hidden. It stays in the list of actions but must
            // take neither a place nor a share of the room.
            for (const QString& label : c.labels)
                d->addCloseAction(label, label)->setVisible(label != u"Info");
            if (!c.alignFirst && c.alignment)
                d->setActionsAlignment(c.alignment);
            return d;
        });
        ZuvConfirmDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        QAbstractButton* first = d->actions().first();
        QAbstractButton* last = d->actions().last();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->width() >= 460 && last->isVisible() && last->width() > 0; }));
        settle();
        // The row lies between the 24 pixel side margins of the dialog, and the buttons are mapped
        // into the same coordinates before they are compared with it.
        const QRect row = d->contentsRect().marginsRemoved(QMargins(24, 0, 24, 0));
        const QRect a(first->mapTo(d, QPoint(0, 0)), first->size());
        const QRect b(last->mapTo(d, QPoint(0, 0)), last->size());
        EXPECT_LT(a.right(), b.left()) << "the order stays the order added";
        switch (c.where) {
        case Start:
            EXPECT_EQ(a.left(), row.left());
            // The 100 pixels ask for clearly free room on the other side, so buttons that merely
            // fill the row cannot pass as left aligned.
            EXPECT_LT(b.right(), row.right() - 100);
            break;
        case Centre:
            // Two pixels of tolerance, since an odd amount of free room cannot be split evenly.
            EXPECT_NEAR(a.left() - row.left(), row.right() - b.right(), 2);
            break;
        case End:
            EXPECT_GT(a.left(), row.left() + 100);
            EXPECT_EQ(b.right(), row.right());
            break;
        case Ends:
            EXPECT_EQ(a.left(), row.left());
            EXPECT_EQ(b.right(), row.right());
            // Only three or more labels have a middle one. In the case with the hidden action the
            // list is "Zatvori", "Sačuvaj", "Info", "Postavke": index 1 is "Sačuvaj", and its
            // neighbours on the screen are the first and the last, so the two gaps must still be
            // equal.
            if (c.labels.size() >= 3) {
                QAbstractButton* middle = d->actions()[1];
                const QRect m(middle->mapTo(d, QPoint(0, 0)), middle->size());
                EXPECT_NEAR(m.left() - a.right(), b.left() - m.right(), 2) << "the room shared between them";
            }
            break;
        }
        saveScreenshot(window.get(), QStringLiteral("confirm_actions_") + QString::fromLatin1(c.name).replace(u' ', u'_'));
        surface->finish(QVariant());
        // The next round looks its dialog up by the window, so this one has to be gone first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }));
    }
}

TEST_F(ConfirmDialogTest, FocusReturnsToTheOpenerAfterTheAnswer)
{
    auto answer = ZuvConfirmDialog::ask(button, QStringLiteral("?"));
    // Lets the focus move into the dialog, so that finding it on the opener afterwards means it
    // was given back and had not simply stayed there.
    settle();
    press(Qt::Key_D);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// Content of a fixed width whose layout alone would want less (one short button in a 650 wide
// form) scrolls within the dialog at its whole width: nothing of it is cut off at the right.
TEST_F(ConfirmDialogTest, ScrollableContentOfAFixedWidthIsShownWhole)
{
    QWidget* content = nullptr;
    QPushButton* wide = nullptr;
    showActions({QStringLiteral("Odustani"), QStringLiteral("U redu")}, true, [&](ZuvConfirmDialog* d) {
        content = new QWidget;
        content->setFixedWidth(650);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        wide = new QPushButton(QStringLiteral("Novi datum: 31.12.2026"), content);
        column->addWidget(wide);
        d->setContent(content);
        d->setScrollable(true);
    });
    settle();
    ASSERT_NE(content, nullptr);
    // A QScrollArea puts its widget into a viewport, so the area itself is the content's
    // grandparent.
    auto* scroll = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->viewport()->width(), 650);
    const QRect shown(wide->mapTo(dialog(), QPoint(0, 0)), wide->size());
    // The button fills the column, so its right edge is the content's right edge. Mapped into the
    // dialog it must lie inside, which would fail if the box cut the content.
    EXPECT_TRUE(dialog()->rect().contains(shown)) << shown.right() << " of " << dialog()->width();
}

// A content set after the text takes the text's place: the dialog is as tall as its title, the
// content and its actions, with no room left where the text stood, scrolling or not.
TEST_F(ConfirmDialogTest, ContentSetAfterTheTextTakesItsPlaceWithoutAGap)
{
    enum class Scroll { None, Before, After };
    // Scrolling may be turned on before the text, after the content or not at all. Each order
    // moves the content into its place by another way, and all must leave the same column.
    for (const Scroll scroll : {Scroll::None, Scroll::Before, Scroll::After}) {
        SCOPED_TRACE(int(scroll));
        QWidget* content = nullptr;
        ZuvDialogSurface* surface = showZuvDialog(button, [&](ZuvDialogSurface* parent) {
            auto* d = new ZuvConfirmDialog(parent);
            d->setTitle(QStringLiteral("Izveštaj"));
            if (scroll == Scroll::Before)
                d->setScrollable(true);
            // Six lines are far taller than the 40 pixel content, so room left over from the text
            // would show clearly in the distances below.
            d->setText(QStringLiteral("Prvi red\nDrugi red\nTreći red\nČetvrti red\nPeti red\nŠesti red"));
            auto* shown = new QLabel(QStringLiteral("Sadržaj umesto teksta"));
            shown->setStyleSheet(QStringLiteral("background: #e3edf8;"));
            content = shown;
            content->setFixedSize(320, 40);
            d->setContent(content);
            if (scroll == Scroll::After)
                d->setScrollable(true);
            d->addCloseAction(QStringLiteral("Zatvori"), true);
            return d;
        });
        settle();
        ZuvConfirmDialog* d = dialog();
        ASSERT_TRUE(d);
        ASSERT_TRUE(content);
        EXPECT_EQ(d->content(), content);
        EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("zuvDialogText"))) << "the text's label is gone";
        const auto* title = d->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"));
        ASSERT_TRUE(title);
        // What holds the content in the dialog's column: the content itself or its scroll area.
        const QWidget* holder = scroll == Scroll::None ? content : content->parentWidget()->parentWidget();
        // The holder is a direct child of the dialog, like the title, so their geometries share
        // one coordinate system and can be subtracted.
        ASSERT_EQ(holder->parentWidget(), d);
        const int spacing = d->layout()->spacing();
        // QRect's bottom() is top + height - 1, hence the extra 1. A title at top 20 and 30 high
        // has its bottom at 49; a holder at top 62 gives 62 - 49 - 1 = 12 pixels between them.
        EXPECT_EQ(holder->geometry().top() - title->geometry().bottom() - 1, spacing);
        EXPECT_EQ(holder->height(), 40);
        const QAbstractButton* close = d->actions().value(0);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->geometry().top() - holder->geometry().bottom() - 1, spacing);
        if (scroll == Scroll::None)
            test::saveScreenshot(d, QStringLiteral("zuv_confirm_dialog_content_after_text"));
        surface->finish();
        settle();
    }
}

// The capped content: as tall as it asks up to the share of the screen, then scrolling; a dialog of
// a set size keeps it, with the bar standing when asked even while all of it fits.
TEST_F(ConfirmDialogTest, CappedContentFollowsItsContentUpToTheScreensShareThenScrolls)
{
    const int screenHeight = window->screen()->size().height();
    struct Case
    {
        int contentHeight;
        ZuvDialogSizeRule rule;
        QSizeF wanted;
        bool barAlwaysShown;
        int shownHeight;
        bool barShown;
    };
    // Traced in order: 120 is below the share and is kept; twice the screen is cut to 0.78 of it,
    // on a screen 1000 high to 780; with a share of 0.6 and a maximum of 100 the smaller, 100,
    // wins; a wanted 400 by 300 stays 300 high although the content needs 120.
    const Case cases[] = {
        {120, {.heightShare = 0.78}, {}, false, 120, false},
        {2 * screenHeight, {.heightShare = 0.78}, {}, false, int(screenHeight * 0.78), true},
        {2 * screenHeight, {.heightShare = 0.6, .maxHeight = 100}, {}, false, 100, true},
        {120, {}, {400, 300}, true, 300, true},
    };
    for (const Case& c : cases) {
        QScrollArea* area = nullptr;
        ZuvDialogSurface* surface = showZuvDialog(button, [&](ZuvDialogSurface* parent) {
            auto* d = new ZuvConfirmDialog(parent);
            auto* content = new QWidget;
            content->setMinimumSize(300, c.contentHeight);
            area = zuvCappedScrollingContent(content, c.rule, c.wanted, c.barAlwaysShown);
            d->setContent(area);
            d->addCloseAction(QStringLiteral("Zatvori"), true);
            return d;
        });
        settle();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->height(), c.shownHeight) << c.contentHeight;
        ASSERT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->isVisible() == c.barShown; }, 30000)) << c.contentHeight;
        // A default QSizeF is invalid, so the width is compared only in the case that asked for a
        // size.
        if (c.wanted.isValid())
            EXPECT_EQ(area->width(), int(c.wanted.width()));
        surface->finish();
        settle();
    }
}

// A content whose width goes by the window follows the window when it is resized: narrowed in a
// narrow window, at its most where there is room.
TEST_F(ConfirmDialogTest, CappedContentFollowsTheWindowsWidth)
{
    // The width is the window's less 200, at most 600: a window of 500 gives 300, one of 1200
    // would give 1000 and is held at 600, and one of 600 gives 400. Growing and then shrinking
    // shows that the content follows both ways.
    window->resize(500, 600);
    settle();
    QScrollArea* area = nullptr;
    ZuvDialogSurface* surface = showZuvDialog(button, [&](ZuvDialogSurface* parent) {
        auto* d = new ZuvConfirmDialog(parent);
        auto* content = new QWidget;
        content->setMinimumSize(100, 120);
        area = zuvCappedScrollingContent(content, {.widthMargin = 200, .maxWidth = 600});
        d->setContent(area);
        d->addCloseAction(QStringLiteral("Zatvori"), true);
        return d;
    });
    settle();
    ASSERT_NE(area, nullptr);
    // The width is polled because the content is laid out anew only after the window's resize has
    // been handled; the 30 seconds are an upper limit, and the wait ends as soon as the width is
    // right.
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->width() == 300; }, 30000)) << area->width();
    window->resize(1200, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->width() == 600; }, 30000)) << area->width();
    window->resize(600, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->width() == 400; }, 30000)) << area->width();
    surface->finish();
    settle();
}

// Mid greys and saturated mid colours are dark by the shared brightness rule: the marked choice's
// text on them is white, as on every other screen.
TEST(ConfirmDialogColours, ReadableForegroundFollowsTheSharedBrightnessRule)
{
    // Pairs of background and expected text, as ARGB. Middle grey 808080 and the green 4CAF50
    // still count as dark and get white, while the pale blue BBDEFB and white get the dark 20242C,
    // which is not pure black.
    const std::pair<QRgb, QRgb> cases[] = {{0xFF808080, 0xFFFFFFFF}, {0xFF1976D2, 0xFFFFFFFF}, {0xFF4CAF50, 0xFFFFFFFF},
                                           {0xFFBBDEFB, 0xFF20242C}, {0xFF000000, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFF20242C}};
    for (const auto& [background, text] : cases)
        EXPECT_EQ(ZuvConfirmDialog::readableForeground(QColor::fromRgba(background)).rgba(), text) << std::hex << background;
}

} // namespace
} // namespace zuv
