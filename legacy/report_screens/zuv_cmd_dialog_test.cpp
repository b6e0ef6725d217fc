/*
 * Checks the CMD dialog at two levels. The simpler tests build question maps by hand, show a
 * dialog from them, send it mouse and key events and compare the recorded answers. The run tests
 * execute a fixture program on a worker thread while the test thread runs the event loop that
 * shows its dialogs and sends the answers back. There a test starts the run, waits for a dialog,
 * acts on it, and then waits for the question id to change before it looks at updated widgets. The
 * program's result and failure text are shared between the two threads and are read only after the
 * worker has been joined.
 */
#include "legacy/report_screens/zuv_cmd_dialog.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/report_screens/zuv_cmd_dialog_host.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "legacy/reports/zuv_run_interactions.h"
#include "ui/desktop/desktop_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zuv {
namespace {

using namespace zuv::test;

// Types text the way a keyboard does, letters beyond ASCII too.
void typeText(QWidget* widget, const QString& text)
{
    // Goes one UTF-16 unit at a time. The char form of keyClick covers ASCII only, so a letter
    // such as "ć" (U+0107) is sent as the text of an unknown key, which a line edit inserts as
    // typed input.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Builds one control map with defaults for an enabled, visible, editable control without a value.
// The parent is the id of the dialog or tab page that holds it, so tests pass "1" for controls
// placed directly on the window.
QVariantMap control(const QString& id, const QString& kind, const QString& parent, QVariantMap extra = {})
{
    QVariantMap c{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("parent"), parent},
                  {QStringLiteral("value_type"), QStringLiteral("null")},
                  {QStringLiteral("value"), QVariant()},
                  {QStringLiteral("items"), QVariantList()},
                  {QStringLiteral("readonly"), false},
                  {QStringLiteral("caption"), QString()},
                  {QStringLiteral("enabled"), true},
                  {QStringLiteral("visible"), true},
                  {QStringLiteral("active"), true},
                  {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                                                         {QStringLiteral("width"), 120.0}, {QStringLiteral("height"), 24.0}}}};
    // Runs after the defaults because insert replaces the value of an existing key: an extra of
    // enabled = false overrides the default true, while a key without a default, such as rows, is
    // simply added.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

// Wraps controls into a complete question. The window id is "1" in every question built here, so a
// second one with another question id counts as the next question for the same window and can be
// passed to setQuestion.
QVariantMap question(const QVariantList& controls, const QString& id = QStringLiteral("local-1"))
{
    return {{QStringLiteral("kind"), QStringLiteral("cmd_dialog")},
            {QStringLiteral("id"), id},
            {QStringLiteral("window"), control(QStringLiteral("1"), QStringLiteral("dialog"), QString(),
                                               {{QStringLiteral("caption"), QStringLiteral("Podaci")},
                                                {QStringLiteral("size"), QVariantList{400.0, 200.0}}})},
            {QStringLiteral("controls"), controls},
            {QStringLiteral("error"), QVariant()},
            {QStringLiteral("focus"), QVariant()}};
}

// Base fixture for both groups of tests. It owns the parent window and collects each answer
// emitted by a dialog that was made through shown().
class CmdDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modifier state is reached through a static call and so lives outside the fixture.
        // Without this reset, a key held in an earlier test could appear in this test's answers.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
    }
    // Creates a dialog owned by the window, so tests never delete it. Sender and receiver share
    // one thread, so the slot runs during the emit and a test can check answers right after an
    // input event without waiting.
    ZuvCmdDialog* shown(const QVariantMap& q)
    {
        auto* dialog = new ZuvCmdDialog(q, window.get());
        dialog->show();
        QObject::connect(dialog, &ZuvCmdDialog::answered, dialog, [this](const QVariantMap& a) { answers.append(a); });
        settle();
        return dialog;
    }
    std::unique_ptr<QWidget> window;
    QList<QVariantMap> answers;
};

// Covers which controls contribute a value, how typed values are converted in both directions, and
// that an invalid date blocks the answer.
TEST_F(CmdDialogTest, AnswersCarryTheValuesOfEditableAvailableControls)
{
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("date")}, {QStringLiteral("value"), QStringLiteral("2024-03-05")}}),
        control(QStringLiteral("3"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("decimal")}, {QStringLiteral("value"), QStringLiteral("12.5")}}),
        control(QStringLiteral("4"), QStringLiteral("memo"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("readonly"), true}}),
        control(QStringLiteral("5"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("enabled"), false}}),
        control(QStringLiteral("6"), QStringLiteral("radio"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 2},
                 {QStringLiteral("items"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}}),
        control(QStringLiteral("7"), QStringLiteral("button"), QStringLiteral("1"), {{QStringLiteral("caption"), QStringLiteral("Sa~uvaj")}}),
        control(QStringLiteral("8"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), true}}),
    }));
    // A bool in a plain entry field is shown in the CMD notation: true becomes ".T.". In the
    // answer below it is a bool again.
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->widgetFor(QStringLiteral("8")))->text(), QStringLiteral(".T."));
    auto* date = qobject_cast<QLineEdit*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));
    // Captions arrive in the program's own character coding, where "~" stands for "č", and are
    // decoded for display.
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("7")))->text(), QStringLiteral("Sačuvaj"));
    EXPECT_FALSE(dialog->widgetFor(QStringLiteral("5"))->isEnabled());
    // Typed without leading zeros on purpose: day 6, month 4 has to come back as the ISO text
    // 2025-04-06.
    date->setText(QStringLiteral("6.4.2025"));
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("7")), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    const QVariantMap values = answers[0].value(QStringLiteral("values")).toMap();
    // Four of the seven controls remain. Control 4 is read-only, 5 is disabled and 7 is a button,
    // so none of them has an entry. The decimal travels as the text "12.5", and the radio group as
    // the number 2.
    EXPECT_EQ(values, (QVariantMap{{QStringLiteral("2"), QStringLiteral("2025-04-06")},
                                   {QStringLiteral("3"), QStringLiteral("12.5")},
                                   {QStringLiteral("6"), 2},
                                   {QStringLiteral("8"), true}}));
    EXPECT_EQ(answers[0].value(QStringLiteral("action")).toString(), QStringLiteral("7"));
    // A plain button press is identified by its action alone. The event and modifiers keys are
    // left out entirely rather than sent empty, so a reader of the answer must test for their
    // presence.
    EXPECT_FALSE(answers[0].contains(QStringLiteral("event")));
    EXPECT_FALSE(answers[0].contains(QStringLiteral("modifiers")));
    // A date that is no date is not sent; the dialog says why.
    date->setText(QStringLiteral("31.02.2025"));
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("7")), Qt::LeftButton);
    // The count still being 1 proves the second press emitted nothing; the reason is found in the
    // dialog's error text instead.
    EXPECT_EQ(answers.size(), 1);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Neispravan datum"));
}

// Two tab pages, 2 (active) and 3 (inactive), hold the other controls. The test follows the events
// of a check box, a combo box and the tab bar, and ends with a cancel.
TEST_F(CmdDialogTest, ChoicesAndTabsSendEvents)
{
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("tab"), QStringLiteral("1"), {{QStringLiteral("caption"), QStringLiteral("Prva")}}),
        control(QStringLiteral("3"), QStringLiteral("tab"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Druga")}, {QStringLiteral("active"), false}}),
        control(QStringLiteral("4"), QStringLiteral("checkbox"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), false},
                 {QStringLiteral("caption"), QStringLiteral("Pravno lice")}}),
        control(QStringLiteral("5"), QStringLiteral("get"), QStringLiteral("3"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("skriveno")}}),
        control(QStringLiteral("6"), QStringLiteral("combo"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("Ni{")},
                 {QStringLiteral("items"), QVariantList{QStringLiteral("Beograd"), QStringLiteral("Ni{")}},
                 {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 40.0},
                                                        {QStringLiteral("width"), 120.0}, {QStringLiteral("height"), 24.0}}}}),
    }));
    // The field itself is marked visible; it is hidden because its parent, page 3, is not the
    // active one. For the same reason it has no entry in the values compared below.
    EXPECT_FALSE(dialog->widgetFor(QStringLiteral("5"))->isVisible());
    auto* combo = qobject_cast<QComboBox*>(dialog->widgetFor(QStringLiteral("6")));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Niš"));
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("4")), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value(QStringLiteral("event")).toString(), QStringLiteral("change"));
    EXPECT_EQ(answers[0].value(QStringLiteral("action")).toString(), QStringLiteral("4"));
    // Modifiers are sent as a list of numbers, one for each held key; Shift alone gives this
    // single entry.
    EXPECT_EQ(answers[0].value(QStringLiteral("modifiers")).toList(), QVariantList{65552});
    // The combo box shows "Niš" but answers with "Ni{", the item exactly as the question supplied
    // it. Display decoding must not leak into the values sent back.
    EXPECT_EQ(answers[0].value(QStringLiteral("values")).toMap(),
              (QVariantMap{{QStringLiteral("4"), true}, {QStringLiteral("6"), QStringLiteral("Ni{")}}));
    // Releases Shift in the shared keyboard state before the next input.
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    // Up moves the selection from item 1 to item 0, and that change alone sends an answer, with no
    // button involved.
    QTest::keyClick(combo, Qt::Key_Up);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].value(QStringLiteral("values")).toMap().value(QStringLiteral("6")).toString(), QStringLiteral("Beograd"));
    // Asking for a page's widget gives the tab bar shared by its sibling pages, which is why the
    // bar found through id 3 has two tabs.
    auto* bar = qobject_cast<QTabBar*>(dialog->widgetFor(QStringLiteral("3")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->count(), 2);
    // Tab index 1 is the second page in question order, so the answer must name control 3 as its
    // action, not the index or the bar.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[2].value(QStringLiteral("event")).toString(), QStringLiteral("tab"));
    EXPECT_EQ(answers[2].value(QStringLiteral("action")).toString(), QStringLiteral("3"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The whole map is compared: a cancel carries no values, action or event.
    EXPECT_EQ(answers.last(), (QVariantMap{{QStringLiteral("cancel"), true}}));
}

// Covers marking, removing and selecting a table row, then an update of the same grid that
// withdraws the right to remove.
TEST_F(CmdDialogTest, TableRowsAndTheirEvents)
{
    QVariantMap table = control(QStringLiteral("2"), QStringLiteral("table"), QStringLiteral("1"),
                                {{QStringLiteral("columns"), QStringList{QStringLiteral("[ifra"), QStringLiteral("Naziv")}},
                                 {QStringLiteral("rows"), QVariantList{QStringList{QStringLiteral("A1"), QStringLiteral("Jabuka")},
                                                                       QStringList{QStringLiteral("A2"), QStringLiteral("Kru{ka")}}},
                                 {QStringLiteral("selected_row"), 1},
                                 {QStringLiteral("allow_remove"), true},
                                 {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                                                                        {QStringLiteral("width"), 300.0}, {QStringLiteral("height"), 120.0}}}});
    ZuvCmdDialog* dialog = shown(question({table}));
    auto* grid = qobject_cast<QTableWidget*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Šifra"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Kruška"));
    // visualItemRect gives viewport coordinates, so the click below has to go to the viewport and
    // not to the grid widget.
    const QPoint second = grid->visualItemRect(grid->item(1, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    // Only a lower bound, since the number of answers caused by one click is not fixed here; the
    // checks look at the last one.
    ASSERT_GE(answers.size(), 1);
    EXPECT_EQ(answers.last().value(QStringLiteral("event")).toString(), QStringLiteral("table_mark"));
    // Rows are counted from 0 in the grid but from 1 in answers: grid row 1 is reported as 2.
    EXPECT_EQ(answers.last().value(QStringLiteral("row")).toInt(), 2);
    // Both keys below act on the current row, so it is set explicitly first.
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(answers.last().value(QStringLiteral("event")).toString(), QStringLiteral("table_remove"));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(answers.last().value(QStringLiteral("event")).toString(), QStringLiteral("table_select"));
    EXPECT_EQ(answers.last().value(QStringLiteral("row")).toInt(), 2);
    // A next question for the window updates the grid in place.
    table.insert(QStringLiteral("rows"), QVariantList{QStringList{QStringLiteral("A1"), QStringLiteral("Jabuka")}});
    table.insert(QStringLiteral("allow_remove"), false);
    dialog->setQuestion(question({table}, QStringLiteral("local-2")));
    // The same pointer is expected, so the grid was reused and not rebuilt. The checks below rely
    // on this by continuing to use the old pointer.
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("2")), grid);
    EXPECT_EQ(grid->rowCount(), 1);
    // Counted before the cell is set, so the final check covers both steps: neither the
    // programmatic move to row 0 nor Delete, now that allow_remove is false, may send an answer.
    const int before = static_cast<int>(answers.size());
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(answers.size(), before);
}

// The fixture program end to end: the run on its worker thread, the dialog on this thread.
class CmdDialogRunTest : public CmdDialogTest
{
protected:
    void SetUp() override
    {
        // Must come first, because the host below needs the window. The fixture source is likewise
        // added before the engine receives the sources. The host comes last, after the objects
        // that refer to the same job.
        CmdDialogTest::SetUp();
        sources.addFixture(QStringLiteral("DLG_KUPAC.CMD"));
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                  createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{});
        interactions = std::make_unique<ZuvInteractions>(*engine, job, std::nullopt);
        host = std::make_unique<ZuvCmdDialogHost>(window.get(), engine->runtime(), job);
    }
    // Also runs when an ASSERT has left the test early with the program still waiting for an
    // answer. Cancelling lets the worker finish so it can be joined; a std::thread destroyed while
    // joinable terminates the process. After a normal waitForRun the thread is no longer joinable
    // and nothing happens here.
    void TearDown() override
    {
        if (worker.joinable()) {
            job.cancel();
            engine->cancel();
            waitForRun();
        }
    }
    void start()
    {
        // The program runs off the test thread because that thread has to keep processing events
        // for the dialogs. A ZuvError is turned into text here, since an exception leaving a
        // thread function would terminate the process.
        worker = std::thread([this] {
            try {
                result = engine->dispatch(QStringLiteral("DLG_KUPAC.CMD"));
            } catch (const ZuvError& e) {
                failure = e.message();
            }
            // Set last, after either outcome has been stored, so a true flag means result or
            // failure is complete.
            finished = true;
        });
    }
    void waitForRun()
    {
        // qWaitFor keeps processing events, which the run may need in order to end. A timeout is
        // recorded with EXPECT rather than ASSERT so that the join below is still reached.
        EXPECT_TRUE(QTest::qWaitFor([this] { return finished.load(); }, 10000));
        worker.join();
    }
    // Polls for up to 5000 ms until the topmost unfinished surface holds a live CMD dialog.
    // Passing the id of a question already answered as notId skips the old dialog while its
    // successor is still to come. The outcome of the wait is dropped, so callers check the pointer
    // for null.
    ZuvCmdDialog* openDialog(const QString& notId = {})
    {
        ZuvCmdDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
                dialog = surface && !surface->isFinished() ? zuvLiveCmdDialogOf(surface) : nullptr;
                return dialog && dialog->questionId() != notId;
            },
            5000);
        settle();
        return dialog;
    }
    // Gives null both for an unknown id and for a widget of another type, so a check for null also
    // checks the kind of widget.
    template<typename W>
    W* widget(ZuvCmdDialog* dialog, const QString& id)
    {
        return qobject_cast<W*>(dialog->widgetFor(id));
    }

    // Members are destroyed in reverse order, so the host and interactions go before the job and
    // the engine they were given. The window belongs to the base class and outlives them all.
    QTemporaryDir dir;
    MapSources sources;
    std::unique_ptr<ZuvLocalEngine> engine;
    ZuvLocalControl job;
    std::unique_ptr<ZuvInteractions> interactions;
    std::unique_ptr<ZuvCmdDialogHost> host;
    std::thread worker;
    std::atomic<bool> finished{false};
    ZuvValue result;
    QString failure;
};

// Fills in every input of the fixture's dialog, saves, and compares the array the program returns
// with what was entered. Each change is a full round trip: answer, program, next question, same
// dialog.
TEST_F(CmdDialogRunTest, CustomerDialogFillsTheProgramsVariables)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Ids in creation order: 1 dialog, 2 label, 3 name, 4 label, 5 amount, 6 label, 7 date, 8 check box,
    // 9 label, 10 place, 11 payment, 12 articles, 13 save, 14 cancel.
    auto* name = widget<QLineEdit>(dialog, QStringLiteral("3"));
    ASSERT_NE(name, nullptr);
    // Focus arrives through the event loop, so it is waited for and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 2000));
    EXPECT_EQ(widget<QLabel>(dialog, QStringLiteral("2"))->text(), QStringLiteral("Naziv kupca:"));
    EXPECT_EQ(widget<QGroupBox>(dialog, QStringLiteral("11"))->title(), QStringLiteral("Način plaćanja"));
    typeText(name, QStringLiteral("Petrović d.o.o."));
    typeText(widget<QLineEdit>(dialog, QStringLiteral("5")), QStringLiteral("1250.50"));
    auto* date = widget<QLineEdit>(dialog, QStringLiteral("7"));
    // Selecting everything makes the typed date replace whatever the field already holds.
    date->selectAll();
    typeText(date, QStringLiteral("05.03.2024"));

    // A change keeps the dialog open; the next question of its window updates it in place.
    QString asked = dialog->questionId();
    QTest::mouseClick(widget<QCheckBox>(dialog, QStringLiteral("8")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != asked; }, 5000));
    EXPECT_EQ(zuvLiveCmdDialogOf(ZuvDialogSurface::topmost(window.get())), dialog);
    // The update writes the new question's values into the widgets, so text typed before it
    // survives only if it went out with the answer and came back.
    EXPECT_EQ(name->text(), QStringLiteral("Petrović d.o.o."));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));

    asked = dialog->questionId();
    QTest::keyClick(widget<QComboBox>(dialog, QStringLiteral("10")), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != asked; }, 5000));
    EXPECT_EQ(widget<QComboBox>(dialog, QStringLiteral("10"))->currentText(), QStringLiteral("Niš"));

    asked = dialog->questionId();
    const QList<QRadioButton*> payments = widget<QGroupBox>(dialog, QStringLiteral("11"))->findChildren<QRadioButton*>();
    ASSERT_EQ(payments.size(), 3);
    QTest::mouseClick(payments[2], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != asked; }, 5000));

    auto* articles = widget<QTableWidget>(dialog, QStringLiteral("12"));
    ASSERT_NE(articles, nullptr);
    EXPECT_EQ(articles->item(2, 1)->text(), QStringLiteral("Šljiva"));
    asked = dialog->questionId();
    // Grid row 1 is the second article. Return selects it, the row must stay current after the
    // update, and the program ends up with "A2".
    articles->setCurrentCell(1, 0);
    QTest::keyClick(articles, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != asked; }, 5000));
    EXPECT_EQ(articles->currentRow(), 1);
    saveScreenshot(dialog, QStringLiteral("dlg_kupac"));

    // Control is held so that the run also shows a button's modifiers reaching the program; they
    // are checked as the last array item.
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("13")), Qt::LeftButton, Qt::ControlModifier);
    waitForRun();
    // Checked before the result, which is never assigned when the run ends in a ZuvError.
    // Streaming the text shows the reason in the test output.
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(result.isArray());
    const ZuvList& r = result.array()->items;
    ASSERT_EQ(r.size(), 9u);
    EXPECT_TRUE(r[0].logical());
    EXPECT_EQ(r[1].text(), QStringLiteral("Petrović d.o.o."));
    // The number is built from unscaled digits and a count of decimals: 125050 with 2 decimals is
    // the typed 1250.50.
    EXPECT_EQ(r[2].number(), ZuvNumber::fromInt(125050, 2));
    EXPECT_EQ(r[3].date(), QDate(2024, 3, 5));
    EXPECT_TRUE(r[4].logical());
    // The place shown as "Niš" reaches the program in its own coding.
    EXPECT_EQ(r[5].text(), QStringLiteral("Ni{"));
    // Radio choices count from 1: the button at index 2 gives 3.
    EXPECT_EQ(r[6].number(), ZuvNumber::fromInt(3));
    EXPECT_EQ(r[7].text(), QStringLiteral("A2"));
    EXPECT_EQ(r[8].number(), ZuvNumber::fromInt(32768));
    settle();
    ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
    // A closed surface may still be found for a while, so a finished one is accepted as well as
    // none.
    EXPECT_TRUE(!top || top->isFinished());
}

// Save is pressed with no name typed. A button answer closes the dialog, so the repeated question
// opens a new one, and the test fetches that by passing the first question's id instead of using
// the old pointer.
TEST_F(CmdDialogRunTest, RefusedNameIsAskedAgainWithTheReason)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QString first = dialog->questionId();
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("13")), Qt::LeftButton);
    ZuvCmdDialog* again = openDialog(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->errorText(), QStringLiteral("Vrednost nije prihvaćena"));
    saveScreenshot(again, QStringLiteral("dlg_kupac_odbijeno"));
    // Closing it with Escape cancels the run.
    QTest::keyClick(again, Qt::Key_Escape);
    waitForRun();
    // Cancelling is not a normal return: it surfaces in the program as a ZuvError, whose message
    // start() stores.
    EXPECT_EQ(failure, QStringLiteral("Obrada je prekinuta"));
}

// The host handles CMD dialogs only and passes other kinds to the callback that was installed on
// the job before it. No worker is started; the expression is evaluated on the test thread.
TEST_F(CmdDialogRunTest, OtherQuestionsGoToTheEarlierCallback)
{
    // The fixture's host is removed first so that the callback below is in place before a new host
    // is created and can be picked up by it.
    host.reset();
    QStringList kinds;
    job.onQuestion = [&](const QVariantMap& q) {
        kinds.append(q.value(QStringLiteral("kind")).toString());
        // Answers from within the callback, so the INFO call gets its reply without any dialog or
        // event loop.
        job.answer(q.value(QStringLiteral("id")).toString(), QVariant());
    };
    host = std::make_unique<ZuvCmdDialogHost>(window.get(), engine->runtime(), job);
    engine->runtime().expression(QStringLiteral("INFO('Zdravo')"));
    EXPECT_EQ(kinds, QStringList{QStringLiteral("info")});
    EXPECT_EQ(host->surface(), nullptr);
    host.reset();
    // Destroying the host must leave the job with a callback, not with an empty one.
    EXPECT_TRUE(static_cast<bool>(job.onQuestion));
}

// The check box answer keeps the dialog open and watching the job, so no further input arrives to
// close it. Only the job's end can do that, and the dialog notices it by polling, hence the wait
// at the end.
TEST_F(CmdDialogRunTest, CancelledJobClosesTheDialog)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(widget<QCheckBox>(dialog, QStringLiteral("8")), Qt::LeftButton);
    // While the dialog waits for its next question, the job is cancelled.
    job.cancel();
    waitForRun();
    EXPECT_EQ(failure, QStringLiteral("Obrada je prekinuta"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
            return !top || top->isFinished();
        },
        2000));
}

} // namespace
} // namespace zuv
