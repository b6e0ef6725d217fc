// The local step against a scripted transfer program: every row of the exchange's failure table,
// on a short preparation clock, and the password that reaches the program in its request line only.

#include "admin/data/zuv_database_transfer.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace zuv::admin {
namespace {

using zuv::test::runTask;

// The program's part is played by this script; the scenario is the Access file's name.
const char* kScript = R"PY(#!/usr/bin/env python3
import json, os, sys, time
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
open(os.path.join(os.getcwd(), "started"), "w").write(" ".join(sys.argv[1:]))
line = sys.stdin.readline()
req = json.loads(line)
s = req["config"].get("file", "")
cancel = req["cancel_file"]
if s == "prepare_forever":
    while True:
        out({"phase": "prepare"}); time.sleep(0.1)
elif s == "no_phase_then_long":
    out({"message": "Radim"}); time.sleep(1.6); out({"done": True, "result": {"ok": 1}})
elif s == "ignore_cancel_prepare":
    while True:
        out({"phase": "prepare"}); time.sleep(0.1)
elif s == "cancel_after_prepare":
    out({"phase": "work", "message": "Radim", "total": 10, "done": 2})
    while not os.path.exists(cancel):
        time.sleep(0.05)
    out({"phase": "work", "message": "cancel=" + open(cancel).read()})
    out({"done": True, "cancelled": True})
elif s == "ignore_cancel_work":
    out({"phase": "work", "message": "Radim"})
    time.sleep(120)
elif s == "total_zero":
    out({"phase": "work", "message": "Bez broja", "total": 0}); out({"done": True, "result": {"rows": 0}})
elif s == "result_and_error":
    out({"phase": "work"}); out({"done": True, "result": {}, "error": "Greška programa"})
elif s == "exit3":
    out({"phase": "work"}); sys.exit(3)
elif s == "last_final_wins":
    out({"done": True, "error": "prva"}); out({"done": True, "result": {"which": "druga"}})
elif s == "bad_line":
    sys.stdout.write("ovo nije json\n"); out({"done": True, "result": {}})
elif s == "echo":
    out({"phase": "work"})
    out({"done": True, "result": {"line": line, "argv": sys.argv[1:], "env": "\n".join(os.environ.values())}})
elif s == "error_with_password":
    out({"phase": "work"}); out({"done": True, "error": "veza odbijena za lozinku " + req["config"]["password"]})
)PY";

// Each test picks a scenario by name. runScenario sends the name as the "file" setting, the
// service starts the script and writes the request to its standard input, and the script chooses
// its part from that field. What it prints comes back through the progress object, the returned
// result or an exception. Every test has its own temporary folder, so the files it finds in work()
// are its own.
class LocalStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script's first line starts python3 through env, so without it no scenario can run.
        // Skipping here also keeps the test body from running.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        m_program = m_dir.filePath(QStringLiteral("fake_transfer.py"));
        QFile script(m_program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kScript);
        // Closing writes the whole script to disk before anything can start it.
        script.close();
        // The script is started as a program in its own right, which needs the right to execute.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Set in the test process itself, so it would hold for later tests too; TearDown takes it
        // away.
        qputenv("ZUV_TRANSFER_PROGRAM", m_program.toUtf8());
        QDir().mkpath(work());
    }
    void TearDown() override
    {
        qunsetenv("ZUV_TRANSFER_PROGRAM");
    }

    // The script writes "started" to its current folder and the tests look for that file here, so
    // the service has to run the program in this folder.
    QString work() const { return m_dir.filePath(QStringLiteral("work")); }

    // The scenario name overwrites any "file" the caller put in the settings. Errors and cancels
    // pass through to the caller as exceptions.
    QJsonObject runScenario(const QString& scenario, ZuvDatabaseProgress& progress, QJsonObject settings = {})
    {
        settings.insert(QStringLiteral("file"), scenario);
        // The first time is the limit for the preparation in milliseconds: 1000 gives the "1
        // sekundi" in the expected message. The service is local, which is sound because runTask
        // returns only when the step has ended.
        ZuvDatabaseService service({}, {}, {}, {}, {1000, 300, 300});
        return runTask(service.local(QStringLiteral("export"), m_dir.filePath(QStringLiteral("a.zip")), settings, QStringLiteral("Access"),
                                     &progress, QJsonObject{{"tables", QJsonArray()}}, work()));
    }

    // Turns the outcome into one text that can be compared: empty for success, "cancelled" for a
    // cancel, otherwise the error's message.
    QString failureOf(const QString& scenario, QJsonObject settings = {})
    {
        ZuvDatabaseProgress progress;
        try {
            runScenario(scenario, progress, settings);
        } catch (const ZuvDatabaseCancelled&) {
            // A word of its own, so that a cancel cannot be taken for success, which is the empty
            // text.
            return QStringLiteral("cancelled");
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir m_dir;
    QString m_program;
};

TEST_F(LocalStep, TheFailureTableOfTheExchange)
{
    struct Case
    {
        const char* scenario;
        QString failure;
    };
    // Repeated "prepare" lines do not extend the limit. The second scenario sleeps 1.6 s, longer
    // than the 1 s limit, and still succeeds, because a line without that phase ends the
    // preparation. An error beside a result counts as a failure, a later final line replaces an
    // earlier one, and a line that is not JSON fails the step even when a good final line follows.
    const QList<Case> cases{
        {"prepare_forever", QStringLiteral("Lokalni pomoćni program nije završio pripremu u roku od 1 sekundi. Odredište nije menjano.")},
        {"no_phase_then_long", QString()},
        {"result_and_error", QStringLiteral("Greška programa")},
        {"exit3", QStringLiteral("Lokalni prenos nije završen (kod 3).")},
        {"last_final_wins", QString()},
        {"bad_line", QStringLiteral("Lokalni pomoćni program je poslao neispravan red: ovo nije json")},
    };
    // The cases share one work folder, so the check after the loop covers what all of them left
    // behind.
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(QString::fromLatin1(c.scenario)), c.failure) << c.scenario;
    // The schema file goes once the program has exited; nothing else of the step stays.
    EXPECT_TRUE(QDir(work()).entryList({QStringLiteral("schema-*")}, QDir::Files).isEmpty());
}

TEST_F(LocalStep, ProgressLinesShowRowsAndAZeroTotalShowsOnlyTheMessage)
{
    ZuvDatabaseProgress progress;
    // Each change is recorded as it happens, because a later line replaces the message and the
    // percentage.
    QList<std::pair<QString, std::optional<double>>> seen;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] { seen.append({progress.message(), progress.percent()}); });
    EXPECT_EQ(runScenario(QStringLiteral("total_zero"), progress).value(QStringLiteral("rows")).toInt(), 0);
    // A total of 0 gives no percentage at all rather than 0 or a division by zero.
    ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& s) { return s.first == u"Bez broja" && !s.second; }));

    ZuvDatabaseProgress rows;
    QString lastWithRows;
    // The script reports 2 done of 10, so the row text must read 2/10 and the percentage 20.
    // Cancelling at exactly this text lets the script go on: it waits in a loop until the cancel
    // file exists.
    QObject::connect(&rows, &ZuvDatabaseProgress::changed, [&] {
        if (rows.message().contains(QStringLiteral("Redova")) && rows.percent())
            lastWithRows = rows.message() + QStringLiteral(" @") + QString::number(*rows.percent());
        if (rows.message() == u"Radim\nRedova: 2/10")
            static_cast<void>(rows.cancel());
    });
    try {
        runScenario(QStringLiteral("cancel_after_prepare"), rows);
        FAIL() << "the cancel was not reported";
    } catch (const ZuvDatabaseCancelled&) {
    }
    EXPECT_EQ(lastWithRows, QStringLiteral("Radim\nRedova: 2/10 @20"));
    // After the preparation a cancel only writes the file, which the program read.
    const QStringList cancels = QDir(work()).entryList({QStringLiteral("cancel-*")}, QDir::Files);
    // The cancel file is still there after the step, unlike the schema file, so its content can be
    // read.
    ASSERT_EQ(cancels.size(), 1);
    QFile file(QDir(work()).filePath(cancels.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("cancel"));
}

TEST_F(LocalStep, ACancelInThePreparationEndsAProgramThatIgnoresIt)
{
    ZuvDatabaseProgress progress;
    bool asked = false;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] {
        // The start text is shown before the program has sent anything, so a cancel tied to it
        // falls into the preparation.
        if (!asked && progress.message() == u"Pokretanje lokalnog pomoćnog programa…") {
            asked = true;
            // The delay gives the program a moment to start. With the progress object as context,
            // the timer is dropped if that object goes first.
            QTimer::singleShot(100, &progress, [&] { static_cast<void>(progress.cancel()); });
        }
    });
    QElapsedTimer clock;
    clock.start();
    // A cancel must be reported as one, not as the error about the preparation limit.
    EXPECT_THROW(runScenario(QStringLiteral("ignore_cancel_prepare"), progress), ZuvDatabaseCancelled);
    EXPECT_TRUE(asked);
    // The preparation limit is 1000 ms, so an end before 950 ms cannot have come from it.
    EXPECT_LT(clock.elapsed(), 950) << "ended by the kill timer, before the preparation limit";
}

TEST_F(LocalStep, AProgramThatIgnoresACancelAtWorkMayBeEndedAfterTheGrace)
{
    ZuvDatabaseProgress progress;
    bool asked = false;
    bool offered = false;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] {
        if (!asked && progress.message() == u"Radim") {
            asked = true;
            static_cast<void>(progress.cancel());
        }
        // The signal can come again while the offer stands; the flag lets the test accept it once.
        if (progress.canForceEnd() && !offered) {
            offered = true;
            EXPECT_EQ(progress.message(),
                      QStringLiteral("Pomoćni program se još nije zaustavio. Možete ga završiti; odredište neće biti zamenjeno."));
            // Queued, so that the forced end runs after this handler has returned and not inside
            // the signal that called it.
            QTimer::singleShot(0, &progress, [&] { progress.forceEnd(); });
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(runScenario(QStringLiteral("ignore_cancel_work"), progress), ZuvDatabaseCancelled);
    EXPECT_TRUE(offered);
    // The script sleeps for 120 s, so an end within 20 s means that it was stopped and did not
    // finish by itself.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(progress.canForceEnd()) << "the offer ends with the step";
}

TEST_F(LocalStep, ThePasswordTravelsInTheRequestLineOnlyAndIsMaskedInErrors)
{
    const QString password = QStringLiteral("Tajna-lozinka-77");
    ZuvDatabaseProgress progress;
    // The script sends back the line it read, its arguments and the values of its environment, so
    // all three ways in can be searched for the password.
    const QJsonObject result = runScenario(QStringLiteral("echo"), progress, {{"password", password}});
    const QString line = result.value(QStringLiteral("line")).toString();
    EXPECT_TRUE(line.contains(password));
    // A QJsonObject writes its keys sorted, which would put "config" before "kind"; the order
    // expected here has to be made on purpose.
    EXPECT_TRUE(line.startsWith(QStringLiteral("{\"action\":\"export\",\"kind\":\"Access\",\"config\":"))) << line.toStdString();
    EXPECT_TRUE(result.value(QStringLiteral("argv")).toArray().isEmpty());
    EXPECT_FALSE(result.value(QStringLiteral("env")).toString().contains(password));

    // The script puts the password into its own error text, so the masking has to be done on what
    // the program sends. The fixed row of stars does not show the password's length.
    const QString error = failureOf(QStringLiteral("error_with_password"), {{"password", password}});
    EXPECT_EQ(error, QStringLiteral("veza odbijena za lozinku *****"));

    // A line over 8,192 bytes is refused before any program starts.
    QFile::remove(QDir(work()).filePath(QStringLiteral("started")));
    // The password alone has 9,000 characters, so the line passes the limit whatever else it
    // holds. The "started" file of the earlier runs was removed first, so finding none proves that
    // the script did not run.
    EXPECT_EQ(failureOf(QStringLiteral("echo"), {{"password", QString(9000, u'x')}}),
              QStringLiteral("Podešavanja lokalnog prenosa su prevelika."));
    EXPECT_FALSE(QFile::exists(QDir(work()).filePath(QStringLiteral("started"))));
}

// Uses no fixture, as no program is to be started.
TEST(DatabaseTransfer, AForbiddenDirectionFailsBeforeAnyCall)
{
    // If a call were made to this address, its connection error would take the place of the text
    // expected below.
    ZuvDatabaseService service(QStringLiteral("http://127.0.0.1:1"), {}, {}, {});
    ZuvDatabaseProgress progress;
    // The same kind on both sides, and two pairs of different kinds; each must be refused with
    // both names in the message.
    for (const auto& [from, to] : {std::pair{"MySQL", "MySQL"}, {"Access", "PostgreSQL"}, {"PostgreSQL", "Access"}}) {
        try {
            runTask(service.transfer({}, &progress, QString::fromLatin1(from), {}, QString::fromLatin1(to), {}, {}));
            // Reached only when the transfer threw nothing, which is the failure this test looks
            // for.
            ADD_FAILURE() << from << " → " << to;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Nedozvoljen smer prenosa: %1 → %2.").arg(QString::fromLatin1(from), QString::fromLatin1(to)));
        }
    }
    EXPECT_EQ(progress.message(), QStringLiteral("Priprema…")) << "nothing started";
}

} // namespace
} // namespace zuv::admin
