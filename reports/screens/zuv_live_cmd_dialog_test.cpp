/*
 * Drives the live dialog with a scripted job in place of a server. Small builders make the
 * question and status maps, and ScriptedJob hands the statuses out in order and records the events
 * it receives. A test starts showZuvLiveCmdDialog, lets the event loop settle, acts on the open
 * dialog and then runs the task to its result. The last test uses ZuvCmdDialog alone, to check how
 * it fills a large table.
 */
#include "reports/screens/zuv_live_cmd_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

QVariantMap control(const QString& id, const QString& kind, QVariantMap extra = {})
{
    QVariantMap c{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("parent"), QStringLiteral("1")},
                  {QStringLiteral("value_type"), QStringLiteral("null")}, {QStringLiteral("value"), QVariant()},
                  {QStringLiteral("items"), QVariantList()}, {QStringLiteral("readonly"), false}, {QStringLiteral("caption"), QString()},
                  {QStringLiteral("enabled"), true}, {QStringLiteral("visible"), true}, {QStringLiteral("active"), true},
                  {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                                                         {QStringLiteral("width"), 160.0}, {QStringLiteral("height"), 60.0}}}};
    // Entries of `extra` replace the defaults with the same key, so the radio's "int" wins over
    // "null" while its untouched fields stay as above.
    c.insert(extra);
    return c;
}

// The tests address the controls by id: radio "6", whose value counts from 1 ("Gotovina" is 1,
// "Virman" is 2), and button "7", which ends the dialog. The default window id "1" makes two
// questions belong to the same window unless a test passes another.
QVariantMap cmdQuestion(const QString& id, const QString& window = QStringLiteral("1"), const QString& caption = QStringLiteral("Plaćanje"))
{
    QVariantMap radioBounds{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0}, {QStringLiteral("width"), 200.0}, {QStringLiteral("height"), 70.0}};
    QVariantMap buttonBounds{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 100.0}, {QStringLiteral("width"), 100.0}, {QStringLiteral("height"), 26.0}};
    return {{QStringLiteral("kind"), QStringLiteral("cmd_dialog")},
            {QStringLiteral("id"), id},
            {QStringLiteral("window"), QVariantMap{{QStringLiteral("id"), window}, {QStringLiteral("kind"), QStringLiteral("dialog")},
                                                   {QStringLiteral("caption"), caption},
                                                   {QStringLiteral("size"), QVariantList{320.0, 160.0}},
                                                   {QStringLiteral("enabled"), true}, {QStringLiteral("visible"), true},
                                                   {QStringLiteral("active"), true}}},
            {QStringLiteral("controls"),
             QVariantList{control(QStringLiteral("6"), QStringLiteral("radio"),
                                  {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 1},
                                   {QStringLiteral("items"), QVariantList{QStringLiteral("Gotovina"), QStringLiteral("Virman")}},
                                   {QStringLiteral("bounds"), radioBounds}}),
                          control(QStringLiteral("7"), QStringLiteral("button"),
                                  {{QStringLiteral("caption"), QStringLiteral("U redu")}, {QStringLiteral("bounds"), buttonBounds}})}},
            {QStringLiteral("error"), QVariant()},
            {QStringLiteral("focus"), QVariant()}};
}

// Without a question the field holds an invalid QVariant, which zuvIsNewQuestion rejects because
// it is not a map.
QVariantMap status(const QString& state, const QVariant& question = QVariant())
{
    return {{QStringLiteral("state"), state}, {QStringLiteral("error"), QString()}, {QStringLiteral("question"), question},
            {QStringLiteral("progress"), QVariant()}, {QStringLiteral("has_pdf"), false}};
}

// A job seen through its status: each read takes the next scripted status, the last one repeats.
struct ScriptedJob
{
    QList<QVariantMap> statuses;
    // Counts every read, also those past the end of the script, so a test can tell exactly how
    // long the dialog polled.
    int reads = 0;
    QList<std::pair<QString, QVariantMap>> events;
    bool failSend = false;

    ZuvCmdSendEvent send()
    {
        // The lambda holds a pointer to this job, so the job must stay alive as long as a dialog
        // may still send or fetch through it.
        return [this](QString id, QVariantMap event) -> QCoro::Task<void> {
            // The exception is kept in the task and comes out at the co_await in follow(), which
            // turns it into the dialog's error text. A failed event is not recorded.
            if (failSend)
                throw AppError(QStringLiteral("Veza sa serverom je prekinuta."));
            events.append({id, event});
            co_return;
        };
    }
    ZuvCmdFetchStatus fetch()
    {
        return [this]() -> QCoro::Task<QVariantMap> {
            // With five statuses the reads give indexes 0 to 4, and a sixth read gives 4 again.
            // The list must hold at least one status, since an empty one would make the index -1.
            const int at = qMin(reads++, int(statuses.size()) - 1);
            co_return statuses.at(at);
        };
    }
};

class LiveCmdDialog : public ::testing::Test
{
protected:
    // Picking the second radio option raises a "change" event, the live kind that goes to the job
    // without closing the dialog. A failed ASSERT here leaves only this helper; the calling test
    // goes on.
    void chooseSecondPayment(ZuvCmdDialog* dialog)
    {
        const QList<QRadioButton*> options = dialog->widgetFor(QStringLiteral("6"))->findChildren<QRadioButton*>();
        ASSERT_EQ(options.size(), 2);
        // The click lands near the left edge, on the radio's indicator, because a radio button
        // reacts only over its indicator and label and not across its full width.
        QTest::mouseClick(options[1], Qt::LeftButton, Qt::NoModifier, QPoint(8, options[1]->height() / 2));
    }
    std::unique_ptr<QWidget> window = shownWindow();
    ScriptedJob job;
};

TEST_F(LiveCmdDialog, WaitsForANewQuestionIdAndRedrawsTheSameWindow)
{
    // The status shows the answered question three more times before the run takes the event.
    const QVariantMap first = cmdQuestion(QStringLiteral("local-4"));
    QVariantMap second = cmdQuestion(QStringLiteral("local-5"));
    second.insert(QStringLiteral("error"), QStringLiteral("Vrednost nije prihvaćena"));
    // Reads 1, 2 and 4 still show local-4 and read 3 shows no question, so the dialog has to wait
    // through all of them. Read 5 brings local-5 for the same window "1" and causes the redraw.
    job.statuses = {status(QStringLiteral("question"), first), status(QStringLiteral("question"), first),
                    status(QStringLiteral("running")), status(QStringLiteral("question"), first), status(QStringLiteral("question"), second)};
    // The task runs up to its first wait right away, so the dialog opens although the result is
    // only collected at the end of the test.
    auto task = showZuvLiveCmdDialog(window.get(), first, job.send(), job.fetch());
    settle();
    ZuvCmdDialog* dialog = zuvOpenLiveCmdDialog(window.get());
    ASSERT_TRUE(dialog);
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_live"));
    chooseSecondPayment(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() == QStringLiteral("local-5"); }, 15000));
    // Fewer than five reads would mean that a repeated local-4 was accepted; more would mean that
    // polling went on after local-5 had arrived.
    EXPECT_EQ(job.reads, 5) << "the answered question was never taken for a new one";
    ASSERT_EQ(job.events.size(), 1);
    // The event belongs to the question the user saw when choosing, local-4, although the dialog
    // shows local-5 by now.
    EXPECT_EQ(job.events[0].first, QStringLiteral("local-4"));
    EXPECT_EQ(job.events[0].second.value(QStringLiteral("event")).toString(), QStringLiteral("change"));
    EXPECT_EQ(job.events[0].second.value(QStringLiteral("values")).toMap().value(QStringLiteral("6")).toInt(), 2);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Vrednost nije prihvaćena"));
    EXPECT_EQ(zuvOpenLiveCmdDialog(window.get()), dialog) << "the same window stays open";

    // A button's answer is not a live event, so it finishes the dialog at once, with the control's
    // id as the action and the id of the redrawn question.
    click(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("7"))));
    const QVariantMap result = runTask(std::move(task));
    EXPECT_EQ(result.value(QStringLiteral("action")).toString(), QStringLiteral("7"));
    EXPECT_EQ(result.value(QStringLiteral("question_id")).toString(), QStringLiteral("local-5"));
    EXPECT_FALSE(result.value(QStringLiteral("cancel")).toBool());
}

// With the help system on, a dialog's content sits inside the help frame: the open dialog is still
// found, so the next question of its window redraws it instead of opening a second one.
TEST_F(LiveCmdDialog, TheOpenDialogIsFoundInsideTheHelpFrame)
{
    const test::ScopedDialogHelp help(window.get());
    const QVariantMap first = cmdQuestion(QStringLiteral("local-4"));
    job.statuses = {status(QStringLiteral("question"), first), status(QStringLiteral("question"), cmdQuestion(QStringLiteral("local-5")))};
    auto task = showZuvLiveCmdDialog(window.get(), first, job.send(), job.fetch());
    settle();
    ZuvCmdDialog* dialog = zuvOpenLiveCmdDialog(window.get());
    ASSERT_TRUE(dialog) << "the dialog inside the help frame was not found";
    chooseSecondPayment(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() == QStringLiteral("local-5"); }, 15000));
    // One surface shows that the new question was drawn into the open dialog and not into a second
    // one on top.
    EXPECT_EQ(ZuvDialogSurface::openOn(window.get()).size(), 1);
    click(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("7"))));
    runTask(std::move(task));
}

TEST_F(LiveCmdDialog, AnotherWindowOrTheJobsEndHandsOverAsHandled)
{
    // Three ways for the job to move on: a new question for window "2", a normal end and a
    // cancelled one. None of them is a new question about window "1", so each closes the dialog as
    // handled.
    for (const QVariantMap& after : {status(QStringLiteral("question"), cmdQuestion(QStringLiteral("local-9"), QStringLiteral("2"))),
                                     status(QStringLiteral("done")), status(QStringLiteral("cancelled"))}) {
        job.statuses = {after};
        job.reads = 0;
        auto task = showZuvLiveCmdDialog(window.get(), cmdQuestion(QStringLiteral("local-8")), job.send(), job.fetch());
        settle();
        chooseSecondPayment(zuvOpenLiveCmdDialog(window.get()));
        const QVariantMap result = runTask(std::move(task));
        EXPECT_TRUE(result.value(QStringLiteral("handled")).toBool()) << after.value(QStringLiteral("state")).toString().toStdString();
        // The result names the question that was shown, local-8, and not local-9, which this
        // dialog never displayed.
        EXPECT_EQ(result.value(QStringLiteral("question_id")).toString(), QStringLiteral("local-8"));
    }
}

TEST_F(LiveCmdDialog, EscCancelsAFailedSendStaysOpenAndABadQuestionIsRefused)
{
    job.failSend = true;
    // This status is not read: the send fails first, and follow() leaves before its first fetch.
    job.statuses = {status(QStringLiteral("running"))};
    auto task = showZuvLiveCmdDialog(window.get(), cmdQuestion(QStringLiteral("local-2")), job.send(), job.fetch());
    settle();
    ZuvCmdDialog* dialog = zuvOpenLiveCmdDialog(window.get());
    chooseSecondPayment(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->errorText() == QStringLiteral("Veza sa serverom je prekinuta."); }, 15000));
    // follow() has cleared its flag by now and takes answers again, so the dialog must not look
    // busy either.
    EXPECT_FALSE(dialog->busy());
    dialog->setFocus();
    press(Qt::Key_Escape);
    const QVariantMap result = runTask(std::move(task));
    EXPECT_TRUE(result.value(QStringLiteral("cancel")).toBool());
    // The failure brought no new question, so the id is still the one the dialog opened with.
    EXPECT_EQ(result.value(QStringLiteral("question_id")).toString(), QStringLiteral("local-2"));

    QVariantMap bad = cmdQuestion(QStringLiteral("local-3"));
    bad.remove(QStringLiteral("window"));
    // The check for a window runs inside the coroutine, so the exception appears when runTask
    // collects the result; the task has to be run within the macro.
    EXPECT_THROW(runTask(showZuvLiveCmdDialog(window.get(), bad, job.send(), job.fetch())), ZuvError);
    // The surface closed by Esc may still exist here, so a finished one is accepted; only an
    // unfinished one would mean that the bad question had been shown.
    EXPECT_FALSE(ZuvDialogSurface::topmost(window.get()) && !ZuvDialogSurface::topmost(window.get())->isFinished());
}

TEST(CmdDialogLargeTable, CellsComeAsTheyScrollIntoViewAndFollowTheNextQuestion)
{
    auto window = shownWindow();
    QVariantMap q = cmdQuestion(QStringLiteral("local-1"));
    // The prefix tells the two versions of the table apart: row 9999 starts with "A9999" in the
    // first question and "B9999" in the second, under the same control id "8".
    auto table = [](const QString& prefix) {
        QVariantList rows;
        for (int r = 0; r < 10000; ++r)
            rows.append(QStringList{prefix + QString::number(r), QStringLiteral("Naziv %1").arg(r), QStringLiteral("x")});
        return control(QStringLiteral("8"), QStringLiteral("table"),
                       {{QStringLiteral("columns"), QStringList{QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("Oznaka")}},
                        {QStringLiteral("rows"), rows},
                        {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                                                               {QStringLiteral("width"), 300.0}, {QStringLiteral("height"), 140.0}}}});
    };
    // toMap() returns a copy, so the window has to be put back into the question after the bounds
    // are added.
    QVariantMap placed = q.value(QStringLiteral("window")).toMap();
    placed.insert(QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 0.0},
                                                        {QStringLiteral("width"), 320.0}, {QStringLiteral("height"), 160.0}});
    q.insert(QStringLiteral("window"), placed);
    q.insert(QStringLiteral("controls"), QVariantList{table(QStringLiteral("A"))});
    // The dialog stands directly on the window, with no surface and no LiveSession; the window
    // owns it as its parent.
    auto* dialog = new ZuvCmdDialog(q, window.get());
    dialog->show();
    settle();
    auto* grid = qobject_cast<QTableWidget*>(dialog->widgetFor(QStringLiteral("8")));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->rowCount(), 10000);
    // Row 0 is in view from the start, so its cells must already exist.
    ASSERT_TRUE(grid->item(0, 1));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Naziv 0"));
    EXPECT_EQ(grid->item(4000, 0), nullptr) << "rows far below the view are not made yet";
    // Scrolling is what brings the last rows into being, and the event loop runs before their
    // cells are read.
    grid->scrollToBottom();
    settle();
    ASSERT_TRUE(grid->item(9999, 0));
    EXPECT_EQ(grid->item(9999, 0)->text(), QStringLiteral("A9999"));
    q.insert(QStringLiteral("id"), QStringLiteral("local-2"));
    q.insert(QStringLiteral("controls"), QVariantList{table(QStringLiteral("B"))});
    // `grid` is used again after this call, so the dialog must refill the existing table widget
    // and not replace it.
    dialog->setQuestion(q);
    settle();
    EXPECT_EQ(grid->item(9999, 0)->text(), QStringLiteral("B9999"));
    // The view is at the bottom, so row 0 is out of sight, but its cells were made earlier and
    // must not keep "A0".
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("B0")) << "rows drawn before take their new texts";
}

} // namespace
} // namespace zuv
