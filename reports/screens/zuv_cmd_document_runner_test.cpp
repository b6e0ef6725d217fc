// The runner of CMD documents against the real zuv_server on loopback: the job's report prompt is
// drawn from the local program folder and answered once, failures stay on screen with "Zatvori",
// and "Prekini" cancels the job on the server.

#include "reports/screens/zuv_cmd_document_runner.h"

#include "reports/screens/zuv_reports_menu_dialog.h"

#include "erac/erac_test_support.h"

#include "app/session/zuv_device_config.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "reports/screens/zuv_document_screens_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/desktop_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Both the runner's polling and its cancel requests use this path, and so does jobState() below,
// so replies queued for it are used up by whichever comes first.
const QString kStatePath = QStringLiteral("/rob/reports/local/cmd-document/state");

// Gives the refusal's text, or an empty string when the address was accepted, so a base accepted
// by mistake fails the comparison instead of ending the test with an exception.
QString endpointError(const QString& base, const QString& operation)
{
    try {
        zuvCmdDocumentEndpoint(base, operation);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

TEST(CmdDocumentEndpoint, BuildsTheServiceAddressAndRefusesWhatIsNoServer)
{
    // Both trailing slashes go while the path "/api" stays, so the service path joins with exactly
    // one slash.
    EXPECT_EQ(zuvCmdDocumentEndpoint(QStringLiteral("https://srv.example/api//"), QStringLiteral("state")).toString(),
              QStringLiteral("https://srv.example/api/rob/reports/local/cmd-document/state"));
    EXPECT_EQ(zuvCmdDocumentEndpoint(QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("start")).toString(),
              QStringLiteral("http://127.0.0.1:8080/rob/reports/local/cmd-document/start"));
    // "cancel" is refused because cancelling travels as a key of the "state" operation.
    EXPECT_EQ(endpointError(QStringLiteral("https://srv.example"), QStringLiteral("cancel")), QStringLiteral("Nepoznata CMD operacija"));
    // The first four bases break one rule each: a query, a scheme other than http or https, a
    // fragment, and no scheme at all.
    for (const QString& base : {QStringLiteral("https://srv.example/?firm=1"), QStringLiteral("ftp://srv.example"),
                               QStringLiteral("https://srv.example/#top"), QStringLiteral("srv.example"), QString()})
        EXPECT_EQ(endpointError(base, QStringLiteral("answer")), QStringLiteral("Neispravna API adresa za CMD")) << base.toStdString();
}

TEST(CmdDocumentRequest, OnlyTheEInvoiceRunsThroughTheReportsMenu)
{
    // The blanks in " 01" and "123 " are there to show that nothing on the way trims them.
    const ZuvCmdDocument document{QStringLiteral("O"), QStringLiteral(" 01"), QStringLiteral("123 ")};
    const std::optional<ZuvReportRequest> request = zuvLocalElectronicRequest(QStringLiteral("e"), document);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, QStringLiteral("eRačun"));
    EXPECT_EQ(request->menuPath, QStringLiteral("/rob/reports/document-menu"));
    EXPECT_EQ(request->jobsPath, QStringLiteral("/rob/reports/document-jobs"));
    EXPECT_EQ(request->reportEntry, QStringLiteral("ERAC_DOK.CMD"));
    EXPECT_FALSE(request->startsWithChoice);
    EXPECT_FALSE(request->emailRecipient);
    EXPECT_FALSE(request->reportAction);
    // arguments() adds the entry program to the three document keys, so four entries are expected.
    const QMap<QString, QString> expected{{"vrsta", "O"}, {"sifoj", " 01"}, {"broj", "123 "}, {"report_entry", "ERAC_DOK.CMD"}};
    EXPECT_EQ(request->arguments(), expected) << "the document goes as the screen holds it";
    // Capital "E" is in the list because the letter is matched exactly.
    for (const QString& letter : {QStringLiteral("o"), QStringLiteral("E"), QStringLiteral("x"), QString()})
        EXPECT_FALSE(zuvLocalElectronicRequest(letter, document)) << letter.toStdString();
}

// Sets up what the runner needs around it: a session on the real server, a program folder with one
// report layout, a settings file that points there, and the report channel for the menu. Tests
// steer the job by queueing replies for the state path and then ask the server what became of the
// job.
class CmdRunnerTest : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        DesktopServerTest::SetUp();
        session = serverSession(*server);
        // Without a token every later request would fail for the wrong reason, so the setup stops
        // here.
        ASSERT_FALSE(session.token.isEmpty());
        // The workstation's own program folder, where the job's report layout is drawn from.
        const QString apl = folders.path() + QStringLiteral("/ZUV/ZUVSQL/APL");
        ASSERT_TRUE(QDir().mkpath(apl));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/testdata/reports/rep_eotp_dok.frp"), apl + QStringLiteral("/EOTP_DOK.FRP")));
        QFile settings(folders.path() + QStringLiteral("/ROZERAD.INI"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The relative APL_DIR matches the folder made above, seen from the folder that holds this
        // settings file.
        settings.write("[ZUV]\nAPL_DIR=ZUV/ZUVSQL/APL\n");
        settings.close();
        // drawLocally() reads this path when it draws, so it has to be in force before a runner
        // opens.
        ZuvDeviceConfig::setActiveIniPath(settings.fileName());
        // The e-invoice's reports menu sends its requests to the workstation's own report host.
        (new ZuvServices(window.get()))->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    }
    // The path is a static setting that outlives the fixture, while the temporary folder it points
    // into does not.
    void TearDown() override { ZuvDeviceConfig::setActiveIniPath({}); }

    // Returns the body alone; tests that need the status use call() directly.
    static QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {})
    {
        return call("POST", QUrl(server->url() + path), body, token).body;
    }
    // Builds the same scope as the runner does for application "o", so a test can reach the
    // runner's job from outside by its id.
    QJsonObject scope(const QString& job = {}) const
    {
        QJsonObject body{{"firm_id", session.firmId()}, {"pos_god", session.posGod}, {"application", "o"},
                         {"document", QJsonObject::fromVariantMap(document.toMap())}};
        if (!job.isEmpty())
            body.insert(QStringLiteral("job"), job);
        return body;
    }
    // The state requests of the next `times` calls answer `state` instead of the job.
    static void stateAnswers(const QJsonObject& state, int times)
    {
        // The reply is limited to a count, after which the real job answers again. The count
        // therefore has to match the reads the runner makes before the test wants the true state.
        // The state travels as text because the fault route takes the body as a string.
        post(QStringLiteral("/__faults/set"), {{"method", "POST"}, {"path", kStatePath}, {"status", 200}, {"times", times},
                                               {"body", QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))}});
    }
    // This is a state read itself, so it tells the truth only once the queued replies are used up.
    QString jobState(const QString& job) const
    {
        return post(kStatePath, scope(job), session.token).value(QStringLiteral("state")).toString();
    }
    ZuvCmdRunner* openedRunner()
    {
        ZuvCmdRunner* runner = nullptr;
        // On a timeout the expectation fails and null is returned, so callers assert on the
        // pointer before using it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (runner = dialogContent<ZuvCmdRunner>(window.get())) != nullptr; }, 15000));
        return runner;
    }

    TempFolders folders;
    AppSession session;
    ZuvCmdDocument document{QStringLiteral("O"), QStringLiteral("01"), QStringLiteral("77")};
};

TEST_F(CmdRunnerTest, TheReportPromptIsDrawnAndAnsweredOnceThenTheDialogCloses)
{
    // The job's prompt as the service shows it, and a job that keeps showing it for one state
    // read after the answer went in, as a busy service does until it has taken the answer.
    const QString probe = post(QStringLiteral("/rob/reports/local/cmd-document/start"), scope(), session.token).value("job").toString();
    // The prompt is read from a probe job, but its answer will go to the job the runner starts.
    // This works because the service gives both the same prompt id.
    const QJsonObject prompt = post(kStatePath, scope(probe), session.token).value(QStringLiteral("prompt")).toObject();
    ASSERT_EQ(prompt.value(QStringLiteral("type")).toString(), QStringLiteral("report_generate"));
    // Two reads are replaced. The first shows the prompt, which is drawn and answered; the second
    // shows the same id again and has to be waited out. From the third read on the real job
    // answers.
    stateAnswers({{"state", "question"}, {"prompt", prompt}}, 2);

    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->title(), QStringLiteral("eOtpremnica"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner->jobId().isEmpty(); }, 10000));
    // Kept apart because the runner goes away with the dialog, and the job is asked about
    // afterwards.
    const QString job = runner->jobId();
    QPointer<ZuvCmdRunner> shown(runner);
    QString failure;
    // Waiting for either the end or a message makes a failed run report its text at once, where
    // waiting for the end alone would run into the 30 second limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady() || (shown && !(failure = shown->message()).isEmpty()); }, 30000));
    ASSERT_TRUE(task.isReady()) << failure.toStdString();
    EXPECT_EQ(dialogContent<ZuvCmdRunner>(window.get()), nullptr) << "the dialog closed by itself";
    // A second answer to the same prompt would have been refused and left the job unfinished.
    EXPECT_EQ(jobState(job), QStringLiteral("done"));
}

TEST_F(CmdRunnerTest, AFailedJobStaysOnScreenWithItsTextAndZatvoriCloses)
{
    // One replaced read is enough: the error ends the loop, and the cancel that follows on the
    // same path already reaches the real service.
    stateAnswers({{"state", "error"}, {"error", "Dokument je zaključan za štampu"}}, 1);
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    // The runner sets this flag only after its cancel attempt, so the job's state can be checked
    // below without further waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->isFinished(); }, 10000));
    EXPECT_EQ(runner->message(), QStringLiteral("Dokument je zaključan za štampu"));
    EXPECT_EQ(runner->button()->text(), QStringLiteral("Zatvori"));
    EXPECT_EQ(runner->findChild<QLabel*>(QStringLiteral("zuvCmdRunnerMessage"))->text(), QStringLiteral("Dokument je zaključan za štampu"));
    EXPECT_EQ(jobState(runner->jobId()), QStringLiteral("cancelled")) << "the failed job was cancelled on the service";
    saveScreenshot(window.get(), QStringLiteral("cmd_document_runner_failed"));
    // Esc closes here because the run has finished; the next test shows the opposite case.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 15000));
}

TEST_F(CmdRunnerTest, PrekiniCancelsTheJobAndClosesTheDialog)
{
    // After this one "running" the runner pauses for 500 ms before it reads the real job, and the
    // checks below use that pause.
    stateAnswers({{"state", "running"}}, 1);
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->lastState() == QStringLiteral("running"); }, 10000));
    EXPECT_EQ(runner->button()->text(), QStringLiteral("Prekini"));
    EXPECT_TRUE(runner->message().isEmpty());
    saveScreenshot(window.get(), QStringLiteral("cmd_document_runner"));
    // The key is swallowed by the runner, so neither the dialog nor the task ends.
    press(Qt::Key_Escape);
    EXPECT_FALSE(task.isReady()) << "Esc does not close a running job";
    const QString job = runner->jobId();
    // Return reaches "Prekini" only if the button has the focus, so this is checked before the key
    // is pressed.
    EXPECT_EQ(QApplication::focusWidget(), runner->button());
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    EXPECT_EQ(jobState(job), QStringLiteral("cancelled"));
}

TEST_F(CmdRunnerTest, PrekiniBeforeTheJobHasStartedCancelsItAsSoonAsItStarts)
{
    // A slow start: the service answers with its job after a while.
    const QString job = post(QStringLiteral("/rob/reports/local/cmd-document/start"), scope(), session.token).value("job").toString();
    ASSERT_FALSE(job.isEmpty());
    // The delayed reply names a job that really exists, created above, so the later cancel has
    // something to act on. The 800 ms leave time to press the button while the id is still
    // unknown.
    post(QStringLiteral("/__faults/set"), {{"method", "POST"}, {"path", "/rob/reports/local/cmd-document/start"}, {"status", 200},
                                           {"times", 1}, {"delay_ms", 800},
                                           {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"job", job}}).toJson())}});
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    // The focus is set in the same timer callback that calls run(), so once the button has it the
    // start request is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == runner->button(); }, 15000));
    press(Qt::Key_Return);
    EXPECT_TRUE(runner->isCancelling());
    EXPECT_EQ(runner->button()->text(), QStringLiteral("Prekidanje…"));
    // An empty id proves that cancel() had no job to name and left the request to run().
    EXPECT_TRUE(runner->jobId().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    // The cancel was sent when the delayed start came back, and the dialog closed without reading
    // a state in its loop.
    EXPECT_EQ(jobState(job), QStringLiteral("cancelled"));
}

TEST_F(CmdRunnerTest, ACmdDialogClosedByItsCloseButtonSendsNoAnswerAndCancelsTheJob)
{
    // This local object hides the fixture's window, which is why the test writes this->window
    // further down.
    const QJsonObject window{{"id", "1"}, {"kind", "dialog"}, {"caption", "Broj primeraka"}, {"size", QJsonArray{320, 120}},
                             {"enabled", true}, {"visible", true}, {"active", true}};
    const QJsonObject prompt{{"id", "dialog-1"}, {"type", "cmd_dialog"}, {"window", window}, {"controls", QJsonArray()},
                             {"error", QJsonValue()}, {"focus", QJsonValue()}};
    // Only the first read is replaced, so the cancel sent after the close button reaches the real
    // job.
    stateAnswers({{"state", "question"}, {"prompt", prompt}}, 1);
    auto task = showZuvCmdDocument(this->window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    ZuvCmdDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = zuvOpenLiveCmdDialog(this->window.get())) != nullptr; }, 10000));
    EXPECT_EQ(dialog->questionId(), QStringLiteral("dialog-1"));
    const QString job = runner->jobId();
    // Closing by the button comes back to the runner as a cancel, not as an event with values, so
    // it calls cancel() instead of answer().
    click(dialog->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    // Nothing was answered: the job still waited for its own report when it was cancelled.
    EXPECT_EQ(jobState(job), QStringLiteral("cancelled"));
}

// A legacy CMD dialog of the job: a payment choice whose change goes to the job at once.
QJsonObject paymentDialog(const QString& id, const QString& window, const QString& error = {})
{
    // The two ids play different parts: the prompt id tells a new question from an answered one,
    // while the window id decides whether the open dialog stays. An empty error becomes JSON null,
    // as in a prompt without a message.
    const QJsonObject bounds{{"x", 10}, {"y", 10}, {"width", 200}, {"height", 70}};
    const QJsonObject radio{{"id", "6"}, {"kind", "radio"}, {"parent", window}, {"value_type", "int"}, {"value", 1},
                            {"items", QJsonArray{"Gotovina", "Virman"}}, {"readonly", false}, {"caption", ""},
                            {"enabled", true}, {"visible", true}, {"active", true}, {"bounds", bounds}};
    return {{"id", id}, {"type", "cmd_dialog"},
            {"window", QJsonObject{{"id", window}, {"kind", "dialog"}, {"caption", "Plaćanje"}, {"size", QJsonArray{320, 160}},
                                   {"enabled", true}, {"visible", true}, {"active", true}}},
            {"controls", QJsonArray{radio}}, {"error", error.isEmpty() ? QJsonValue() : QJsonValue(error)}, {"focus", QJsonValue()}};
}

TEST_F(CmdRunnerTest, ACmdDialogFollowsTheJobToItsNextPromptsOfTheSameAndAnotherWindow)
{
    // The job's side of the dialog's events comes from the fault routes: each state read and
    // each answer is what the test sets up next.
    const QString answerPath = QStringLiteral("/rob/reports/local/cmd-document/answer");
    // The replaced answer route keeps the events from the real job, which knows nothing of these
    // dialogs. The body is "{}" because request() accepts only a JSON object with status 200.
    auto answersTaken = [](const QString& path, int times) {
        post(QStringLiteral("/__faults/set"), {{"method", "POST"}, {"path", path}, {"status", 200}, {"times", times}, {"body", "{}"}});
    };
    stateAnswers({{"state", "question"}, {"prompt", paymentDialog("dialog-1", "1")}}, 1);
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    ZuvCmdDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = zuvOpenLiveCmdDialog(window.get())) != nullptr; }, 10000));
    const QString job = runner->jobId();

    // The same window asks again: the open dialog redraws with the job's message.
    answersTaken(answerPath, 1);
    // Queued before the click, because the change is sent at once and the dialog then starts
    // reading states.
    stateAnswers({{"state", "question"}, {"prompt", paymentDialog("dialog-2", "1", "Izaberite virman za pravna lica")}}, 1);
    QList<QRadioButton*> options = dialog->widgetFor(QStringLiteral("6"))->findChildren<QRadioButton*>();
    ASSERT_EQ(options.size(), 2);
    // The click lands near the left edge because a radio button in Qt reacts over its indicator
    // and text, not over its whole width.
    QTest::mouseClick(options[1], Qt::LeftButton, Qt::NoModifier, QPoint(8, options[1]->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() == QStringLiteral("dialog-2"); }, 10000));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Izaberite virman za pravna lica"));
    // The same pointer shows that the dialog was redrawn and not replaced by a new one.
    EXPECT_EQ(zuvOpenLiveCmdDialog(window.get()), dialog);

    // Another window: the dialog closes and the runner shows that prompt from the state it saw.
    answersTaken(answerPath, 1);
    // This single reply is used up by the open dialog's own read. The runner can show "dialog-3"
    // only by taking over that state; a read of its own would bring the real job's report prompt.
    stateAnswers({{"state", "question"}, {"prompt", paymentDialog("dialog-3", "2")}}, 1);
    // Looked up again after the redraw, so the test does not rely on the buttons found before it.
    options = dialog->widgetFor(QStringLiteral("6"))->findChildren<QRadioButton*>();
    QTest::mouseClick(options[0], Qt::LeftButton, Qt::NoModifier, QPoint(8, options[0]->height() / 2));
    ZuvCmdDialog* next = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        next = zuvOpenLiveCmdDialog(window.get());
        return next && next->questionId() == QStringLiteral("dialog-3");
    }, 10000)) << "the next window's prompt came without another state read, which would be the job's own";
    EXPECT_EQ(next->windowId(), QStringLiteral("2"));

    // No state replies are queued any more, so the cancel goes to the real job.
    click(next->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    EXPECT_EQ(jobState(job), QStringLiteral("cancelled"));
}

TEST_F(CmdRunnerTest, AnInvoiceThatCouldNotBePreparedIsStillAnsweredAndThenShown)
{
    // A valid preparation request for a service the generator does not build: the generator's
    // refusal is the answer, and the runner shows it.
    QJsonObject prompt = erac_test::request(erac_test::domesticInvoice());
    // The request stays valid apart from its service, so the generator answers with a refusal
    // instead of throwing a format error. That is the branch in which the runner answers first and
    // fails afterwards.
    prompt.insert("service", "MER");
    prompt.insert("id", "report-1"); // the job's own prompt id, so that the service takes the answer
    stateAnswers({{"state", "question"}, {"prompt", prompt}}, 1);
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->isFinished(); }, 10000));
    // The runner passes on the text of the generator's answer unchanged, prefix included. It also
    // sends a cancel before it finishes, yet the job is still expected in "error" below, since it
    // had already ended there.
    EXPECT_EQ(runner->message(), QStringLiteral("XML nije pripremljen: Ovaj generator podržava samo SEF profil"));
    // The service got the answer: a run answered with no PDF ends in an error there.
    EXPECT_EQ(jobState(runner->jobId()), QStringLiteral("error"));
    click(runner->button());
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 15000));
}

TEST_F(CmdRunnerTest, APromptThatIsNoPreparationRequestFailsTheRunUnanswered)
{
    // With only an id and a type, the prompt makes the generator throw a format error. The runner
    // puts the prefix before its text and leaves the loop before answer() is reached.
    stateAnswers({{"state", "question"}, {"prompt", QJsonObject{{"id", "report-1"}, {"type", "invoice_generate"}}}}, 1);
    auto task = showZuvCmdDocument(window.get(), QStringLiteral("o"), session.workServerUrl, document, session);
    ZuvCmdRunner* runner = openedRunner();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->isFinished(); }, 10000));
    EXPECT_EQ(runner->message(), QStringLiteral("XML nije pripremljen: Neispravan zahtev pripreme eRačuna"));
    click(runner->button());
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 15000));
}

TEST_F(CmdRunnerTest, TheEInvoiceGoesToTheReportsMenuNeverToTheRunner)
{
    // Only the letter differs from the other tests; session and document are the same.
    auto running = showZuvCmdDocument(window.get(), QStringLiteral("e"), session.workServerUrl, document, session);
    ZuvReportsMenuDialog* menu = nullptr;
    // The menu has to finish loading as well, so that its requests have been served before Esc
    // closes it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading();
    }, 20000)) << "the e-invoice runs through the reports menu";
    EXPECT_EQ(dialogContent<ZuvCmdRunner>(window.get()), nullptr);
    press(Qt::Key_Escape);
    // The task is run to its end inside the test, while the window it was given still exists.
    runTask(std::move(running));
}

TEST_F(CmdRunnerTest, TheServiceRefusesAnOperatorWithoutTheApplication)
{
    // The screen would not offer it; the service refuses it on its own as well.
    const AppSession clerk = serverSession(*server, QStringLiteral("01"));
    // The task is ready without any waiting because the right is checked before the first await,
    // so no request is sent either.
    auto nothing = showZuvCmdDocument(window.get(), QStringLiteral("o"), clerk.workServerUrl, document, clerk);
    EXPECT_TRUE(nothing.isReady());
    EXPECT_EQ(dialogContent<ZuvCmdRunner>(window.get()), nullptr);

    QPointer<ZuvDialogSurface> surface;
    // Opens the runner directly, past the check in showZuvCmdDocument, so that the refusal has to
    // come from the service.
    ZuvCmdRunner* runner = openCmdRunner(window.get(), clerk, QStringLiteral("o"), document, surface);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->isFinished(); }, 10000));
    EXPECT_EQ(runner->message(), QStringLiteral("Nemate pravo na ovu radnju."));
    // The start itself was refused, so there is no job and the runner sends no cancel.
    EXPECT_TRUE(runner->jobId().isEmpty());
    click(runner->button());
    // The surface may be deleted already or only finished; both count as closed.
    EXPECT_TRUE(!surface || surface->isFinished());

    QJsonObject unknown = scope();
    // An unknown letter is a bad request with status 400, apart from the refusal for a missing
    // right above.
    unknown.insert(QStringLiteral("application"), QStringLiteral("q"));
    const Answer refused = call("POST", QUrl(server->url() + QStringLiteral("/rob/reports/local/cmd-document/start")), unknown, session.token);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body.value("detail").toString(), QStringLiteral("CMD dokument: nepoznata aplikacija"));
}

// A firm the operator may only look at: its documents are not printed electronically.
TEST_F(DesktopServerTest, AReadOnlyFirmRefusesADocumentJob)
{
    {
        // The block ends the test's own database object before the server is asked for a session.
        sql::Database central(server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"));
    }
    const AppSession session = serverSession(*server);
    // The request is sent by hand, without a runner, since only the service's status and text are
    // checked.
    QJsonObject body{{"firm_id", session.firmId()}, {"pos_god", session.posGod}, {"application", "o"},
                     {"document", QJsonObject{{"vrsta", "O"}, {"sifoj", "01"}, {"broj", "77"}}}};
    const Answer refused = call("POST", QUrl(server->url() + QStringLiteral("/rob/reports/local/cmd-document/start")), body, session.token);
    // A failed EXPECT lets the test go on, so the firm is made writable again below even then.
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body.value("detail").toString(), QStringLiteral("Firma je otvorena samo za pregled."));
    // The suite's other tests share this server.
    sql::Database(server->centralDatabase()).execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"));
}

} // namespace
} // namespace zuv
