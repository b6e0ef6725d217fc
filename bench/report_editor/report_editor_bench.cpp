// The report editor and debugger on the real zuv_server: a 50,000-line CMD opened (aim: under
// 300 ms) and paged (under 8 ms a page), "/*" typed at its top with the colours of every line after
// it redone and painted (under 16 ms), "Zameni sve" of 10,000 hits (under 200 ms); the debugger's
// step from the answer to the new stop painted, at its 250 ms polls (under 350 ms), with the frame
// time of that paint; a work area of 100,000 records exported to Excel, in records per second.

#include "app/server/server_test_support.h"
#include "bench/zuv_bench_main.h"
#include "code_lists/common/zuv_browse_export.h"
#include "reports/editor/zuv_debug_area_browser.h"
#include "reports/editor/zuv_report_debug_dialog.h"
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_report_job_client.h"
#include "testing/zuv_server_process.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Drives real editor, debugger and browser windows and measures until the result is painted or its
// file is written. One EditorBench fixture holds the server, the session and the parent window.
// Three of the benchmarks share its large editor, so those that change the text must put it back
// before they end a pass. Work that waits for replies goes through spinUntil, which keeps the
// event loop running. Where opening or cleaning up must not count, the time is set by hand or the
// timer is paused.
constexpr int kProgramLines = 50000;
constexpr qint64 kAreaRecords = 100000;

// Waits as a user-facing wait does: asleep until the next event (a reply, a timer), so that the
// wait takes no core from the server it waits for. The heartbeat wakes it for a condition that
// changes without an event of this thread, the deadline when nothing comes.
template<typename Predicate>
bool spinUntil(Predicate done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer heartbeat;
    // A change that raises no event here is noticed after about 20 ms at the latest, which is also
    // the error it can add to a measured time.
    heartbeat.start(20);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(ms);
    // The condition is tested before the first wait, so one that already holds returns at once.
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Asked once more, so a condition met just as the time ran out still counts as success. The
    // predicate may therefore run again after it was true and must have no side effects.
    return done();
}

// A program of blocks, assignments and calls; every fifth line names nIznos (10,000 hits).
QString largeProgram()
{
    QString text;
    // Room for 32 characters a line, 1.6 million in all, so that the text does not keep being
    // moved as it grows.
    text.reserve(kProgramLines * 32);
    for (int i = 0; i < kProgramLines; ++i) {
        // The five lines make one block, and the IF of case 1 is closed by the ENDIF of case 3, so
        // the program stays balanced. With 50,000 lines each case occurs 10,000 times.
        switch (i % 5) {
        case 0: text += QStringLiteral("nIznos := nIznos + %1 // zbir\n").arg(i); break;
        case 1: text += QStringLiteral("IF nBroj > %1\n").arg(i); break;
        case 2: text += QStringLiteral("   cOpis := \"Red \" + STR(%1)\n").arg(i); break;
        case 3: text += QStringLiteral("ENDIF\n"); break;
        default: text += QStringLiteral("nBroj := nBroj + 1\n"); break;
        }
    }
    return text;
}

// Members are destroyed in reverse order: the window with its child editors goes first, then the
// server, and last the folder the server works in.
struct EditorBench
{
    QTemporaryDir dir;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
    QString apl;
    std::unique_ptr<QWidget> window;

    EditorBench()
    {
        QString error;
        test::ZuvServerProcess::initDemo(dir.path(), 0, &error);
        apl = dir.filePath(QStringLiteral("firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        // The programs are written before the server starts, so they are in place for its first
        // request.
        write(QStringLiteral("VELIKI.CMD"), largeProgram());
        QString steps;
        // Each of these lines is a stop of its own, so stepping "over" always reaches another line
        // number; 5,000 are far more than the steps taken.
        for (int i = 0; i < 5000; ++i)
            steps += QStringLiteral("x := x + 1\n");
        write(QStringLiteral("KORACI.CMD"), QStringLiteral("PUBLIC x\nx := 0\n") + steps);
        test::ZuvServerProcess::Options options;
        options.dataDir = dir.path();
        server = std::make_unique<test::ZuvServerProcess>(options);
        // Needs the running server; the token and the address below are what every later call of
        // the session uses.
        session.token = server::test::login(*server);
        session.workServerUrl = server->url();
        session.storedFirmId = test::ZuvServerProcess::demoFirmId();
        session.posGod = QStringLiteral("2026");
        session.userId = test::ZuvServerProcess::demoUserId();
        session.operId = QStringLiteral("00");
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        window->show();
    }
    // Makes the folder if needed and replaces a file of the same name, because WriteOnly truncates
    // it.
    void write(const QString& name, const QString& text) const
    {
        QDir().mkpath(apl);
        QFile f(apl + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    // The editor on a file, loaded and painted once; nothing when it could not open it.
    ZuvReportEditorWindow* open(const QString& file)
    {
        ZuvReportEditorCall call;
        call.file = file;
        // The window is its parent and would delete it with itself; a caller that deletes it
        // sooner may do so, since Qt then takes it off the parent's list.
        auto* editor = new ZuvReportEditorWindow(window.get(), session, call, zuvServerReportChannel());
        bool loaded = false;
        // The connection ends with this call: a later file the editor opens emits "loaded" again.
        QObject listening;
        QObject::connect(editor, &ZuvReportEditorWindow::loaded, &listening, [&loaded] { loaded = true; });
        editor->resize(1200, 860);
        editor->open();
        auto loading = editor->load();
        // Two ways to fail: no "loaded" within the 60 seconds, or a status text, which is taken as
        // an error message. Both give the caller a null pointer.
        if (!spinUntil([&] { return loaded; }) || !editor->status()->text().isEmpty()) {
            delete editor;
            return nullptr;
        }
        // repaint() draws before it returns, where update() would only queue the drawing, so a
        // caller's clock includes the first paint.
        editor->code()->viewport()->repaint();
        return editor;
    }
    // Opens the large program on first use and keeps it, so later benchmarks do not pay for
    // loading. After a failure the pointer stays null and the next call tries again.
    ZuvReportEditorWindow* large()
    {
        if (!m_large)
            m_large = open(QStringLiteral("VELIKI.CMD"));
        return m_large;
    }

private:
    // Not owned here: the parent window deletes the editor.
    ZuvReportEditorWindow* m_large = nullptr;
};

// sendEvent handles the event before it returns, so the caller can time the effect of the key, and
// the events may live on the stack.
void key(QWidget* to, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QApplication::sendEvent(to, &release);
}

void BM_OpenA50000LineProgram(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ZuvReportEditorWindow* editor = bench.open(QStringLiteral("VELIKI.CMD"));
        // Read before the checks and the deletion, so only creating, loading and painting the
        // editor count.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // A minimum and not an exact count, as the text ends with a line break and an editor may
        // count an empty line after it.
        if (!editor || editor->lines().lineCount() < kProgramLines) {
            state.SkipWithError("the program did not open");
            break;
        }
        state.SetIterationTime(seconds);
        delete editor;
        // Handles what the closed editor left in the queue, so it does not fall into the next
        // pass's time.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OpenA50000LineProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageDownIn50000Lines(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    ZuvReportEditorWindow* editor = bench.large();
    if (!editor) {
        state.SkipWithError("the program did not open");
        return;
    }
    QPlainTextEdit* code = editor->code();
    code->setFocus();
    editor->goToLine(1);
    for (auto _ : state) {
        // Near the end Page Down would soon have nothing left to scroll and look too fast. Block
        // numbers start at 0, so from block 49,801 on the cursor goes back to the top, with the
        // timer paused.
        if (code->textCursor().blockNumber() > kProgramLines - 200) {
            state.PauseTiming();
            editor->goToLine(1);
            code->viewport()->repaint();
            state.ResumeTiming();
        }
        key(code, Qt::Key_PageDown);
        code->viewport()->repaint();
    }
}
BENCHMARK(BM_PageDownIn50000Lines)->Unit(benchmark::kMillisecond);

// "/*" at the top: every later line begins inside the comment and is coloured anew.
void BM_TypeBlockCommentOpeningAtTheTop(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    ZuvReportEditorWindow* editor = bench.large();
    if (!editor) {
        state.SkipWithError("the program did not open");
        return;
    }
    QPlainTextEdit* code = editor->code();
    code->setFocus();
    for (auto _ : state) {
        // Every pass must start with the cursor before the first character and the screen already
        // painted, none of which counts.
        state.PauseTiming();
        editor->goToLine(1);
        key(code, Qt::Key_Home);
        code->viewport()->repaint();
        state.ResumeTiming();
        // The text goes with the key, because the editor inserts the event's text and not its key
        // code.
        key(code, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        key(code, Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
        code->viewport()->repaint();
        state.PauseTiming();
        // Keys lost to a wrong focus would leave nothing to colour and give a false, very short
        // time.
        if (!code->document()->firstBlock().text().startsWith(u"/*"))
            state.SkipWithError("the keys did not reach the text");
        // Takes away just the two typed characters, so the next pass and the other users of the
        // shared editor find the program unchanged.
        key(code, Qt::Key_Backspace);
        key(code, Qt::Key_Backspace);
        code->viewport()->repaint();
        // The timer has to run again before the pass ends, as the library itself stops it after
        // the last one.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypeBlockCommentOpeningAtTheTop)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReplaceAllOf10000Hits(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    ZuvReportEditorWindow* editor = bench.large();
    if (!editor) {
        state.SkipWithError("the program did not open");
        return;
    }
    for (auto _ : state) {
        const int replaced = editor->replaceAll(QStringLiteral("nIznos"), QStringLiteral("nSuma"));
        editor->code()->viewport()->repaint();
        state.PauseTiming();
        // 10,000 lines hold the name twice, as in "nIznos := nIznos + 0".
        if (replaced != 20000) // two on each of its lines
            state.SkipWithError("not every hit was replaced");
        // Puts the old name back untimed. The generated program has no nSuma of its own, so this
        // touches only what was just replaced.
        editor->replaceAll(QStringLiteral("nSuma"), QStringLiteral("nIznos"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplaceAllOf10000Hits)->Unit(benchmark::kMillisecond)->Iterations(5);

// One step (F10's "over") from its answer until the new stop is on the screen, and that frame.
void BM_DebuggerStepToTheScreen(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    const QString folder = bench.apl;
    // The host gets two callbacks: one sends its HTTP requests, the other names the program
    // folder. The folder is captured by value, so the host does not depend on this function's
    // local variable.
    auto host = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [folder] { return folder; });
    ZuvReportDebugOptions options;
    options.session = bench.session;
    options.file = QStringLiteral("KORACI.CMD");
    QFile source(folder + QStringLiteral("/KORACI.CMD"));
    source.open(QIODevice::ReadOnly);
    // The debugger gets the text of the very file the host finds in that folder, so line numbers
    // agree.
    options.text = QString::fromUtf8(source.readAll());
    options.document = {{"vrsta", "TST"}, {"sifoj", "01"}, {"broj", "1"}};
    options.debug = true;
    options.command = QStringLiteral("into");
    options.channel = zuvLocalReportChannel(host);
    // The revision of the copy a run is of, as the editor's open gives it.
    const QByteArray openBody = QJsonDocument(QJsonObject{{"firm_id", bench.session.storedFirmId}, {"pos_god", bench.session.posGod},
                                                          {"file", options.file}})
                                    .toJson(QJsonDocument::Compact);
    const ZuvReportReply opened = options.channel->post(bench.session.workServerUrl + QStringLiteral("/rob/reports/editor/open"),
                                                        zuvReportHeaders(bench.session), openBody, 30000);
    // A reply that is not a JSON object gives an empty revision here, not an error.
    options.revision = QJsonDocument::fromJson(opened.body).object().value(QStringLiteral("revision")).toString();
    auto* debugger = new ZuvReportDebugDialog(bench.window.get(), options);
    debugger->resize(1200, 800);
    debugger->open();
    auto running = debugger->start();
    // The run begins with "into" and must have stopped once before a step can be measured.
    if (!spinUntil([&] { return debugger->paused(); })) {
        state.SkipWithError(("the run did not stop: " + debugger->status().toStdString()).c_str());
        delete debugger;
        return;
    }
    double frames = 0;
    for (auto _ : state) {
        // Kept because being paused proves nothing by itself: the debugger is already paused when
        // the command is given.
        const int before = debugger->line();
        QElapsedTimer clock;
        clock.start();
        auto stepping = debugger->command(QStringLiteral("over"));
        // Only a pause on another line is the new stop. This works because each step of this
        // program ends on a different line.
        if (!spinUntil([&] { return debugger->paused() && debugger->line() != before; }, 10000)) {
            state.SkipWithError("the step did not stop");
            break;
        }
        const qint64 stopped = clock.nsecsElapsed();
        debugger->repaint();
        const qint64 painted = clock.nsecsElapsed();
        // Only the drawing goes into the frame time, while the pass counts from the command on. A
        // stop at 260 ms painted at 268 ms gives a pass of 268 ms and a frame of 8 ms.
        frames += double(painted - stopped) / 1e6;
        state.SetIterationTime(double(painted) / 1e9);
    }
    // kAvgIterations divides the sum by the number of passes, so the counter is the mean frame.
    state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    // reject() is public and virtual in QDialog, so the call through the base still reaches an
    // override in the dialog's class.
    static_cast<QDialog*>(debugger)->reject();
    // The run is given up to 10 seconds to end before the dialog it belongs to is deleted.
    spinUntil([&] { return !debugger->running(); }, 10000);
    delete debugger;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DebuggerStepToTheScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A work area of 100,000 records, 100 a page, written whole to an Excel file.
void BM_ExportAWorkAreaOf100000Records(benchmark::State& state)
{
    EditorBench& bench = bench::benchFixture<EditorBench>();
    // The values of each record below must stand in this order.
    const QStringList fields{QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), QStringLiteral("KOLICINA"), QStringLiteral("CENA"),
                             QStringLiteral("DATUM")};
    // Serves pages from memory, with no server involved, so the figure covers making the pages and
    // writing the file. Offsets start at 0 and recno at 1: offset 99,900 gives records 99,901 to
    // 100,000, and an offset past the end gives no rows.
    ZuvAreaPageLoader loader = [fields](qint64 offset) -> QCoro::Task<QVariantMap> {
        QVariantList rows;
        for (qint64 r = offset; r < std::min(offset + 100, kAreaRecords); ++r)
            rows.append(QVariantMap{{QStringLiteral("recno"), r + 1},
                                    {QStringLiteral("values"), QVariantList{QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')),
                                                                            QStringLiteral("Artikal %1").arg(r), r % 17 + 1,
                                                                            QStringLiteral("%1.50").arg(r % 1000), QStringLiteral("2026-03-14")}}});
        co_return QVariantMap{{QStringLiteral("offset"), offset}, {QStringLiteral("total"), kAreaRecords},
                              {QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}};
    };
    const QString target = bench.dir.filePath(QStringLiteral("radna_oblast.xlsx"));
    auto* saving = new ZuvServices(bench.window.get());
    // Answers the question where to save with a fixed path, so the export goes on without a
    // person.
    saving->provide(ZuvExportSaveServices{[target](QWidget*, const QString&, bool) { return target; }});
    for (auto _ : state) {
        auto* browser = new ZuvAreaBrowser(QStringLiteral("STAVKE"), 1, loader, bench.window.get());
        browser->show();
        auto first = browser->load(0);
        // The first page is loaded before the clock starts, as it would be for a user who then
        // asks for the export.
        spinUntil([&] { return !browser->busy(); });
        // A file from an earlier pass would make the wait below end too early.
        QFile::remove(target);
        QElapsedTimer clock;
        clock.start();
        auto exporting = browser->exportAll(true);
        // Both conditions are needed: the file may exist while it is still being written, and the
        // browser may be idle without having written one. Up to five minutes are allowed.
        spinUntil([&] { return !browser->busy() && QFileInfo::exists(target); }, 300000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!browser->error().isEmpty() || !QFileInfo::exists(target)) {
            state.SkipWithError("the export did not write its file");
            delete browser;
            break;
        }
        state.SetIterationTime(seconds);
        // An export of 2 seconds, for example, gives 50,000 records per second.
        state.counters["records_per_s"] = double(kAreaRecords) / seconds;
        delete browser;
    }
    // The window is shared with the other benchmarks, so the fixed answer must not stay attached
    // to it.
    delete saving;
}
BENCHMARK(BM_ExportAWorkAreaOf100000Records)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
