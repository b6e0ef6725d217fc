/*
 * Exercises the start-up dialog and its model from outside, on a shown host widget: the login's
 * wait against a server process, a dialog that goes in mid-run, and the selector's checks with
 * stubbed steps. Both fixtures launch a detached coroutine that writes its outcome into members,
 * while the test body spins the event loop with QTest::qWaitFor until the dialog or the outcome
 * shows up. The tests find the dialog as a child of the host, read its model through status(), and
 * act with clicks and keys. Whatever shapes a run has to be set up before it is started.
 */
#include "app/shell/zuv_startup_status.h"

#include "app/session/zuv_task_wait.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/widgets/zuv_icon.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>

using namespace zuv;

namespace {

// Looks synchronous to the caller: the wait spins the event loop for up to 10 seconds. A timeout
// is recorded as a test failure but does not stop the function.
QJsonObject post(const QString& url, const QJsonObject& body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(request, QJsonDocument(body).toJson());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    // Anything that does not parse as a JSON object comes out as an empty object, so a later
    // value("token").toString() gives an empty string instead of failing here.
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// Gives each test its own server process, host window and login token, so status answers planted
// by one test cannot reach another.
class SchemaWaitTest : public ::testing::Test
{
protected:
    // A server that did not start leaves the token empty here; the tests therefore assert
    // isRunning() first, which reports the server's own error text.
    SchemaWaitTest()
    {
        m_host.resize(900, 700);
        m_host.show();
        const QJsonObject login = post(m_server.url() + "/login", {{"user_name", test::ZuvServerProcess::demoUserName()},
                                                                   {"password", m_server.demoPassword()}});
        m_token = login.value("token").toString();
    }

    // The next `times` status answers of the server are this object.
    void statusAnswers(const QJsonObject& status, int times)
    {
        // The planted body is itself JSON carried as a string inside the JSON request, hence the
        // inner serialisation. Once `times` answers are used up, the server's own status is served
        // again.
        post(m_server.url() + "/__faults/set", {{"method", "GET"}, {"path", "/database-schema/status"}, {"status", 200},
                                                {"times", times},
                                                {"body", QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact))}});
    }

    // Starts the wait; the outcome is the failure text, or empty when the login may go on.
    void start()
    {
        // Cleared before the launch, since the coroutine runs at once up to its first real
        // suspension and may set both before start() returns.
        m_done = false;
        m_failure.clear();
        // The fixture comes in as a parameter, not as a capture: parameters are kept in the
        // coroutine's frame, while a capture would sit in the temporary lambda, gone after this
        // statement. The returned task is dropped and the coroutine runs on by itself.
        [](SchemaWaitTest* self) -> QCoro::Task<> {
            // Another exception type would skip the flag below, and the test would see its wait
            // for m_done run out.
            try {
                QCoro::Task<> waiting = waitForSchemaServerAtLogin(&self->m_host, self->m_server.url(), self->m_token);
                co_await waiting;
            } catch (const AppError& e) {
                self->m_failure = e.message();
            }
            // Set last, so that whoever sees m_done can already read the final m_failure.
            self->m_done = true;
        }(this);
    }

    // Null while no dialog is open. Looked up afresh on each call, so no pointer is kept to a
    // dialog that has gone.
    ZuvStartupDialog* dialog() const { return m_host.findChild<ZuvStartupDialog*>(); }

    // Declared before the host: it is up when the constructor body logs in, and it is destroyed
    // after the host and a dialog still open in it.
    test::ZuvServerProcess m_server;
    QWidget m_host;
    QString m_token;
    bool m_done = false;
    QString m_failure;
};

// No status answer is planted, so the server's own one decides, and the wait has to return without
// failure text.
TEST_F(SchemaWaitTest, ServerThatIsNotBlockedShowsNoDialog)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_FALSE(m_token.isEmpty());
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_done; }, 20000));
    EXPECT_TRUE(m_failure.isEmpty()) << m_failure.toStdString();
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SchemaWaitTest, UpgradeInProgressIsShownUntilItEndsAndTheDialogClosesByItself)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    // Two blocked answers and then the server's own: the first is enough to open the dialog, and
    // the end of the supply plays the end of the upgrade.
    statusAnswers({{"ok", true}, {"blocked", true}, {"message", "Nadogradnja tabele ROBA (2/5)"}}, 2);
    start();
    // Also wakes on m_done, so a wait that fails early ends here at once and the next assertion
    // prints its text, instead of 20 seconds passing first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr || m_done; }, 20000));
    ASSERT_NE(dialog(), nullptr) << m_failure.toStdString();
    ASSERT_EQ(dialog()->status()->steps().size(), 1);
    EXPECT_EQ(dialog()->status()->steps()[0].title, QString("Nadogradnja strukture baze"));
    EXPECT_TRUE(dialog()->status()->steps()[0].requiredForWork);
    // The text of the status answer's "message" field reaches the model unchanged.
    EXPECT_EQ(dialog()->status()->message(), QString("Nadogradnja tabele ROBA (2/5)"));
    test::saveScreenshot(&m_host, "schema_wait_at_login");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_done; }, 20000));
    EXPECT_TRUE(m_failure.isEmpty()) << m_failure.toStdString();
    // Waited for separately, because the caller may have its answer while the dialog widget is
    // still a child of the host.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 15000));
}

// With can_retry false the step fails straight away; the test meets no recovery question that it
// would have to answer.
TEST_F(SchemaWaitTest, FailedUpgradeWithoutRetryNeedsTheSupervisor)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    statusAnswers({{"ok", true}, {"blocked", true}, {"failed", true}, {"can_retry", false}}, 5);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 20000));
    // The error is an optional: a step without one compares unequal here, so the check fails
    // cleanly instead of reading an empty optional.
    EXPECT_EQ(dialog()->status()->steps()[0].error, QString("Potrebna je provera supervizora."));
    EXPECT_EQ(dialog()->button()->text(), QString("Nazad na izbor firme"));
    // After a failed required step the dialog stays until the operator leaves it, so m_done comes
    // only after this click.
    QTest::mouseClick(dialog()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_done; }, 15000));
    EXPECT_EQ(m_failure, QString("Server nije spreman za rad.")) << "the step's own text stays in the dialog";
}

// With can_retry true the operator is asked before anything is recovered; the refusal ends the
// step with an error of its own.
TEST_F(SchemaWaitTest, RecoveryIsAskedAndRefusingItEndsTheLogin)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    statusAnswers({{"ok", true}, {"blocked", true}, {"failed", true}, {"can_retry", true}, {"diagnostic", "ALTER TABLE roba nije uspeo"}}, 5);
    start();
    ZuvConfirmDialog* question = nullptr;
    // The predicate stores what it finds, so the pointer is set when the wait succeeds. The object
    // name tells this question from other confirm dialogs under the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_host.findChild<ZuvConfirmDialog*>("schemaRecoveryQuestion")) != nullptr; }, 20000));
    bool diagnosticShown = false;
    // The leading line break in the compared text demands that the diagnostic stands on a line of
    // its own, at the end of a label that has other text before it.
    for (QLabel* l : question->findChildren<QLabel*>())
        diagnosticShown = diagnosticShown || l->text().endsWith("\nALTER TABLE roba nije uspeo");
    EXPECT_TRUE(diagnosticShown);
    QPushButton* stop = nullptr;
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == "Prekini prijavu")
            stop = b;
    // The button is found by its caption; a changed caption stops the test here rather than
    // clicking on null.
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 20000));
    EXPECT_EQ(dialog()->status()->steps()[0].error, QString("Oporavak nije pokrenut."));
    // Escape works as the way back now that the run has finished. The next test shows the same key
    // being ignored while a step still runs.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_done; }, 15000));
    EXPECT_EQ(m_failure, QString("Server nije spreman za rad.")) << "the step's own text stays in the dialog";
}

TEST_F(SchemaWaitTest, StoppingTheWaitEndsTheLoginWithItsText)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    // Far more blocked answers than the test can use up, so the wait cannot end by the server
    // becoming ready; stopping it is the way out.
    statusAnswers({{"ok", true}, {"blocked", true}}, 1000);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 20000));
    QTest::keyClick(dialog(), Qt::Key_Escape); // swallowed while the step runs
    EXPECT_FALSE(m_done);
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    // The click just asks for the stop. The run counts as finished once the waiting step has
    // noticed it and ended, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog()->status()->finished(); }, 20000));
    EXPECT_EQ(dialog()->status()->steps()[0].error, QString("Prijava je prekinuta."));
    // Stopping leaves the dialog open with the step's error in it, so the login gets its failure
    // after this second click.
    QTest::mouseClick(dialog()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_done; }, 15000));
    EXPECT_EQ(m_failure, QString("Server nije spreman za rad.")) << "the step's own text stays in the dialog";
}

// The window under a running start-up dialog is replaced (an automatic logout): the dialog goes
// while a step still waits. The routine finishes against a disposed model, whose later phases
// yield false at once, and the caller gets false.
TEST(StartupStatus, DialogThatGoesWhileAStepRunsLeavesADisposedModel)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    // Acts as a gate: the step waits on its future, and the test picks the moment the step ends by
    // calling finish(). Shared, because the step's closure and the test body both hold it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Optionals keep "not reached yet" apart from an answer of false, which is what two of them
    // are expected to hold.
    std::optional<bool> firstStep, laterStep, result;
    // Turns null when the model is destroyed, so the test can watch its lifetime without
    // prolonging it.
    QPointer<ZuvStartupStatus> model;
    [](QWidget* where, std::shared_ptr<QPromise<void>> gate, std::optional<bool>* first, std::optional<bool>* later,
       std::optional<bool>* answer, QPointer<ZuvStartupStatus>* seen) -> QCoro::Task<> {
        // A coroutine lambda reads its captures from the closure object, so the closure must
        // outlive the run. Held as a local, it lives in the outer coroutine's frame until the
        // dialog has answered.
        const std::function<QCoro::Task<>(ZuvStartupStatus*)> routine = [gate, first, later, seen](ZuvStartupStatus* status) -> QCoro::Task<> {
            *seen = status;
            // Kept as a named local for the same reason: the step still reads `gate` after the
            // dialog has gone.
            const std::function<QCoro::Task<>()> waiting = [gate]() -> QCoro::Task<> {
                QFuture<void> opened = gate->future();
                co_await opened;
            };
            // This phase began before the disposal and its step ends normally, so it still yields
            // true.
            QCoro::Task<bool> step = status->phase(QStringLiteral("Čekanje"), waiting, true);
            *first = co_await step;
            const std::function<QCoro::Task<>()> nothing = []() -> QCoro::Task<> { co_return; };
            QCoro::Task<bool> next = status->phase(QStringLiteral("Posle"), nothing);
            *later = co_await next;
            // These three calls change state in a live model. On the disposed one they must emit
            // nothing, which the counter below proves.
            status->update(QStringLiteral("ne menja ništa"));
            status->offerOtherYear([] {});
            status->cancel();
        };
        QCoro::Task<bool> showing = showZuvStartupStatus(where, routine);
        *answer = co_await showing;
    }(&host, promise, &firstStep, &laterStep, &result, &model);
    ZuvStartupDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = host.findChild<ZuvStartupDialog*>()) != nullptr; }, 15000));
    // Ends the dialog's surface from outside, with no button pressed and the step still waiting at
    // the gate.
    ZuvDialogSurface::of(dialog)->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<ZuvStartupDialog*>() == nullptr; }, 15000));
    // The dialog is gone but the model is not: the running routine still has a hold on it.
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->disposed());
    // Whoever listened went with the dialog: the rest of the run is told to nobody.
    int toldLater = 0;
    // Connected after the dialog has gone and before the gate opens, so it counts just what the
    // rest of the routine would announce.
    QObject::connect(model, &ZuvStartupStatus::changed, &host, [&] { ++toldLater; });
    promise->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(*result);
    EXPECT_EQ(firstStep, std::optional<bool>(true));
    EXPECT_EQ(laterStep, std::optional<bool>(false));
    EXPECT_EQ(toldLater, 0);
    EXPECT_FALSE(model) << "the model goes with the last one holding it";
}

// Feeds the selector's checks with stubs that note their run in m_ran, so a test can compare which
// steps ran and in what order. By default each stub succeeds at once; tests set the two outcome
// fields or replace a stub.
class SelectorChecksTest : public ::testing::Test
{
protected:
    SelectorChecksTest()
    {
        m_host.resize(900, 700);
        m_host.show();
        m_checks.mounted = &m_host;
        m_checks.schema = [this]() -> QCoro::Task<> {
            m_ran.append("schema");
            // Thrown inside a coroutine, so it surfaces where the step is awaited and not where
            // the function is called.
            if (m_schemaFails)
                throw AppError(QStringLiteral("Otvaranje baze je prekinuto."));
            co_return;
        };
        m_checks.loadIdentity = [this]() -> QCoro::Task<> {
            m_ran.append("identity");
            co_return;
        };
        m_checks.loadFglobal = [this](bool force) {
            // The exclamation mark records that a forced refresh was asked for; without it the
            // order check in the first test would fail.
            m_ran.append(force ? "fglobal!" : "fglobal");
            return QtFuture::makeReadyFuture(QVariantMap{{"NAZIV", "Demo"}});
        };
        m_checks.ensureStartupCaches = [this](std::function<void(const QString&, const QString&)> progress) {
            m_ran.append("caches");
            // Reports progress before the result exists, as a loader does while it works.
            progress("roba", "učitano 10 redova");
            return QtFuture::makeReadyFuture(m_cacheErrors);
        };
        m_checks.checkVersionsAndRefresh = [this](std::function<bool()> mayApply, std::function<void(const QString&)> refreshed) {
            // Asks mayApply while the host is still there, so a plain "versions" entry also proves
            // that the check answered true.
            m_ran.append(mayApply() ? "versions" : "versions-not-mounted");
            refreshed("partner");
            return QtFuture::makeReadyFuture();
        };
    }

    // Runs the checks in the dialog; the dialog's answer once it has one.
    void run()
    {
        // Drops the answer of an earlier run; otherwise a second run in the same test would take
        // the old one for its own.
        m_result.reset();
        // A test that ends with the dialog still open lets it answer after the fixture has gone.
        [](SelectorChecksTest* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            // The stubs are copied at the start, so replacing one in m_checks after run() has no
            // effect. The copies still point to the fixture: m_schemaFails and m_cacheErrors are
            // read when their step runs.
            const ZuvSelectorStartupChecks checks = self->m_checks;
            const std::function<QCoro::Task<>(ZuvStartupStatus*)> routine = [checks](ZuvStartupStatus* status) {
                return runZuvSelectorStartupChecks(status, checks);
            };
            QCoro::Task<bool> showing = showZuvStartupStatus(&self->m_host, routine);
            const bool result = co_await showing;
            // Must be asked before `self` is touched: after the fixture's end `self` dangles,
            // while the coroutine's own share of the flag stays valid.
            if (*alive)
                self->m_result = result;
        }(this, m_alive);
    }
    // Runs before the members are destroyed. The host takes an open dialog with it, and an answer
    // coming from that already finds the flag false.
    ~SelectorChecksTest() override { *m_alive = false; }

    // The server's structure is awaited until the flag is set.
    void holdSchemaUntil(const bool* done)
    {
        // Captures just the pointer, so the caller's flag must outlive the run.
        m_checks.schema = [done]() -> QCoro::Task<> {
            while (!*done) {
                // Sleeping hands control back to the event loop between looks, so the dialog keeps
                // painting and taking input. The loop heeds the flag alone, not a cancelled run.
                QCoro::Task<> waiting = zuvSleep(std::chrono::milliseconds(10));
                co_await waiting;
            }
        };
    }

    ZuvStartupDialog* dialog() const { return m_host.findChild<ZuvStartupDialog*>(); }
    // Needs an open dialog; call it after a wait that has seen one.
    QStringList titles() const
    {
        QStringList out;
        for (const ZuvStartupStep& s : dialog()->status()->steps())
            out.append(s.title);
        return out;
    }

    QWidget m_host;
    ZuvSelectorStartupChecks m_checks;
    QStringList m_ran;
    bool m_schemaFails = false;
    // Table name to error text; an empty map means that all tables loaded.
    QMap<QString, QString> m_cacheErrors;
    std::optional<bool> m_result;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Nobody clicks here: a run without errors has to answer true and close unaided.
TEST_F(SelectorChecksTest, AllChecksSucceedAndTheDialogClosesByItself)
{
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
    EXPECT_TRUE(*m_result);
    EXPECT_EQ(m_ran, (QStringList{"schema", "identity", "fglobal!", "caches", "versions"}));
}

// A required step that fails ends the run, so no later title appears and the way back answers
// false.
TEST_F(SelectorChecksTest, FailedSchemaStepIsTheOnlyStepAndSendsBack)
{
    m_schemaFails = true;
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
    EXPECT_EQ(titles(), QStringList{"Struktura baze na serveru"});
    EXPECT_EQ(dialog()->button()->text(), QString("Nazad na izbor firme"));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
    EXPECT_FALSE(*m_result);
}

TEST_F(SelectorChecksTest, CacheErrorsOfTwoTablesAreAWarningWithOneLineEach)
{
    // QMap iterates in key order, so "partner" comes before "roba" in the joined error text
    // whatever the order of insertion.
    m_cacheErrors = {{"partner", "nema tabele"}, {"roba", "oštećen fajl"}};
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
    const QList<ZuvStartupStep>& steps = dialog()->status()->steps();
    // All five steps are listed although the fourth failed: the cache step is not required, so the
    // version check still ran after it.
    ASSERT_EQ(steps.size(), 5);
    EXPECT_EQ(steps[3].title, QString("Lokalni šifarnici — učitavanje u memoriju"));
    EXPECT_EQ(steps[3].error, QString("partner: nema tabele\nroba: oštećen fajl"));
    EXPECT_EQ(dialog()->status()->message(), QString("Priprema je završena sa upozorenjima. Pogledajte detalje ispod."));
    EXPECT_EQ(dialog()->button()->text(), QString("Nastavi"));
    // The finished rows stay as they are: the error text can be selected and copied.
    QPointer<QLabel> error;
    for (QLabel* label : dialog()->findChildren<QLabel*>()) {
        if (label->text() == u"partner: nema tabele\nroba: oštećen fajl")
            error = label;
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Selects seven characters from position 0, which is exactly "partner". The selection belongs
    // to this label object, so a rebuilt row would lose it.
    error->setSelection(0, 7);
    QTest::qWait(1300); // a fixed time on purpose, past the dialog's one-second tick: the finished rows are not rebuilt
    ASSERT_TRUE(error) << "rebuilt after the end";
    EXPECT_EQ(error->selectedText(), QString("partner"));
    test::saveScreenshot(&m_host, "startup_checks_warning");
    QTest::mouseClick(dialog()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
    // Warnings alone do not block work: the same button that sends back after a required failure
    // answers true here.
    EXPECT_TRUE(*m_result);
}

// Over the 480 px login window the dialog narrows to the room it has: every row, the message and
// the button stay inside the window and inside the dialog's own box.
TEST_F(SelectorChecksTest, DialogOverANarrowWindowFitsInsideIt)
{
    m_host.resize(480, 680);
    m_cacheErrors = {{"roba", "oštećen fajl"}};
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
    // The box and its parts follow on the next layout pass; the checks below say what is not in place.
    const auto partsInside = [&] {
        // Both rectangles are brought into the dialog's coordinates, since the parts may be nested
        // in other widgets and their own positions would not compare.
        for (const QWidget* part : {static_cast<QWidget*>(dialog()->findChild<QScrollArea*>()), static_cast<QWidget*>(dialog()->button())})
            if (!dialog()->rect().contains(QRect(part->mapTo(dialog(), QPoint(0, 0)), part->size())))
                return false;
        return true;
    };
    (void)QTest::qWaitFor([&] {
        return m_host.rect().contains(QRect(dialog()->mapTo(&m_host, QPoint(0, 0)), dialog()->size())) && partsInside();
    }, 30000);
    // Measured again after the wait, so a layout that never settled fails below with its actual
    // numbers.
    const QRect box(dialog()->mapTo(&m_host, QPoint(0, 0)), dialog()->size());
    EXPECT_TRUE(m_host.rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    for (const QWidget* part : {static_cast<QWidget*>(dialog()->findChild<QScrollArea*>()), static_cast<QWidget*>(dialog()->button())}) {
        const QRect inner(part->mapTo(dialog(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(dialog()->rect().contains(inner)) << inner.x() << "," << inner.y() << " " << inner.width() << "x" << inner.height();
    }
    test::saveScreenshot(&m_host, "startup_checks_narrow_window");
    QTest::mouseClick(dialog()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
}

// With the program's own look (padded, raised buttons) over the login window, the closing button
// ("Nastavi" after warnings, the wider "Nazad na izbor firme" after a failure) keeps its room
// inside the box, clear of the list above it and of the frame below it, and nothing is cut.
TEST_F(SelectorChecksTest, ProgramLookKeepsTheButtonOffTheFrameAndNothingIsCut)
{
    ZuvWidgetRules::ensureInstalled();
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    // The look is set for the whole application. The guard undoes it on each way out, including
    // the early return of a failed ASSERT, so later tests do not inherit it.
    auto restore = qScopeGuard([&] {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
    AppAppearanceTheme::apply(AppAppearanceController::instance());
    m_host.resize(480, 680);
    const struct
    {
        bool fails;
        const char* button;
        const char* screenshot;
    } cases[] = {
        {false, "Nastavi", "startup_checks_program_look"},
        {true, "Nazad na izbor firme", "startup_checks_program_look_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        m_result.reset();
        m_schemaFails = c.fails;
        // Set in both rounds but decisive in the first: in the second the schema step fails and
        // the caches are never loaded.
        m_cacheErrors = {{"roba", "oštećen fajl"}};
        run();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
        // The button takes the focus after the frame; its focused look must not squeeze the box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog()->button()->hasFocus(); }, 15000));
        ASSERT_EQ(dialog()->button()->text(), QString::fromUtf8(c.button));
        QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
        QCoreApplication::processEvents();
        test::saveScreenshot(&m_host, QString::fromLatin1(c.screenshot));
        const QRect button(dialog()->button()->mapTo(dialog(), QPoint(0, 0)), dialog()->button()->size());
        const QRect list(dialog()->findChild<QScrollArea*>()->mapTo(dialog(), QPoint(0, 0)), dialog()->findChild<QScrollArea*>()->size());
        // QRect::bottom() is the last row inside the rectangle, so a strict comparison means that
        // the two share no row.
        EXPECT_GT(button.top(), list.bottom());
        // With a height of 400 and a bottom margin of 16, the button's last row may be 383 at
        // most: 383 + 16 = 399, leaving rows 384 to 399 free.
        EXPECT_LE(button.bottom() + dialog()->layout()->contentsMargins().bottom(), dialog()->height() - 1)
            << button.bottom() << " of " << dialog()->height();
        // A layout short of room squeezes widgets below their preferred height; this catches that
        // even when the positions look right.
        EXPECT_GE(dialog()->button()->height(), dialog()->button()->sizeHint().height());
        const QStringList cut = test::clippedTexts(dialog());
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
        QTest::keyClick(dialog()->button(), Qt::Key_Return);
        // Waits for the dialog to go as well as for the answer; otherwise the next round's
        // dialog() could still find this one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value() && !dialog(); }, 15000));
    }
}

TEST_F(SelectorChecksTest, PrekiniIsOfferedOnlyWhileTheServersStructureIsAwaited)
{
    bool schemaDone = false;
    holdSchemaUntil(&schemaDone);
    // Left unfinished until the end, so the run stands still in the FGLOBAL step while the button
    // is checked.
    auto fglobal = std::make_shared<QPromise<QVariantMap>>();
    m_checks.loadFglobal = [fglobal](bool) {
        fglobal->start();
        return fglobal->future();
    };
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr && !dialog()->status()->steps().isEmpty(); }, 15000));
    EXPECT_TRUE(dialog()->cancelButton()->isVisible());
    // While the server's structure is awaited the rows, the bar and the message stand above
    // "Prekini", none of them under it.
    const auto area = [&] {
        QWidget* list = dialog()->findChild<QScrollArea*>();
        return QRect(list->mapTo(dialog(), QPoint(0, 0)), list->size());
    };
    const auto cancelTop = [&] { return dialog()->cancelButton()->mapTo(dialog(), QPoint(0, 0)).y(); };
    // The new layout arrives some event-loop turns after the step appears, so the positions are
    // waited for rather than read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelTop() > area().bottom() && dialog()->cancelButton()->y() + dialog()->cancelButton()->height() <= dialog()->height(); }, 5000))
        << "Prekini at " << cancelTop() << ", the rows down to " << area().bottom() << ", the box " << dialog()->height() << " high";
    test::saveScreenshot(&m_host, "startup_checks_awaiting_structure");
    schemaDone = true;
    // Structure, basic data and FGLOBAL make three. The third is held by the promise, so the count
    // cannot run past 3 before it is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog()->status()->steps().size() == 3; }, 15000));
    EXPECT_FALSE(dialog()->cancelButton()->isVisible()) << "FGLOBAL ends by its own time-out";
    // The result has to be added before finish(); a finished promise takes no more results.
    fglobal->addResult(QVariantMap{{"ID", "*"}});
    fglobal->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
    EXPECT_TRUE(*m_result);
}

namespace {

// The mark of each step row, top to bottom, as painted.
QList<QLabel*> stepMarks(QWidget* dialog)
{
    QList<QLabel*> marks = dialog->findChildren<QLabel*>(QStringLiteral("stepMark"));
    // The order of findChildren follows the object tree, not the screen. Sorting by global y makes
    // index 3 the fourth row from the top.
    std::sort(marks.begin(), marks.end(), [](QLabel* a, QLabel* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    return marks;
}

// Whether the label shows the glyph at the full 19 px in the colour, pixel for pixel as a glyph of
// that size would be painted on the label's ground.
bool showsGlyph(QLabel* mark, ZuvIcon glyph, const QColor& colour)
{
    // Both images use the same format without alpha, so the comparison sees final colours only.
    const QImage shown = mark->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    // Taken from the grabbed image, so that on a scaled screen 19 logical pixels cover the same
    // device pixels in both.
    expected.setDevicePixelRatio(shown.devicePixelRatio());
    expected.fill(mark->palette().color(mark->backgroundRole()));
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&expected);
        painter.drawPixmap(0, 0, zuvIcon(glyph, colour).pixmap(19, 19));
    }
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
            // Tolerates small rounding in the painting: the channel differences may add up to 24,
            // so 8 in each channel passes and 9 in each (27) does not.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                return false;
            // Counts the expected pixels that differ from the ground. Without it an icon that
            // failed to load would match an empty label.
            inked += b != mark->palette().color(mark->backgroundRole());
        }
    }
    return inked > 20;
}

} // namespace

// Each row starts with its 19 px mark: an hourglass in the text colour while the step runs, then a
// green check, or a red cross for a failed step.
TEST_F(SelectorChecksTest, EachStepShowsAnHourglassWhileItRunsThenItsOutcome)
{
    bool schemaDone = false;
    holdSchemaUntil(&schemaDone);
    m_cacheErrors = {{"roba", "oštećen fajl"}};
    run();
    // The held schema step keeps the list at one row, so index 0 is surely the running one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr && stepMarks(dialog()).size() == 1 && stepMarks(dialog())[0]->isVisible(); }, 15000));
    QLabel* running = stepMarks(dialog())[0];
    EXPECT_EQ(running->size(), QSize(19, 19));
    const QColor text = running->palette().color(QPalette::WindowText);
    // The mark is looked up again on each try, because the rows can be rebuilt while a step runs
    // and an older pointer would dangle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsGlyph(stepMarks(dialog())[0], ZuvIcon::Hourglass, text); }, 5000))
        << "the running step shows no hourglass";
    // The picture once the box has laid out its rows above "Prekini".
    const auto settled = [&] {
        QWidget* list = dialog()->findChild<QScrollArea*>();
        return dialog()->cancelButton()->mapTo(dialog(), QPoint(0, 0)).y() > list->mapTo(dialog(), QPoint(0, 0)).y() + list->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
    test::saveScreenshot(&m_host, "startup_checks_step_running");
    schemaDone = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
    // The model may be finished before its rows are on screen, so the marks are awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepMarks(dialog()).size() == 5 && stepMarks(dialog())[4]->isVisible(); }, 15000));
    const QList<QLabel*> marks = stepMarks(dialog());
    for (int i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i]->size(), QSize(19, 19)) << i;
        // Index 3 is the cache step, the one given an error above. The fifth step ran after it and
        // must still show a check.
        if (i == 3)
            EXPECT_TRUE(showsGlyph(marks[i], ZuvIcon::Close, QColor(0xc6, 0x28, 0x28))) << "the failed step shows no red cross";
        else
            EXPECT_TRUE(showsGlyph(marks[i], ZuvIcon::Check, QColor(0x2e, 0x7d, 0x32))) << "step " << i << " shows no green check";
    }
    const auto grown = [&] {
        QWidget* list = dialog()->findChild<QScrollArea*>();
        return dialog()->button()->mapTo(dialog(), QPoint(0, 0)).y() > list->mapTo(dialog(), QPoint(0, 0)).y() + list->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(grown, 5000));
    test::saveScreenshot(&m_host, "startup_checks_step_marks");
    QTest::keyClick(dialog()->button(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_result.has_value(); }, 15000));
}

TEST_F(SelectorChecksTest, AfterAYearSwitchTheFirmsBasicDataAreNotLoaded)
{
    // An empty function leaves the step out altogether: no row is shown for it, not even a skipped
    // one.
    m_checks.loadIdentity = {};
    m_checks.loadFglobal = [](bool) -> QFuture<QVariantMap> {
        // The future already holds the exception, which is thrown where the step awaits it, just
        // like a failed load.
        return QtFuture::makeExceptionalFuture<QVariantMap>(std::make_exception_ptr(AppError(QStringLiteral("FGLOBAL nije učitan."))));
    };
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->status()->finished(); }, 15000));
    EXPECT_EQ(titles(), (QStringList{"Struktura baze na serveru", "Parametri firme (FGLOBAL)"}));
    EXPECT_TRUE(dialog()->status()->hasBlockingErrors());
    // The replaced FGLOBAL stub notes nothing, so "schema" stands alone; neither the caches nor
    // the versions were reached. The dialog is still open when the test ends.
    EXPECT_EQ(m_ran, QStringList{"schema"});
}

} // namespace
