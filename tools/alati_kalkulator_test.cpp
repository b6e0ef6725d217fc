// The calculator and the calendar as a user meets them: opened over a focused field, keys typed,
// the result written back into an amount or a date field, never into a read-only or password field,
// and nothing written when the field went away meanwhile.

#include "tools/alati_kalendar.h"
#include "tools/alati_kalkulator.h"

#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QScrollArea>
#include <QScrollBar>
#include <memory>



using namespace zuv;

namespace {

// Awaits a popup's task and raises the flag once it has ended, so that a test can poll for the end
// from its event loop. The flag is shared because this coroutine may outlast the test body that
// made it. Should the task end in an exception, the flag stays false and the test's wait runs out.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Each test gets a fresh window with one field of every kind the tools must tell apart. A test
// focuses a field and captures it as the target, starts a tool's task through `track`, finds the
// popup with `waitFor`, drives it by keys and clicks, and then waits for the flag before it reads
// the field, since the result is written while the task runs.
class AlatiToolsPopup : public ::testing::Test
{
protected:
    // The calculator without a target, open over the window and holding the keys; `m_plain` runs it.
    AlatiKalkulator* openPlainCalculator()
    {
        m_plainDone = std::make_shared<bool>(false);
        // No target is handed over, so nothing the test types can reach a field. The task is kept
        // in the fixture because the popup goes on running after this method returns.
        m_plain.emplace(track(showAlatiKalkulator(m_window.get(), std::nullopt), m_plainDone));
        AlatiKalkulator* calculator = waitFor<AlatiKalkulator>();
        // Null is returned both when no popup appeared and when it never took the focus, so each
        // caller asserts on the result before using it.
        if (!calculator || !QTest::qWaitFor([&] { return calculator->hasFocus(); }, 5000))
            return nullptr;
        return calculator;
    }
    // Declared before `m_window`, therefore destroyed after it: members go in reverse order, the
    // window with its popups first and the task's handle later.
    std::optional<QCoro::Task<>> m_plain;
    std::shared_ptr<bool> m_plainDone;

    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled(); // Enter presses the focused button, as in the program
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        m_amount = new QLineEdit(QStringLiteral("100"), m_window.get());
        m_amount->setObjectName(QStringLiteral("iznos"));
        m_readOnly = new QLineEdit(QStringLiteral("7"), m_window.get());
        m_readOnly->setReadOnly(true);
        m_password = new QLineEdit(m_window.get());
        m_password->setEchoMode(QLineEdit::Password);
        // The one field that is a date by declaration and starts empty; `m_plainDate` below can be
        // known as a date by its text alone.
        m_date = new ZuvEditInput(m_window.get());
        m_date->setDateField(true);
        // The blanks around the date, the missing zeros and the two-digit year are deliberate: the
        // calendar tests expect this text to be read as 5 March 2025.
        m_plainDate = new QLineEdit(QStringLiteral(" 5.3.25 "), m_window.get());
        m_button = new QPushButton(QStringLiteral("Sačuvaj"), m_window.get());
        // The list's type is spelled out because the pointers are of three different classes, from
        // which a bare braced list could not deduce one element type.
        for (QWidget* w : std::initializer_list<QWidget*>{m_amount, m_readOnly, m_password, m_date, m_plainDate, m_button})
            column->addWidget(w);
        m_window->resize(700, 700);
        m_window->show();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // `capture()` takes no argument and so has to find the field by itself, which is why the
    // widget must really hold the focus first. The window is activated beforehand, because the
    // application has a focus widget only within its active window. A focus that never arrives is
    // reported, yet the capture still runs, and its result is then about some other widget or
    // none.
    std::optional<AlatiEditTarget> focusAndCapture(QWidget* w)
    {
        m_window->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w; }, 5000));
        return AlatiEditTarget::capture();
    }

    // Polls the window's children for a popup of the given class, since the popup is shown by a
    // coroutine and need not be there when the call that started it returns. Only a visible one
    // ends the wait. After five seconds the failure is recorded and the last lookup is returned,
    // which may be null, so callers still assert.
    template<typename T>
    T* waitFor()
    {
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = m_window->findChild<T*>()) != nullptr && found->isVisible(); }, 5000));
        return found;
    }

    // Owns every field below: they are its children, the plain pointers go stale with it, and none
    // of them is deleted on its own.
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_readOnly = nullptr;
    QLineEdit* m_password = nullptr;
    ZuvEditInput* m_date = nullptr;
    QLineEdit* m_plainDate = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace

// Checks which focused widgets yield a target at all, and then which tool suits the target. The
// two questions are separate: an empty date field is a valid target that still refuses the
// calculator.
TEST_F(AlatiToolsPopup, TargetsAreOnlyEditableTextFields)
{
    EXPECT_FALSE(focusAndCapture(m_readOnly).has_value());
    EXPECT_FALSE(focusAndCapture(m_password).has_value());
    EXPECT_FALSE(focusAndCapture(m_button).has_value());
    const auto amount = focusAndCapture(m_amount);
    ASSERT_TRUE(amount.has_value());
    EXPECT_TRUE(amount->acceptsCalculator());
    EXPECT_FALSE(amount->isDate());
    const auto date = focusAndCapture(m_date);
    ASSERT_TRUE(date.has_value());
    EXPECT_FALSE(date->acceptsCalculator());
    EXPECT_TRUE(date->isDate()); // empty, but a date column
    const auto plain = focusAndCapture(m_plainDate);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->isDate());
    // The target was captured while the field held " 5.3.25 ", and is asked again after each
    // change, so `isDate` has to read the field's present text. The three texts fail by a
    // one-digit year, a five-digit year and words after a complete date.
    for (const char* text : {"1.2.2", "1.2.20251", "1.2.2025 ujutru"}) {
        m_plainDate->setText(QString::fromLatin1(text));
        EXPECT_FALSE(plain->isDate()) << text;
    }
}

// Follows one sum through the whole popup: 10,5*2 gives 21, less 8 gives 13. Until Ctrl+Enter the
// display shows just the operand being typed, which is why 8 is expected there and 13 only in the
// field.
TEST_F(AlatiToolsPopup, TheCalculatorWritesItsResultWithCtrlEnter)
{
    // Captured before the calculator opens, since the popup then takes the focus away from the
    // field.
    const auto target = focusAndCapture(m_amount);
    m_amount->setSelection(1, 2); // "00" selected: the whole value is replaced all the same
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> running = track(showAlatiKalkulator(m_window.get(), target), done);
    AlatiKalkulator* calculator = waitFor<AlatiKalkulator>();
    ASSERT_TRUE(calculator);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calculator->hasFocus(); }, 5000));
    EXPECT_TRUE(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOk")));
    EXPECT_EQ(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOdustani"))->text(), QStringLiteral("Odustani"));
    QTest::keyClicks(calculator, QStringLiteral("10,5*2-8"));
    // The pending 21 is out of sight now; the 8 is the second operand of the subtraction.
    EXPECT_EQ(calculator->displayText(), QStringLiteral("8"));
    // The caption: the calculator icon, then the title.
    auto* glyph = calculator->findChild<QLabel*>(QStringLiteral("alatiAlatIkona"));
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(glyph->isVisible());
    EXPECT_FALSE(glyph->pixmap().isNull());
    // "=" is the filled key, another one is not.
    const auto fillOf = [](QWidget* w) { return w->grab().toImage().pixelColor(QPoint(int(8 * w->devicePixelRatioF()), int(w->height() / 2 * w->devicePixelRatioF()))); };
    // The colour is sampled 8 px from the left edge at half height, where the key's label does not
    // reach. `grab()` gives an image in device pixels, hence the ratio: on a screen with ratio 2
    // the sample is taken at x = 16.
    EXPECT_EQ(fillOf(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalk_="))), QColor(0x1f, 0x5f, 0xa8));
    EXPECT_NE(fillOf(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalk_7"))), QColor(0x1f, 0x5f, 0xa8));
    // The key that takes the last digit back shows the set's mark, painted, and no character.
    auto* back = calculator->findChild<QPushButton*>(QStringLiteral("alatiKalk_⌫"));
    // The key is looked up by an object name that still carries the character, although its
    // visible text is empty.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->text().isEmpty());
    EXPECT_TRUE(test::showsIcon(back, ZuvIcon::Backspace));
    EXPECT_TRUE(test::paintsItsIcon(back));
    // The extra digit makes 85, and the key must take off the 5 alone, leaving the operand at 8
    // for the steps that follow.
    QTest::keyClicks(calculator, QStringLiteral("5"));
    back->click();
    EXPECT_EQ(calculator->displayText(), QStringLiteral("8"));
    // Deleting the 8 and typing it again returns to the same display; had Backspace done nothing,
    // it would read 88.
    QTest::keyClick(calculator, Qt::Key_Backspace);
    QTest::keyClicks(calculator, QStringLiteral("8"));
    EXPECT_EQ(calculator->displayText(), QStringLiteral("8"));
    test::saveScreenshot(calculator, QStringLiteral("tools_kalkulator"));
    QTest::keyClick(calculator, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    // The old "100" is gone entirely. Had only the selected "00" been replaced, the field would
    // read "113".
    EXPECT_EQ(m_amount->text(), QStringLiteral("13"));
    // Position 2 is just behind the last digit of "13", so the user can type on.
    EXPECT_EQ(m_amount->cursorPosition(), 2);
    EXPECT_FALSE(m_amount->hasSelectedText());
}

// Opens the calculator twice over the same target: first an error and a cancel, which must leave
// "100" alone, then a close with Shift held, which must write. The target stays usable after a run
// that wrote nothing.
TEST_F(AlatiToolsPopup, APlainCloseWritesNothingAndShiftClickWrites)
{
    const auto target = focusAndCapture(m_amount);
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> first = track(showAlatiKalkulator(m_window.get(), target), done);
    AlatiKalkulator* calculator = waitFor<AlatiKalkulator>();
    ASSERT_TRUE(calculator);
    QTest::keyClicks(calculator, QStringLiteral("5/0"));
    // This is the keypad's Enter, a different key code from the Return used in the other tests.
    QTest::keyClick(calculator, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(calculator->displayText(), QStringLiteral("Greška")); // stays open, nothing written
    EXPECT_FALSE(*done);
    // Gives the display a value that could be written, so that the cancel below is shown to
    // discard a good number and not merely an error.
    QTest::keyClicks(calculator, QStringLiteral("7"));
    QTest::mouseClick(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOdustani")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    EXPECT_EQ(m_amount->text(), QStringLiteral("100"));

    *done = false;
    QCoro::Task<> second = track(showAlatiKalkulator(m_window.get(), target), done);
    // `waitFor` would not do here: the first calculator may still be a child of the window. That
    // one was left showing 7, so a display of 0 tells the new one apart.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        calculator = m_window->findChild<AlatiKalkulator*>();
        return calculator && calculator->isVisible() && calculator->displayText() == QStringLiteral("0");
    }, 5000));
    QTest::keyClicks(calculator, QStringLiteral("12,"));
    QTest::mouseClick(calculator->findChild<QToolButton*>(QStringLiteral("alatiKalkulatorZatvori")), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    // The text arrives as it stood on the display, with the unfinished comma still at its end.
    EXPECT_EQ(m_amount->text(), QStringLiteral("12,"));
}

// The popup's title bar shows the move cursor, and dragging it moves the whole popup by as much.
TEST_F(AlatiToolsPopup, DraggingTheTitleBarMovesTheCalculator)
{
    // No target is needed, as this test is about the popup's place and not its result.
    AlatiKalkulator* calculator = openPlainCalculator();
    ASSERT_TRUE(calculator);
    auto* bar = calculator->findChild<QWidget*>(QStringLiteral("alatiAlatNaslov"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeAllCursor);
    // Positions are taken relative to the window, so they do not depend on where the desktop put
    // it.
    const QPoint before = calculator->mapTo(calculator->window(), QPoint());
    const QPoint start(20, bar->height() / 2);
    // The pointer's place on the screen, which the popup's moving does not change.
    const QPoint grip = bar->mapToGlobal(start);
    // Each offset counts from the fixed grip, not from the event before. The local position is
    // worked out anew at every call, because the bar has moved under the pointer in the meantime;
    // a stored one would be wrong after the first move. A move names no button of its own but
    // lists the left one as held, and a release lists none.
    const auto send = [bar, grip](QEvent::Type type, QPoint moved, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF global(grip + moved);
        QMouseEvent event(type, bar->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    const auto at = [calculator] { return calculator->mapTo(calculator->window(), QPoint()); };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    // The offsets are not added up: after (20, 10) and (30, 25) the popup stands 30 right and 25
    // down, not 50 and 35.
    send(QEvent::MouseMove, QPoint(30, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(30, 25), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return at() == before + QPoint(30, 25); }, 5000)) << at().x() << "," << at().y();
    // A second drag goes on from there.
    send(QEvent::MouseButtonPress, QPoint(30, 25), Qt::LeftButton, Qt::LeftButton);
    // The press was at (30, 25), so this is a step of 10 px to the left, and the total falls from
    // (30, 25) to (20, 25). A popup that measured from the first press would end elsewhere.
    send(QEvent::MouseMove, QPoint(20, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(20, 25), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return at() == before + QPoint(20, 25); }, 5000)) << at().x() << "," << at().y();
    // Ends the task that `openPlainCalculator` left running, so it is over before the fixture is
    // taken down.
    QTest::keyClick(calculator, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *m_plainDone; }, 5000));
}

// A number wider than the display stays on one line: its start in sight, its end fading out.
TEST_F(AlatiToolsPopup, ANumberTooWideForTheDisplayFadesOutAtItsEnd)
{
    AlatiKalkulator* calculator = openPlainCalculator();
    ASSERT_TRUE(calculator);
    auto* display = calculator->findChild<QLabel*>(QStringLiteral("alatiKalkulatorDisplay"));
    ASSERT_TRUE(display);
    // Measured while the display still shows a short number, as the height that the long one must
    // not change.
    const int oneLine = display->height();
    QTest::keyClicks(calculator, QStringLiteral("999999999"));
    // Squaring twice gives the fourth power: 999999999 becomes 18 digits and then 36, far more
    // than the display can hold.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalk_x²")), Qt::LeftButton);
    const QString shown = calculator->displayText();
    // A guard for the rest of the test: were the number shortened, for example to an exponent, it
    // might fit and the fade could not be observed.
    ASSERT_GT(shown.size(), 30) << shown.toStdString();
    // Lets the layout react to the long text first, since a display or popup that grows would do
    // so only when its events are handled.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(display->height(), oneLine);
    // The popup's fixed width; a display that asked for room for 36 digits would have pushed it
    // wider.
    EXPECT_EQ(calculator->width(), 300);
    const QImage face = display->grab().toImage();
    const QRect text = display->contentsRect();
    // One pixel inside the corner lies clear of the digits, so it gives the bare background that
    // ink is measured against.
    const QColor ground = face.pixelColor(text.left() + 1, text.top() + 1);
    // The strongest ink of a band of columns, as its distance from the display's ground.
    const auto inkOf = [&](int from, int to) {
        // Lightness runs from 0 to 255, and the absolute difference makes the measure work for
        // dark ink on light ground and the reverse. The column range excludes `to`.
        int strongest = 0;
        for (int x = from; x < to; ++x)
            for (int y = text.top(); y <= text.bottom(); ++y)
                strongest = std::max(strongest, std::abs(face.pixelColor(x, y).lightness() - ground.lightness()));
        return strongest;
    };
    // Three bands are compared: the first 40 columns, 40 around the centre and the last 8. The
    // number is wide enough to cross all of them.
    const int start = inkOf(text.left(), text.left() + 40);
    const int middle = inkOf(text.center().x() - 20, text.center().x() + 20);
    const int end = inkOf(text.right() - 7, text.right() + 1);
    EXPECT_GT(start, 100) << "the number's start is in sight";
    EXPECT_GT(middle, 100);
    // The digits run on to the display's edge and fade there rather than stop short or end cut.
    EXPECT_GT(end, 10) << "nothing is drawn at the display's end";
    // The end is judged against the middle, not by a fixed value: with a strongest ink of 150 in
    // the middle, the last columns must stay below 50.
    EXPECT_LT(end, middle / 3) << "the end is not faded out";
    test::saveScreenshot(calculator, QStringLiteral("alati_kalkulator_wide_number"));
}

// A target can outlive its field. The calculator must then still close normally and its task must
// end, with the target reporting that the field is no longer there.
TEST_F(AlatiToolsPopup, NothingIsWrittenIntoAFieldThatWentAway)
{
    // An extra field made for this test, so that it can be deleted without leaving one of the
    // fixture's pointers dangling.
    auto* cell = new QLineEdit(QStringLiteral("3"), m_window.get());
    m_window->layout()->addWidget(cell);
    cell->show();
    const auto target = focusAndCapture(cell);
    ASSERT_TRUE(target.has_value());
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> running = track(showAlatiKalkulator(m_window.get(), target), done);
    AlatiKalkulator* calculator = waitFor<AlatiKalkulator>();
    ASSERT_TRUE(calculator);
    delete cell; // the cell editor closed while the calculator was open
    QTest::keyClicks(calculator, QStringLiteral("9"));
    // The key that normally writes the result, pressed with a number ready, so the write is really
    // attempted.
    QTest::keyClick(calculator, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    EXPECT_FALSE(target->isAvailable());
}

// Starts from the text " 5.3.25 ", which must open the calendar on March 2025. A day is picked,
// the view is moved on a month, and Shift+click on the close button must write the picked day
// rather than anything belonging to the month on view.
TEST_F(AlatiToolsPopup, TheCalendarStartsOnTheFieldsDateAndShiftClickWritesIt)
{
    const auto target = focusAndCapture(m_plainDate);
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> running = track(showAlatiKalendar(m_window.get(), target), done);
    AlatiKalendar* calendar = waitFor<AlatiKalendar>();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->findChild<QLabel*>(QStringLiteral("alatiKalendarGodina"))->text(), QStringLiteral("2025."));
    // The weeks start on Monday, so the Saturday on which March begins leaves five cells before it
    // for 24 to 28 February.
    EXPECT_EQ(calendar->findChild<QLabel*>(QStringLiteral("alatiKalendarMesec"))->text(), QStringLiteral("Mart"));
    // March 2025 begins on a Saturday: cell 5 is the 1st, cell 11 the 7th.
    EXPECT_EQ(calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_0"))->text(), QStringLiteral("24"));
    QTest::mouseClick(calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_11")), Qt::LeftButton);
    // Only the view moves to April; the field later receives 7 March, so turning the page must
    // leave the chosen day alone.
    QTest::mouseClick(calendar->findChild<QToolButton*>(QStringLiteral("alatiSledeciMesec")), Qt::LeftButton);
    EXPECT_EQ(calendar->findChild<QLabel*>(QStringLiteral("alatiKalendarMesec"))->text(), QStringLiteral("April"));
    // The header's calendar icon, the arrows drawn from the program's icons, a divider over the weekdays.
    auto* glyph = calendar->findChild<QLabel*>(QStringLiteral("alatiAlatIkona"));
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(glyph->isVisible());
    EXPECT_FALSE(glyph->pixmap().isNull());
    for (const char* name : {"alatiPrethodnaGodina", "alatiSledecaGodina", "alatiPrethodniMesec", "alatiSledeciMesec"}) {
        auto* arrowButton = calendar->findChild<QToolButton*>(QLatin1String(name));
        EXPECT_EQ(arrowButton->arrowType(), Qt::NoArrow) << name;
        EXPECT_FALSE(arrowButton->icon().isNull()) << name;
    }
    auto* divider = calendar->findChild<QFrame*>(QStringLiteral("alatiKalendarCrta"));
    ASSERT_TRUE(divider);
    // Together with the next check this places the line between the month's name and the first row
    // of days.
    EXPECT_LT(divider->geometry().bottom(), calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_0"))->y());
    EXPECT_GT(divider->y(), calendar->findChild<QLabel*>(QStringLiteral("alatiKalendarMesec"))->geometry().bottom());
    // "Zatvori" filled, "Danas" outlined.
    const auto fillOf = [](QWidget* w) { return w->grab().toImage().pixelColor(QPoint(int(8 * w->devicePixelRatioF()), int(w->height() / 2 * w->devicePixelRatioF()))); };
    EXPECT_EQ(fillOf(calendar->findChild<QPushButton*>(QStringLiteral("alatiKalendarZatvori"))), QColor(0x1f, 0x5f, 0xa8));
    EXPECT_NE(fillOf(calendar->findChild<QPushButton*>(QStringLiteral("alatiKalendarDanas"))), QColor(0x1f, 0x5f, 0xa8));
    test::saveScreenshot(calendar, QStringLiteral("tools_kalendar"));
    QTest::mouseClick(calendar->findChild<QPushButton*>(QStringLiteral("alatiKalendarZatvori")), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    // Written in full form, with leading zeros, a four-digit year and a closing dot, whatever form
    // the field held before.
    EXPECT_EQ(m_plainDate->text(), QStringLiteral("07.03.2025."));

    // A plain click writes nothing.
    *done = false;
    // Opens over the text just written, so it also shows that the calendar can read back its own
    // format.
    QCoro::Task<> again = track(showAlatiKalendar(m_window.get(), target), done);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        calendar = m_window->findChild<AlatiKalendar*>();
        return calendar && calendar->isVisible() && calendar->state().selected() == QDate(2025, 3, 7);
    }, 5000));
    // Cell 5 is the 1st, so cell 20 is the 16th. It is picked to make sure there is a change that
    // the plain click has to discard.
    QTest::mouseClick(calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_20")), Qt::LeftButton);
    QTest::mouseClick(calendar->findChild<QPushButton*>(QStringLiteral("alatiKalendarZatvori")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    EXPECT_EQ(m_plainDate->text(), QStringLiteral("07.03.2025."));
}

// As shown, every day cell is 1.25 times as wide as it is high, the cells 2 px apart, the popup 390 wide.
TEST_F(AlatiToolsPopup, TheCalendarsDayCellsAreAQuarterWiderThanHigh)
{
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> running = track(showAlatiKalendar(m_window.get(), std::nullopt), done);
    AlatiKalendar* calendar = waitFor<AlatiKalendar>();
    ASSERT_TRUE(calendar);
    // Sizes are final only after the posted layout and resize events have been handled, so each
    // poll delivers them and then asks whether a resize is still outstanding. Measuring earlier
    // could catch the cells at a passing size.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents();
        return calendar->isVisible() && !calendar->testAttribute(Qt::WA_PendingResizeEvent);
    }, 5000));
    EXPECT_EQ(calendar->width(), 390);
    // Six weeks of seven days; the grid has all 42 cells in view for any month.
    for (int i = 0; i < 42; ++i) {
        auto* cell = calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_%1").arg(i));
        ASSERT_TRUE(cell && cell->isVisible()) << i;
        // The tolerance covers rounding to whole pixels: 50 by 40 fits exactly, while a height of
        // 41 asks for 51.25.
        EXPECT_LE(std::abs(cell->width() - 1.25 * cell->height()), 1.5) << i << ": " << cell->width() << " x " << cell->height();
        // The last cell of a row is left out, as the cell after it begins the next row.
        if (i % 7 != 6) {
            auto* next = calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_%1").arg(i + 1));
            // `right()` is the last column inside the cell, hence the further 1: a cell at x 10
            // and 50 wide has its right at 59, and with the next one at 62 the gap is 62 - 59 - 1
            // = 2.
            EXPECT_EQ(next->x() - cell->geometry().right() - 1, 2) << i;
        }
    }
    test::saveScreenshot(calendar, QStringLiteral("tools_kalendar_cells"));
    QTest::keyClick(calendar, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
}

// In a window too low for them the calendar and the calculator keep their size and scroll, so that
// their last row is still reached.
TEST_F(AlatiToolsPopup, InALowWindowTheToolsScrollToTheirLastRow)
{
    // The window's own height is the condition under test, so it must have taken effect before a
    // tool is opened and laid out.
    m_window->resize(700, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->height() == 300; }, 5000));
    for (const bool calendar : {true, false}) {
        SCOPED_TRACE(calendar ? "calendar" : "calculator");
        auto done = std::make_shared<bool>(false);
        QCoro::Task<> running = track(calendar ? showAlatiKalendar(m_window.get(), std::nullopt) : showAlatiKalkulator(m_window.get(), std::nullopt), done);
        // Both tools are cast to their common base, because the two branches of the conditional
        // need a single type.
        QFrame* tool = calendar ? static_cast<QFrame*>(waitFor<AlatiKalendar>()) : static_cast<QFrame*>(waitFor<AlatiKalkulator>());
        ASSERT_TRUE(tool);
        auto* area = m_window->findChild<QScrollArea*>(QStringLiteral("alatiAlatKlizanje"));
        ASSERT_TRUE(area);
        // A maximum above 0 means that the content is higher than the visible area, so there is
        // something to scroll to.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents();
            return area->isVisible() && area->verticalScrollBar()->maximum() > 0;
        }, 5000)) << tool->height() << " in " << area->height();
        // The scroll area's lower edge must lie within the window, or the last row would stay
        // hidden even when scrolled down.
        EXPECT_LE(area->mapTo(m_window.get(), QPoint(0, area->height())).y(), m_window->height());
        // The tool must not be squeezed below its minimum to fit, which would make scrolling
        // needless and the rows unreadable.
        EXPECT_GE(tool->height(), tool->minimumSizeHint().height());
        test::saveScreenshot(m_window.get(), calendar ? QStringLiteral("tools_kalendar_nizak_prozor") : QStringLiteral("tools_kalkulator_nizak_prozor"));
        QTest::keyClick(tool, Qt::Key_Escape);
        // The first tool has to be gone before the next round, which looks for the scroll area by
        // the same name.
        ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    }
}

// Covers the path without a mouse: focus on a day, Enter to choose it, Esc to leave. Choosing and
// writing are separate, so the field must be unchanged even though another day has been selected.
TEST_F(AlatiToolsPopup, TheCalendarIsUsedAndLeftByKeysAlone)
{
    const auto target = focusAndCapture(m_plainDate);
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> running = track(showAlatiKalendar(m_window.get(), target), done);
    AlatiKalendar* calendar = waitFor<AlatiKalendar>();
    ASSERT_TRUE(calendar);
    ASSERT_EQ(calendar->state().selected(), QDate(2025, 3, 5));
    // A day reached by the keyboard is chosen by Enter (cell 11 is the 7th of March 2025).
    auto* seventh = calendar->findChild<QToolButton*>(QStringLiteral("alatiDan_11"));
    // Sets the focus as the Tab key would, and the wait below makes sure that the day, and not the
    // calendar itself, receives Enter.
    seventh->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == seventh; }, 5000));
    QTest::keyClick(seventh, Qt::Key_Return);
    EXPECT_EQ(calendar->state().selected(), QDate(2025, 3, 7));
    // Esc closes it from wherever the keyboard is, and writes nothing.
    QTest::keyClick(seventh, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    // The original text is expected down to its blanks, so the date was not even rewritten in the
    // full form.
    EXPECT_EQ(m_plainDate->text(), QStringLiteral(" 5.3.25 "));
}

// Over the dimmed window each tool is a card of its own colour: the window must not show through.
TEST_F(AlatiToolsPopup, TheToolsHideTheWindowBehindThem)
{
    // Help is on, as in the program: the help button stands over the card's top-right corner.
    ZuvHelpButtonServices help;
    help.open = [](QWidget*, QString, QString, ZuvDesktopSession) -> QCoro::Task<> { co_return; };
    const QPointer<ZuvServices> services = new ZuvServices(m_window.get());
    services->provide(std::move(help));
    // Removes the services at the end of the test, also when an assertion returns early. The
    // pointer turns null if the window has deleted them already, and deleting null does nothing.
    const auto unhook = qScopeGuard([services] { delete services.data(); });
    for (const bool calendar : {true, false}) {
        SCOPED_TRACE(calendar ? "calendar" : "calculator");
        auto done = std::make_shared<bool>(false);
        QCoro::Task<> running = track(calendar ? showAlatiKalendar(m_window.get(), std::nullopt)
                                               : showAlatiKalkulator(m_window.get(), std::nullopt),
                                      done);
        QFrame* tool = calendar ? static_cast<QFrame*>(waitFor<AlatiKalendar>()) : static_cast<QFrame*>(waitFor<AlatiKalkulator>());
        ASSERT_TRUE(tool);
        // The parent is grabbed rather than the card, because only a picture of both can reveal
        // whether what lies behind shows through.
        QWidget* surface = tool->parentWidget();
        // Its close icon ends short of where the help button stands over the card's corner.
        const QWidget* closeIcon = tool->findChild<QToolButton*>(QString::fromLatin1(calendar ? "alatiKalendarZatvoriIkona" : "alatiKalkulatorZatvori"));
        ASSERT_TRUE(closeIcon);
        // Compares the icon's right edge with the strip at the card's right that the help button
        // covers, so that neither is drawn or clicked over the other.
        EXPECT_LE(closeIcon->geometry().right(), tool->width() - kZuvHelpAutoButtonReach);
        const QImage shown = surface->grab().toImage();
        // A point of the card's margin, inside its frame and beside every child.
        const QPoint margin = tool->mapTo(surface, QPoint(4, tool->height() / 2));
        // The sample must match the card's own background colour exactly; a see-through card would
        // give a blend. The colours are compared by name, so that a failure prints them readably.
        EXPECT_EQ(shown.pixelColor(margin * shown.devicePixelRatio()).name().toStdString(),
                  tool->palette().color(tool->backgroundRole()).name().toStdString());
        QTest::keyClick(tool, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    }
}
