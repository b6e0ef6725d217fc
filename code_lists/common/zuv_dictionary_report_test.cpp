/*
 * Checks report building from splitting a group into parts up to a whole run under the progress
 * dialog. The PDF and Excel tests build bytes in memory and read them back with outside tools,
 * comparing the text and layout a reader would get. The run tests share a fixture with a shown
 * window: each starts a coroutine, pumps events until a condition holds, and then inspects the
 * dialog found on top of that window. Jobs and callbacks write into locals of the test, so a run
 * has to end before its test does.
 */
#include "code_lists/common/zuv_dictionary_report.h"
#include "code_lists/common/zuv_dictionary_report_progress.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QProgressBar>
#include "code_lists/common/zuv_dictionary_report_worker.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_export_test_support.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_services_test_support.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

namespace zuv {
namespace {

using test::runTool;
using test::writeTemp;

// Each cell names its own place, so a test can tell from the text which row it sees: row 1000
// begins with "r1000c0". A partSize of 0 is the default for sections that are not meant to be cut.
DictionaryReportSection sectionOf(int rows, int columns = 3, const QString& title = {}, int partSize = 0)
{
    DictionaryReportSection section;
    section.title = title;
    section.partSize = partSize;
    for (int c = 0; c < columns; ++c)
        section.headers.append(QStringLiteral("Kolona %1").arg(c));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
        section.rows.append(row);
    }
    return section;
}

QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    // The -layout switch keeps the cells of a table row side by side on one line, and the final
    // dash sends the text to standard output. The temporary folder must live until the tool has
    // read the file.
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), writeTemp(dir, QStringLiteral("r.pdf"), pdf),
                                                 QStringLiteral("-")});
}

int pdfPages(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString info = runTool(QStringLiteral("pdfinfo"), {writeTemp(dir, QStringLiteral("r.pdf"), pdf)});
    // When the tool prints no page count the capture is empty and toInt gives 0.
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

// With 1250 rows and a part size of 500, the parts hold 500, 500 and 250 rows, and the third
// begins at row 1000.
TEST(DictionaryReportPdf, OneSectionWithPartSizeIsCutIntoPartsEachOnItsOwnPages)
{
    DictionaryReportGroup group{QStringLiteral("Artikli"), {sectionOf(1250, 3, QString(), 500)}};
    const auto parts = dictionaryReportParts(group);
    // An assertion rather than an expectation, since the lines below index into the parts.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0][0].rows.size(), 500);
    EXPECT_EQ(parts[1][0].rows.size(), 500);
    EXPECT_EQ(parts[2][0].rows.size(), 250);
    EXPECT_EQ(parts[2][0].rows.first().first(), QStringLiteral("r1000c0"));

    QStringList told;
    // The builder tells its progress in order: the group, each part with its number, then the
    // final processing.
    const QByteArray pdf = buildDictionaryReportPdf(QStringLiteral("Šifarnik"), {group}, zuvExportFace(),
                                                    [&told](int, const QString& text) { told.append(text); });
    EXPECT_EQ(told, QStringList({QStringLiteral("Artikli"), QStringLiteral("Artikli — deo 1/3"),
                                 QStringLiteral("Artikli — deo 2/3"), QStringLiteral("Artikli — deo 3/3"),
                                 QStringLiteral("Završna obrada PDF-a")}));
    const QString text = pdfText(pdf);
    // Every part starts on a new page: the first row of each part heads a page after the titles.
    for (const char* first : {"r0c0", "r500c0", "r1000c0"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Artikli\\s+Kolona 0\\s+Kolona 1\\s+Kolona 2\\s+") + QLatin1String(first) + QStringLiteral("\\s"))
                        .match(text)
                        .hasMatch())
            << first;
    // The highest page number printed in the text has to agree with the page count that pdfinfo
    // reads from the file itself.
    const int pages = pdfPages(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Strana %1").arg(pages)));
}

// Cutting applies to a group with one section that has rows. An empty section still makes one
// part, not none, and two sections of 900 rows stay together although each is above its part size
// of 500.
TEST(DictionaryReportPdf, GroupsWithoutRowsOrWithTwoSectionsAreOnePart)
{
    EXPECT_EQ(dictionaryReportParts({QStringLiteral("G"), {sectionOf(0, 3, QString(), 500)}}).size(), 1);
    EXPECT_EQ(dictionaryReportParts({QStringLiteral("G"), {sectionOf(900, 2, QString(), 500), sectionOf(900, 2, QString(), 500)}}).size(), 1);
    const QString text = pdfText(buildDictionaryReportPdf(QStringLiteral("Izveštaj"),
                                                          {{QStringLiteral("Prazna grupa"), {sectionOf(0, 2, QString(), 500)}}},
                                                          zuvExportFace()));
    // The empty group must still print its column headings, with the text for missing data below
    // them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Kolona 0\\s+Kolona 1\\s+Nema podataka")).match(text).hasMatch())
        << text.toStdString();
}

// The group line is left out only when it equals the report title. "Kursna lista — EUR" merely
// begins with "Kursna lista", so there both lines are expected.
TEST(DictionaryReportPdf, GroupTitledLikeTheReportPrintsOneHeaderLine)
{
    const QString text = pdfText(buildDictionaryReportPdf(
        QStringLiteral("Grupe robe / materijala"), {{QStringLiteral("Grupe robe / materijala"), {sectionOf(2)}}}, zuvExportFace()));
    EXPECT_EQ(text.count(QStringLiteral("Grupe robe / materijala")), 1) << text.toStdString();
    const QString two = pdfText(buildDictionaryReportPdf(QStringLiteral("Kursna lista"),
                                                         {{QStringLiteral("Kursna lista — EUR"), {sectionOf(2)}}}, zuvExportFace()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Kursna lista\\s+Kursna lista — EUR")).match(two).hasMatch()) << two.toStdString();
}

TEST(DictionaryReportPdf, WorkOrderSectionGetsTheQuantityHeadingAndRightAlignedQuantities)
{
    DictionaryReportSection section;
    // This title is what marks the section as a work order; the headings and rows below are
    // ordinary data.
    section.title = dictionaryReportWorkOrderTitle();
    section.headers = {QStringLiteral("R.br."), QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("Sirovina"),
                       QStringLiteral("GP")};
    section.rows = {{QStringLiteral("1"), QStringLiteral("P1"), QStringLiteral("Hleb"), QString(), QStringLiteral("3")},
                    {QString(), QStringLiteral("M1"), QStringLiteral("Brašno"), QStringLiteral("6"), QString()}};
    const QString text = pdfText(buildDictionaryReportPdf(QStringLiteral("Radni nalozi"),
                                                          {{QStringLiteral("Radni nalog: 1"), {section}}}, zuvExportFace()));
    // "Količina" is in none of the headers passed in, so finding it between the section title and
    // the column headings shows that the builder added it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Gotovi proizvodi i sirovine\\s+Količina\\s+R\\.br\\.\\s+Šifra\\s+Naziv\\s+Sirovina\\s+GP"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

// The second section has five columns, so the sheet is five wide and the shorter rows of the first
// one are padded with empty cells.
TEST(DictionaryReportXlsx, IsAsWideAsTheWidestSectionWithAnEmptyFrozenFirstRow)
{
    QStringList told;
    const QByteArray xlsx = buildDictionaryReportXlsx(
        {{QStringLiteral("Prva"), {sectionOf(2, 2, QStringLiteral("Dve kolone"))}}, {QStringLiteral("Druga"), {sectionOf(1, 5)}}},
        [&told](int, const QString& text) { told.append(text); });
    EXPECT_EQ(told, QStringList({QStringLiteral("Prva"), QStringLiteral("Druga"), QStringLiteral("Završna obrada Excel fajla")}));
    QTemporaryDir dir;
    // Prints one line of sheet properties and then a line per row, with empty cells as empty text.
    // The join accepts strings only, so a cell stored as a number would make the script fail.
    const QByteArray script = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.freeze_panes, ws.auto_filter.ref, ws.max_column)
for row in ws.iter_rows(values_only=True):
    print('|'.join('' if v is None else v for v in row))
)";
    int code = -1;
    QString errors;
    const QString out = runTool(test::systemPython(),
                                {QStringLiteral("-c"), QString::fromUtf8(script), writeTemp(dir, QStringLiteral("r.xlsx"), xlsx)},
                                &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    // One line of properties and eleven sheet rows make twelve. The rows are the empty first one,
    // five for "Prva" (title, section title, headings, two rows), an empty one, three for "Druga"
    // and a closing empty one, hence the filter range A1:E11. An empty row prints as "||||" and so
    // survives SkipEmptyParts.
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts).mid(0, 12),
              QStringList({QStringLiteral("A2 A1:E11 5"), QStringLiteral("||||"), QStringLiteral("Prva||||"),
                           QStringLiteral("Dve kolone||||"), QStringLiteral("Kolona 0|Kolona 1|||"),
                           QStringLiteral("r0c0|r0c1|||"), QStringLiteral("r1c0|r1c1|||"), QStringLiteral("||||"),
                           QStringLiteral("Druga||||"), QStringLiteral("Kolona 0|Kolona 1|Kolona 2|Kolona 3|Kolona 4"),
                           QStringLiteral("r0c0|r0c1|r0c2|r0c3|r0c4"), QStringLiteral("||||")}))
        << out.toStdString();
}

// Gives each run test a shown window to open the dialog over, and finds that dialog again through
// the window.
class DictionaryReportRunTest : public ::testing::Test
{
protected:
    void SetUp() override { m_window = test::shownWindow(); }

    // Null before the dialog opens and after it has closed, so conditions passed to waitUntil test
    // the pointer before they use it.
    DictionaryReportProgressDialog* progressDialog() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface ? surface->findChild<DictionaryReportProgressDialog*>() : nullptr;
    }

    // The worker may be slow on a busy machine.
    static bool waitUntil(const std::function<bool()>& condition) { return test::waitForState(condition); }

    // Members are destroyed in reverse order, so the window goes before the folders.
    test::TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
};

// Covers a stop by key while the job is suspended on a read: the run ends without a value, the
// callback runs once, and the page that arrives later has no effect.
TEST_F(DictionaryReportRunTest, EscapeWhileAPageIsReadDropsTheResultAndRunsOnCancelOnce)
{
    // Started but not finished, so the job's wait can end only through the cancellation until the
    // test completes the page itself.
    auto page = std::make_shared<QPromise<int>>();
    page->start();
    int cancels = 0;
    DictionaryReportTask* held = nullptr;
    QStringList steps;
    bool resultDropped = false;
    auto job = [page, &steps](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        task.update(QStringLiteral("Učitavanje povezanih podataka"), QStringLiteral("Grupa 1"), 0, 4);
        task.addRows(500);
        const int rows = co_await task.wait(page->future());
        // Reached only if the wait delivers a page, so an empty list later proves that the job was
        // unwound at the wait.
        steps.append(QStringLiteral("after wait %1").arg(rows));
        co_return QByteArray("never");
    };
    // A coroutine lambda reads its captures through the closure object, so run is a named local
    // that outlives the coroutine and not a temporary called in place.
    auto run = [&]() -> QCoro::Task<void> {
        auto showing = showDictionaryReportProgress<QByteArray>(
            m_window.get(), [&held](DictionaryReportTask* task) { held = task; }, true, job, [&cancels] { ++cancels; });
        const std::optional<QByteArray> result = co_await showing;
        resultDropped = !result.has_value();
    };
    auto running = run();
    // The row count is published after the step, so once 500 shows, the step, detail and counts
    // checked below are in place too.
    ASSERT_TRUE(waitUntil([&] { return progressDialog() && progressDialog()->loadedText() == QStringLiteral("Učitano redova: 500"); }));
    DictionaryReportProgressDialog* dialog = progressDialog();
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Priprema štampe"));
    EXPECT_EQ(dialog->stepText(), QStringLiteral("Učitavanje povezanih podataka"));
    EXPECT_EQ(dialog->detailText(), QStringLiteral("Grupa 1"));
    EXPECT_EQ(dialog->completedText(), QStringLiteral("Obrađeno: 0 / 4"));
    EXPECT_TRUE(dialog->barIsDeterminate());
    EXPECT_TRUE(dialog->countedBar()->isVisible());
    EXPECT_FALSE(dialog->runningBar()->isVisible());
    EXPECT_TRUE(dialog->stopButton()->hasFocus());
    // Layout settles in the event loop; positions compared before that could still be those of the
    // first, shorter content.
    ASSERT_TRUE(waitUntil([&] { return dialog->height() >= dialog->heightForWidth(dialog->width()); }));
    EXPECT_GE(dialog->countedBar()->y(), dialog->findChild<QLabel*>(QStringLiteral("detail"))->geometry().bottom());
    test::saveScreenshot(dialog->dialog(), QStringLiteral("dictionary_report_progress"));
    ASSERT_NE(held, nullptr);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key is delivered before sendEvent returns, but the cancelled wait resumes from a zero
    // timer. The dialog is therefore still open for the two checks that follow.
    QApplication::sendEvent(QApplication::focusWidget(), &escape);
    // Until the job has unwound, the dialog says that it is stopping.
    EXPECT_EQ(dialog->stepText(), QStringLiteral("Prekidanje pripreme…"));
    // The stopping snapshot replaces the whole display and carries no rows, so the count falls
    // from 500 to 0.
    EXPECT_EQ(dialog->loadedText(), QStringLiteral("Učitano redova: 0"));
    ASSERT_TRUE(waitUntil([&] { return resultDropped; }));
    // The run hands out nullptr before it answers, so a caller is not left with a pointer to a
    // task that is gone.
    EXPECT_EQ(held, nullptr);
    // Cancel is called twice here, by the key and by the closing of the dialog, and only the first
    // call may reach the callback.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(steps.isEmpty()) << "the wait ended at once";
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr);
    // The page arrives after the wait has let go of its future, which must not resume the job a
    // second time.
    page->addResult(3);
    page->finish();
    QTest::qWait(20); // a fixed time on purpose: the late page reaches nobody within it
    EXPECT_TRUE(steps.isEmpty());
}

// Follows a run to its normal end: the font is loaded, the worker renders a PDF, and its bytes
// come back as the run's result.
TEST_F(DictionaryReportRunTest, FinishedReportRendersInTheWorkerAndAnswersItsBytes)
{
    int cancels = 0;
    QStringList details;
    const QList<DictionaryReportGroup> groups{{QStringLiteral("Prva"), {sectionOf(40)}}, {QStringLiteral("Druga"), {sectionOf(3)}}};
    const QString title = QStringLiteral("Šifarnik — Demo / 2026");
    const QString loaded = QStringLiteral("Podaci učitani");
    auto job = [&](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        task.update(loaded, {}, 2, 2);
        const QByteArray font = co_await dictionaryReportFontBytes(task);
        QByteArray bytes = co_await renderDictionaryReportInWorker(false, font, groups, task, title);
        // Taken after the worker has answered, so it holds the last step published during
        // rendering.
        details.append(task.progress().title + QStringLiteral(": ") + task.progress().detail);
        co_return bytes;
    };
    bool barWasIndeterminate = false;
    std::optional<QByteArray> result;
    auto run = [&]() -> QCoro::Task<void> {
        auto showing = showDictionaryReportProgress<QByteArray>(m_window.get(), {}, false, job, [&cancels] { ++cancels; });
        result = co_await showing;
    };
    auto running = run();
    waitUntil([&] {
        if (progressDialog() && progressDialog()->stepText() == QStringLiteral("Podaci učitani"))
            barWasIndeterminate = !progressDialog()->barIsDeterminate();
        return result.has_value();
    });
    // Stops the test here when there is no result, because the checks below dereference it.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->startsWith("%PDF"));
    EXPECT_TRUE(pdfText(*result).contains(QStringLiteral("Šifarnik — Demo / 2026")));
    EXPECT_EQ(cancels, 1) << "the clean-up cancels the finished task too";
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details[0].startsWith(QStringLiteral("Formiranje PDF-a: "))) << details[0].toStdString();
    Q_UNUSED(barWasIndeterminate);
}

// A step at 3 of 3 has a total but nothing left to count, so the running bar is expected while the
// text still gives both numbers.
TEST_F(DictionaryReportRunTest, CompletedStepShowsAnIndeterminateBar)
{
    DictionaryReportProgressDialog* dialog = nullptr;
    auto job = [&](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        task.update(QStringLiteral("Podaci učitani"), {}, 3, 3);
        // update publishes before it returns, so the dialog found here already shows the step.
        dialog = progressDialog();
        // Holds the job, and with it the dialog, open while the test reads the labels.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QByteArray("x");
    };
    auto running = showDictionaryReportProgress<QByteArray>(m_window.get(), {}, false, job);
    ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
    EXPECT_FALSE(dialog->barIsDeterminate());
    EXPECT_EQ(dialog->completedText(), QStringLiteral("Obrađeno: 3 / 3"));
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Priprema exporta"));
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
}

// A step that cannot be counted runs the program's busy bar in the counted bar's place, at its
// height; a long detail keeps to three lines of the dialog's width, the last one cut.
TEST_F(DictionaryReportRunTest, AnUncountedStepRunsTheBusyBarUnderAThreeLineDetail)
{
    const QString detail = QStringLiteral(
        "Poslovni partneri, poslovnice i uporedni šifarnik oznaka robe sa svim njihovim adresama, računima banaka, "
        "kontakt osobama, uslovima saradnje, podacima o vlasniku i knjigovodstvenoj agenciji, napomenama i brojevima "
        "ugovora, limitima i rabatima za svaku firmu i godinu koje operater vidi u ovom trenutku");
    auto page = std::make_shared<QPromise<int>>();
    page->start();
    auto job = [&, page](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        // A total of 0 is what makes the step uncounted; the detail text is far longer than three
        // lines of the dialog.
        task.update(QStringLiteral("Učitavanje povezanih podataka"), detail, 0, 0);
        co_await task.wait(page->future());
        co_return QByteArray("x");
    };
    auto running = showDictionaryReportProgress<QByteArray>(m_window.get(), {}, true, job);
    ASSERT_TRUE(waitUntil([&] { return progressDialog() && progressDialog()->stepText() == u"Učitavanje povezanih podataka"; }));
    DictionaryReportProgressDialog* dialog = progressDialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->runningBar()->isAnimating(); }));
    EXPECT_FALSE(dialog->barIsDeterminate());
    EXPECT_FALSE(dialog->countedBar()->isVisible());
    EXPECT_EQ(dialog->runningBar()->height(), dialog->countedBar()->height());

    ZuvElidedLabel* label = dialog->detailLabel();
    // The label is cut only once it has been laid out at its final width, so the shown text is
    // read after that.
    ASSERT_TRUE(waitUntil([&] { return label->isCut(); }));
    const QString shown = dialog->detailText();
    // Three lines are joined by two line feeds, and the last one ends in the ellipsis character
    // U+2026.
    EXPECT_EQ(shown.count(u'\n'), 2) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The dialog's fixed width, which reaches the label whole because the layout has no margins.
    EXPECT_EQ(label->width(), 460);
    // Three line spacings, with four pixels of slack for the label's own height.
    EXPECT_LE(label->height(), 3 * label->fontMetrics().lineSpacing() + 4);
    for (const QString& line : shown.split(u'\n'))
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << line.toStdString();
    // Settled: the content has the height its lines ask for, and each row stands below the one above.
    ASSERT_TRUE(waitUntil([&] { return dialog->height() >= dialog->heightForWidth(dialog->width()); }))
        << dialog->height() << " / " << dialog->heightForWidth(dialog->width());
    EXPECT_GE(label->y(), dialog->findChild<QLabel*>(QStringLiteral("step"))->geometry().bottom());
    EXPECT_GE(dialog->runningBar()->y(), label->geometry().bottom());
    EXPECT_GE(dialog->findChild<QLabel*>(QStringLiteral("completed"))->y(), dialog->runningBar()->geometry().bottom());
    test::saveScreenshot(dialog->dialog(), QStringLiteral("dictionary_report_progress_uncounted"));

    // The button takes the same path as Esc. The page is never finished, so this cancellation is
    // what ends the job's wait and closes the dialog.
    dialog->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
}

// Cancels from code through the task pointer, as a caller may, and not through the dialog.
TEST_F(DictionaryReportRunTest, CancellingWhileTheWorkerRendersDropsItsResult)
{
    QList<DictionaryReportGroup> groups;
    // 40 groups of 2000 rows and 6 columns make 480,000 cells, enough work for the cancellation to
    // arrive while the worker is still rendering.
    for (int g = 0; g < 40; ++g)
        groups.append({QStringLiteral("Grupa %1").arg(g), {sectionOf(2000, 6)}});
    const QString bigTitle = QStringLiteral("Veliki");
    DictionaryReportTask* held = nullptr;
    bool started = false;
    auto job = [&](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        started = true;
        co_return co_await renderDictionaryReportInWorker(true, {}, groups, task, bigTitle);
    };
    bool done = false;
    // Starts with a value, so finding it empty at the end proves that the run answered nothing,
    // not that it was never assigned.
    std::optional<QByteArray> result{QByteArray("unset")};
    auto run = [&]() -> QCoro::Task<void> {
        auto showing = showDictionaryReportProgress<QByteArray>(m_window.get(), [&held](DictionaryReportTask* t) { held = t; },
                                                                false, job);
        result = co_await showing;
        done = true;
    };
    auto running = run();
    // The pointer is handed out before the job starts, so both conditions together mean that the
    // job has begun and can be cancelled.
    ASSERT_TRUE(waitUntil([&] { return started && held; }));
    held->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result.has_value());
}

// An error in the worker has to travel through the job and the dialog to the awaiting caller, with
// its message and place intact.
TEST_F(DictionaryReportRunTest, RendererFailureReachesTheCallerWithWhereItFailed)
{
    // Created before the run so that it collects what is logged during it.
    const test::CriticalLog log;
    const QList<DictionaryReportGroup> groups{{QStringLiteral("G"), {sectionOf(1)}}};
    const QString title = QStringLiteral("R");
    // Bytes that are no TrueType font make the renderer fail in its preparation, before any group,
    // which is why the place names only the report.
    const QByteArray font("not a font");
    auto job = [&](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        co_return co_await renderDictionaryReportInWorker(false, font, groups, task, title);
    };
    QString shown;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto showing = showDictionaryReportProgress<QByteArray>(m_window.get(), {}, true, job);
            co_await showing;
        } catch (const AppError& e) {
            shown = e.message();
            // Rethrown only after the dialog has closed.
            EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr);
        }
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The failure, a line feed, and its trace: where in the report the renderer stood.
    EXPECT_EQ(shown, QStringLiteral("Priprema izveštaja nije uspela: Neispravan TrueType font\nu izveštaju \"R\", priprema"));
    const QStringList& logged = log.messages();
    // The failure is logged once, with the same text that the caller receives, however many layers
    // pass it on.
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_EQ(logged[0], shown);
}

// The job cancels its own task and then throws another error. The run sees the cancelled flag when
// it catches the error, drops it and answers nothing.
TEST_F(DictionaryReportRunTest, FailureAfterTheUserCancelledIsDropped)
{
    DictionaryReportTask* held = nullptr;
    auto job = [&held](DictionaryReportTask&) -> QCoro::Task<QByteArray> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        held->cancel();
        throw AppError(QStringLiteral("Server nije dostupan"));
    };
    bool done = false;
    bool threw = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto showing = showDictionaryReportProgress<QByteArray>(
                m_window.get(), [&held](DictionaryReportTask* t) { if (t) held = t; }, true, job);
            const auto result = co_await showing;
            EXPECT_FALSE(result.has_value());
        } catch (...) {
            // Any exception counts here, since after a cancellation the caller should get an empty
            // result and no error.
            threw = true;
        }
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(threw);
}

} // namespace
} // namespace zuv
