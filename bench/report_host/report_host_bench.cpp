// The report-job protocol under load: the status of a job whose open question is a CMD dialog
// with a 10,000 x 64 table (the first build after a change, and the client's polls in between),
// a parameter look-up over 100,000 partners on the real zuv_server, and the reports menu of 500
// reports opening (reply parsed, list filled, dialog shown).
#include "bench/server/zuv_server_bench_support.h"
#include "reports/host/zuv_report_jobs.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>

#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Times the status replies of a waiting report job, the HTTP parameter look-up and the opening of
// the reports menu. The two status benchmarks share a fixture that starts a job, waits until its
// question is set and then asks ZuvReportJobs directly; they differ in whether the progress
// revision moves between calls. The look-up writes its rows straight into the started server's
// database file before it logs in and posts. The menu benchmark needs no server: a canned channel
// answers, and the loop pumps Qt events and reports its own time.
QVariantMap largeCmdDialog()
{
    QVariantList columns;
    for (int c = 0; c < 64; ++c)
        columns.append(QStringLiteral("KOL%1").arg(c));
    QVariantList rows;
    rows.reserve(10000);
    for (int r = 0; r < 10000; ++r) {
        QVariantList cells;
        cells.reserve(64);
        for (int c = 0; c < 64; ++c)
            cells.append(QStringLiteral("%1-%2").arg(r).arg(c));
        // The row is wrapped in a QVariant because appending a QVariantList to a QVariantList
        // joins the two: the table would become one flat list of 640,000 cells instead of 10,000
        // rows of 64.
        rows.append(QVariant(cells));
    }
    const QVariantMap table{{"id", "T1"}, {"type", "table"}, {"columns", columns}, {"rows", rows}};
    return {{"kind", "cmd_dialog"}, {"source", "DLG.CMD"}, {"window", QVariantMap{{"title", "Stavke"}}},
            {"controls", QVariantList{table}}, {"error", ""}, {"focus", "T1"}};
}

// A job waiting on the large question.
struct WaitingJob
{
    ZuvReportJobs jobs;
    ZuvReportOwner owner{QStringLiteral("Bearer b"), QStringLiteral("00123"), QStringLiteral("2026")};
    // Built from owner, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::shared_ptr<ZuvReportJob> job = std::make_shared<ZuvReportJob>(owner, QString());

    WaitingJob()
    {
        const QVariantMap question = largeCmdDialog();
        // The question is captured by value, since the constructor's own copy is gone while the
        // job may still be using the lambda.
        jobs.start(QStringLiteral("local-1-1"), job, [question](ZuvReportJob& j) {
            j.control.ask(question);
            return QByteArray();
        });
        // The question is set from another thread, as this one just sleeps here. Waiting for it
        // keeps the benchmarks from timing a job that has not asked yet; a job that never asks
        // would hold the constructor here for good.
        while (!job->control.question())
            QThread::msleep(1);
    }
};

void StatusOfALargeCmdDialogFirstBuild(benchmark::State& state)
{
    WaitingJob w;
    int revision = 0;
    for (auto _ : state) {
        // A new progress revision makes the status new: it is built and serialised again.
        w.job->control.setProgress(QVariantMap{{"visible", false}, {"revision", ++revision}});
        const ZuvReportReply reply = w.jobs.status(QStringLiteral("local-1-1"), w.owner);
        benchmark::DoNotOptimize(reply.body.size());
    }
    state.counters["bytes"] = double(w.jobs.status(QStringLiteral("local-1-1"), w.owner).body.size());
}
// The count is fixed so that the library does not call the function again with growing counts,
// building the 640,000 cells anew for each call.
BENCHMARK(StatusOfALargeCmdDialogFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void StatusOfALargeCmdDialogPoll(benchmark::State& state)
{
    WaitingJob w;
    // An untimed call first, so that the loop sees a status whose question and progress no longer
    // change.
    w.jobs.status(QStringLiteral("local-1-1"), w.owner);
    for (auto _ : state) {
        const ZuvReportReply reply = w.jobs.status(QStringLiteral("local-1-1"), w.owner);
        benchmark::DoNotOptimize(reply.body.size());
    }
}
BENCHMARK(StatusOfALargeCmdDialogPoll)->Unit(benchmark::kMillisecond);

// 100,000 partners in the firm's code list, looked up by name and by code.
void PartnerLookup(benchmark::State& state)
{
    test::ZuvServerProcess server;
    if (!server.isRunning()) {
        state.SkipWithError(server.error().toStdString().c_str());
        return;
    }
    {
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        sql::Transaction tx(db);
        sql::Statement insert(db, QStringLiteral("INSERT OR REPLACE INTO s_pp(sifra, naziv, adresa, _rev) VALUES(?,?,?,1)"));
        for (int i = 0; i < 100000; ++i) {
            insert.bind(1, QStringLiteral("P%1").arg(i, 6, 10, QChar(u'0')));
            insert.bind(2, QStringLiteral("Partner %1 d.o.o.").arg(i));
            insert.bind(3, QStringLiteral("Ulica %1").arg(i % 500));
            insert.exec();
        }
        tx.commit();
    }
    const QString token = bench::demoLogin(server);
    const bool exact = state.range(0) == 1;
    int i = 0;
    for (auto _ : state) {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(server.url() + QStringLiteral("/rob/reports/parameter-lookup"));
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // The step of 7919 shares no factor with 100,000, so the first 100,000 passes look up
        // different partners: 0, 7919, 15838 and, at i = 13, 2947. The code has to be padded as in
        // the inserts, here P002947.
        const QString search = exact ? QStringLiteral("P%1").arg((i * 7919) % 100000, 6, 10, QChar(u'0'))
                                     : QStringLiteral("Partner %1").arg((i * 7919) % 100000);
        r.body = QJsonDocument(QJsonObject{{"firm_id", "00123"}, {"pos_god", "2026"}, {"table", "S_PP"},
                                           {"search", search}, {"exact", exact}})
                     .toJson(QJsonDocument::Compact);
        ++i;
        const server::HttpResponse reply = server::HttpClient::perform(r);
        if (reply.status != 200)
            state.SkipWithError("lookup refused");
        benchmark::DoNotOptimize(reply.body.size());
    }
}
// Real time, because the look-up runs in the server's process and this thread's CPU time would
// leave out the wait for it.
BENCHMARK(PartnerLookup)->Arg(0)->Arg(1)->ArgName("exact")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// A channel that answers every menu with the same reply, so that only the dialog's own work counts.
class CannedMenu : public ZuvReportChannel
{
public:
    explicit CannedMenu(QByteArray body)
        : m_body(std::move(body))
    {}
    ZuvReportReply get(const QString&, const Headers&, ZuvReportHost::MenuContexts*, int) override { return {200, report::kJsonType, m_body}; }
    ZuvReportReply post(const QString&, const Headers&, const QByteArray&, int) override { return ZuvReportReply::refusal(404, {}); }

private:
    QByteArray m_body;
};

QByteArray menuOf(int reports)
{
    QJsonArray entries;
    for (int i = 1; i <= reports; ++i)
        entries.append(QJsonObject{{"id", i},
                                   {"label", QStringLiteral("Izveštaj broj %1 sa dužim nazivom").arg(i)},
                                   {"enabled", true},
                                   {"separator", false},
                                   {"resolved_file", QStringLiteral("IZV%1.CMD").arg(i)},
                                   {"line", i * 2}});
    return QJsonDocument(QJsonObject{{"kind", "menu"}, {"title", "Izveštaji"}, {"file", "IZVESTAJI.MNU"}, {"entries", entries}})
        .toJson(QJsonDocument::Compact);
}

void ReportsMenuOf500Opens(benchmark::State& state)
{
    QWidget window;
    window.resize(1100, 760);
    window.show();
    (new ZuvServices(&window))->provide(zuvReportChannelServices(std::make_shared<CannedMenu>(menuOf(500))));
    AppSession session;
    session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.storedFirmId = QStringLiteral("00123");
    session.posGod = QStringLiteral("2026");
    session.operId = QStringLiteral("01");
    ZuvReportRequest request;
    request.title = QStringLiteral("Otpremnica 01/123");
    request.menuPath = report::kDocumentMenu;
    request.jobsPath = report::kDocumentJobs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto shown = showZuvReports(&window, session, request);
        ZuvReportsMenuDialog* menu = nullptr;
        // findChild gives null until the dialog exists, so that test stands before the two calls
        // on it. No event loop runs around the benchmark; without processEvents the dialog's
        // queued work would stand still.
        while (!(menu = window.findChild<ZuvReportsMenuDialog*>()) || menu->loading() || !menu->isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents(); // the frame that shows it
        // Nanoseconds become the seconds the library expects: 25,000,000 gives 0.025. The time is
        // set before the dialog is closed, so closing it is not counted.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (menu->rows().size() != 500)
            state.SkipWithError("the menu did not show its 500 reports");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu, &escape);
        // The old dialog must be gone before the next pass: findChild could otherwise return it,
        // already loaded and visible, and the clock would stop too early.
        while (window.findChild<ZuvReportsMenuDialog*>())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}
BENCHMARK(ReportsMenuOf500Opens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

} // namespace
