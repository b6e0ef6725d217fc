/*
 * Checks the life of report jobs from start to removal, and the JSON, choice and answer values
 * exchanged with the client. The fixture's table has no sweeper and reads a clock that the tests
 * move, so retention is tested without real waiting. The runs themselves are real threads: a test
 * first waits for a run to ask its question or end, and only then moves the clock or compares
 * states.
 */
#include "reports/host/zuv_report_jobs.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>

#include <atomic>
#include <source_location>
#include <QTest>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The job table with a clock the test moves.
class ReportJobs : public ::testing::Test
{
protected:
    // Makes the folder on disk, so that a test can see the run's end remove it; the job is not
    // started yet.
    std::shared_ptr<ZuvReportJob> job()
    {
        const QString folder = root.filePath(QStringLiteral("zuv-report-%1").arg(++count));
        QDir().mkpath(folder);
        return std::make_shared<ZuvReportJob>(owner, folder);
    }
    // The jobs run on their own threads; a state that never comes fails the test here.
    void waitFor(const std::function<bool()>& condition, std::source_location where = std::source_location::current())
    {
        // A timeout is recorded but does not stop the test. The default argument is evaluated at
        // the call, so the line reported is that of the waiting test.
        EXPECT_TRUE(QTest::qWaitFor(condition, 30000)) << "still waiting at line " << where.line();
    }
    // Goes through a real status request, so each call also renews the job's last-seen time.
    QString state(const QString& id) { return jobs.status(id, owner).object().value(QStringLiteral("state")).toString(); }

    QTemporaryDir root;
    int count = 0;
    // Runs read this from their own threads when they end, so tests move it only while the run has
    // ended or is blocked on its question.
    QDateTime now = QDateTime::currentDateTimeUtc();
    ZuvReportOwner owner{QStringLiteral("Bearer t"), QStringLiteral("00123"), QStringLiteral("2026")};
    // Declared last and so destroyed first: its destructor joins the runs while the clock and the
    // folders still exist. The zero interval leaves purging to requests and explicit calls.
    ZuvReportJobs jobs{[this] { return now; }, std::chrono::milliseconds(0)};
};

TEST_F(ReportJobs, AnEndedJobStaysReadableForTheRetentionTimeThenGoes)
{
    auto j = job();
    jobs.start(QStringLiteral("local-1-1"), j, [](ZuvReportJob&) { return QByteArray("%PDF-1.4"); });
    waitFor([&] { return j->ended(); });
    EXPECT_EQ(state(QStringLiteral("local-1-1")), report::kDone);
    EXPECT_FALSE(QDir(j->folder).exists());
    now = now.addSecs(report::kRetentionSeconds - 1);
    EXPECT_EQ(jobs.status(QStringLiteral("local-1-1"), owner).status, 200);
    // One second past retention, counted from the end of the run; the request made two seconds
    // earlier did not extend it.
    now = now.addSecs(2);
    EXPECT_EQ(jobs.status(QStringLiteral("local-1-1"), owner).status, 404);
}

TEST_F(ReportJobs, ARunThatNeverEndsIsStoppedAndDroppedWithItsFolder)
{
    auto j = job();
    // Waits on a question nobody answers any more.
    jobs.start(QStringLiteral("local-1-2"), j, [](ZuvReportJob& job) {
        job.control.ask({{QStringLiteral("kind"), QStringLiteral("info")}});
        return QByteArray();
    });
    waitFor([&] { return j->control.question().has_value(); });
    EXPECT_EQ(state(QStringLiteral("local-1-2")), report::kQuestion);
    // Each status request counts as the client still being there.
    now = now.addSecs(report::kRetentionSeconds - 10);
    EXPECT_EQ(state(QStringLiteral("local-1-2")), report::kQuestion);
    // The request above renewed the job at retention minus 10 seconds, so it is now unseen for one
    // second more than allowed.
    now = now.addSecs(report::kRetentionSeconds + 1);
    jobs.purge();
    // The record goes at once, while the run may still be stopping; from here the job can be
    // followed only through the test's own pointer.
    EXPECT_EQ(jobs.size(), 0);
    waitFor([&] { return j->ended(); });
    EXPECT_EQ(j->control.state(), report::kCancelled);
    EXPECT_FALSE(QDir(j->folder).exists());
}

TEST_F(ReportJobs, TheTableSweepsItselfWithoutRequests)
{
    // Atomic because the sweeper and the run read it while the test changes it.
    std::atomic<qint64> offset{0};
    ZuvReportJobs sweeping([&] { return QDateTime::currentDateTimeUtc().addSecs(offset); }, std::chrono::milliseconds(5));
    auto j = job();
    sweeping.start(QStringLiteral("local-1-9"), j, [](ZuvReportJob& job) {
        job.control.ask({{QStringLiteral("kind"), QStringLiteral("info")}});
        return QByteArray();
    });
    waitFor([&] { return j->control.question().has_value(); });
    offset = report::kRetentionSeconds + 5;
    // Nothing here sends a request or calls purge, so only the sweeper can empty the table. Both
    // conditions are needed, as the record is dropped before the run has ended.
    waitFor([&] { return sweeping.size() == 0 && j->ended(); });
    EXPECT_EQ(sweeping.size(), 0);
    EXPECT_EQ(j->control.state(), report::kCancelled);
    EXPECT_FALSE(QDir(j->folder).exists());
}

TEST_F(ReportJobs, FailuresEndInTheStatusNeverInTheCaller)
{
    auto failing = job();
    jobs.start(QStringLiteral("local-1-3"), failing, [](ZuvReportJob&) -> QByteArray { throw ZuvError(QStringLiteral("Pukla veza")); });
    waitFor([&] { return failing->ended(); });
    const QJsonObject status = jobs.status(QStringLiteral("local-1-3"), owner).object();
    EXPECT_EQ(status.value(QStringLiteral("state")).toString(), report::kError);
    EXPECT_EQ(status.value(QStringLiteral("error")).toString(), QStringLiteral("Pukla veza"));
    EXPECT_TRUE(status.value(QStringLiteral("question")).isNull());
    // The run threw before returning any bytes, so no PDF was stored and the request is refused.
    EXPECT_EQ(jobs.pdf(QStringLiteral("local-1-3"), owner).detail(), report::kPdfNotReady);
}

TEST(ReportProtocolValues, TheStatusTextIsTheJsonOfItsValues)
{
    ZuvReportStatus status;
    status.state = report::kQuestion;
    status.error = QStringLiteral("Greška \"x\"\\\n");
    // The values cover what a hand-built JSON text can get wrong: quotes, backslashes, control
    // characters, Cyrillic, nulls, nesting and both list types. The large number is 2^53 - 1, up
    // to which a double holds every integer exactly.
    status.question = QVariantMap{{"id", "local-3"}, {"kind", "cmd_dialog"},
                                  {"rows", QVariantList{QVariantList{"Ђорђе", "a\tb", 12, 1.5, true, QVariant()}, QStringList{"x", "y"}}},
                                  {"nested", QVariantMap{{"empty", QVariantList{}}, {"big", qint64(9007199254740991)}, {"ctl", QString(QChar(1))}}}};
    status.progress = QVariantMap{{"visible", true}, {"revision", 4}, {"lines", QStringList{"Izrada — 1"}}};
    status.hasPdf = true;
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(status.toJsonBytes(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << status.toJsonBytes().toStdString();
    EXPECT_EQ(parsed.object(), status.toJson());
    // A default status covers the absent question and progress.
    ZuvReportStatus none;
    EXPECT_EQ(QJsonDocument::fromJson(none.toJsonBytes()).object(), none.toJson());
}

TEST_F(ReportJobs, PollsGetTheSameStatusUntilSomethingInItChanges)
{
    auto j = job();
    jobs.start(QStringLiteral("local-1-4"), j, [](ZuvReportJob& job) {
        job.control.ask({{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), QStringLiteral("Prvo")}});
        return QByteArray();
    });
    waitFor([&] { return j->control.question().has_value(); });
    const QByteArray first = jobs.status(QStringLiteral("local-1-4"), owner).body;
    EXPECT_EQ(jobs.status(QStringLiteral("local-1-4"), owner).body, first);
    // Changes the progress while the question stays open under the same id, so the stored text has
    // to be rebuilt and still carry the question.
    j->control.setProgress(QVariantMap{{"visible", false}, {"revision", 2}});
    const QJsonObject changed = jobs.status(QStringLiteral("local-1-4"), owner).object();
    EXPECT_EQ(changed.value("progress").toObject().value("revision").toInt(), 2);
    EXPECT_EQ(changed.value("question").toObject().value("message").toString(), QStringLiteral("Prvo"));
    // The answer releases the run, which returns no bytes and still ends as done.
    j->control.answer(j->control.question()->value("id").toString(), true);
    waitFor([&] { return j->ended(); });
    EXPECT_EQ(jobs.status(QStringLiteral("local-1-4"), owner).object().value("state").toString(), report::kDone);
}

TEST(ReportProtocolValues, ChoicesAndSignalAnswers)
{
    EXPECT_EQ(zuvReportChoices(QStringLiteral("[]")), QList<qint64>{});
    EXPECT_EQ(zuvReportChoices(QStringLiteral("[2, 0]")), (QList<qint64>{2, 0}));
    // A fraction, a number in quotes, an object and text that is not JSON: none is a list of whole
    // numbers.
    for (const char* bad : {"[1.5]", "[\"1\"]", "{}", "x"}) {
        EXPECT_THROW(zuvReportChoices(QString::fromLatin1(bad)), ZuvError) << bad;
    }
    EXPECT_EQ((ZuvReportSignal{report::kAnswer, {}, QStringLiteral("true"), std::nullopt}).value(), QVariant(true));
    // Plain text other than "true" is not an error; here "yes" gives false, while broken JSON in
    // the last field throws.
    EXPECT_EQ((ZuvReportSignal{report::kAnswer, {}, QStringLiteral("yes"), std::nullopt}).value(), QVariant(false));
    EXPECT_EQ((ZuvReportSignal{report::kAnswer, {}, {}, QByteArray(R"({"selected": 2})")}).value().toMap().value("selected"), 2);
    EXPECT_THROW((ZuvReportSignal{report::kAnswer, {}, {}, QByteArray("{")}).value(), ZuvError);
    const QString a = zuvLocalJobId();
    const QString b = zuvLocalJobId();
    EXPECT_TRUE(zuvIsLocalJobId(a));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.count(u'-'), 2);
}

} // namespace
} // namespace zuv
