// "Arhiviranje baza podataka" as the supervisor meets it over the real server: a backup into a
// chosen ZIP file with the summary, a restore asked for and confirmed under the progress window,
// a cancelled file choice, and the server's refusal in the error line.

#include "admin/data/zuv_database_dialog.h"

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "admin/data/zuv_database_dialog_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <QFile>
#include <QStandardPaths>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// Each test drives the dialog through its visible labels and buttons against a server process of
// its own. The window is given a file chooser that answers from m_nextFile, so no system file
// dialog opens.
class ArchiveDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        // A fatal assertion here ends the set-up, so login is not tried against a server that did
        // not start.
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_token = server::test::login(*m_server);
        m_window = shownWindow();
        (new ZuvServices(m_window.get()))->provide(ZuvDatabaseFileChooser{[this](QWidget*, const ZuvDatabaseFileRequest& request) {
            // The request is recorded and answered with whatever m_nextFile holds at that moment,
            // so a test sets the path before it clicks "Pokreni". An empty path stands for a
            // cancelled choice.
            m_requests.append(request);
            return m_nextFile;
        }});
    }
    void TearDown() override
    {
        // The window goes first, while m_nextFile and m_requests still exist. Members are
        // destroyed in reverse order of declaration, so otherwise those two would be gone before
        // the window whose chooser refers to them.
        m_window.reset();
    }

    // Opens the dialog; the task runs until it is closed.
    void open(bool restore)
    {
        // The task is kept in a member rather than awaited: the test goes on clicking while it
        // runs, and later asks m_running whether the dialog has closed.
        m_running = showZuvDatabaseArchive(m_window.get(), ZuvServerProcess::demoFirmId(), restore, m_server->url(), m_token,
                                           QStringLiteral("2026"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Pokreni"))); }));
    }

    QString m_token;
    std::unique_ptr<ZuvServerProcess> m_server;
    TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_dir;
    QString m_nextFile;
    QList<ZuvDatabaseFileRequest> m_requests;
    QCoro::Task<void> m_running;
};

// One backup from click to closed dialog: the file request, the summary, the file on disk, and the
// dialog ready for another run.
TEST_F(ArchiveDialog, ABackupGoesIntoTheChosenFileAndTheSummaryNamesIt)
{
    open(false);
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Firma: 00123    Godina: 2026")));
    saveScreenshot(m_window.get(), QStringLiteral("database_archive_dialog"));
    // Set before the click, because the chooser is asked during the run that "Pokreni" starts.
    m_nextFile = m_dir.filePath(QStringLiteral("00123_2026_backup.zip"));
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni")));
    // No question before a backup: the summary comes when the file is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 30000));
    ASSERT_EQ(m_requests.size(), 1);
    EXPECT_TRUE(m_requests[0].save);
    // The name is proposed in the user's documents, not in the program's working folder.
    EXPECT_EQ(m_requests[0].suggested,
              QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("00123_2026_backup.zip")));
    EXPECT_EQ(m_requests[0].filter, QStringLiteral("ZIP arhiva (*.zip)"));
    const QString summary = topmostTexts(m_window.get());
    EXPECT_TRUE(summary.contains(QStringLiteral("Fajl: ") + m_nextFile)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Redova: "))) << summary.toStdString();
    EXPECT_TRUE(QFile::exists(m_nextFile));
    // The summary stands whole, nothing of it to scroll to.
    {
        ZuvDialogSurface* summaryWindow = ZuvDialogSurface::topmost(m_window.get());
        auto* text = summaryWindow->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
        // QScrollArea puts its widget inside a viewport, so the label's parent is the viewport and
        // the parent of that is the scroll area. If the label were wrapped in another widget, the
        // cast would give null and the assertion below would stop the test.
        auto* scroll = text ? qobject_cast<QScrollArea*>(text->parentWidget()->parentWidget()) : nullptr;
        ASSERT_TRUE(text && scroll);
        settle();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << text->width() << "x" << text->height() << " in "
                                                               << scroll->viewport()->width() << "x" << scroll->viewport()->height()
                                                               << " text " << text->text().toStdString();
    }
    saveScreenshot(m_window.get(), QStringLiteral("database_archive_summary"));
    // Return goes to the widget that has the focus, so the key is pressed only after "U redu" has
    // it.
    ASSERT_TRUE(waitForFocusedButton(m_window.get(), QStringLiteral("U redu")));
    press(Qt::Key_Return);
    // The archive dialog stays for a further run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Pokreni"))); }));
    EXPECT_TRUE(topmostButton(m_window.get(), QStringLiteral("Pokreni"))->isEnabled());
    click(topmostButton(m_window.get(), QStringLiteral("Izlaz")));
    // Closing the dialog is what completes the task; a task still pending here would mean that
    // "Izlaz" did not end it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// A round trip: back up, empty a table in the live database, restore, and find rows in that table
// again. It relies on s_pp holding rows when the backup is made.
TEST_F(ArchiveDialog, ARestoreIsConfirmedAndRunsUnderTheProgressWindow)
{
    // A backup to restore from, made through the same dialog.
    open(false);
    // The same path answers both choices, first as the file to write and later as the file to
    // read, so the restore uses the archive made here.
    m_nextFile = m_dir.filePath(QStringLiteral("backup.zip"));
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 30000));
    ASSERT_TRUE(waitForFocusedButton(m_window.get(), QStringLiteral("U redu")));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Pokreni"))); }));
    {
        // The block closes this connection before the restore starts. With the table emptied, the
        // count at the end of the test shows whether the archive's rows came back.
        sql::Database live(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        live.execute(QStringLiteral("DELETE FROM s_pp"));
    }

    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    QRadioButton* restoreChoice = nullptr;
    // The choice is found by its label, so a change of that wording leaves the pointer null and
    // fails the assertion after the loop.
    for (QRadioButton* r : surface->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("Vraćanje sa odredišta baze podataka na server"))
            restoreChoice = r;
    ASSERT_TRUE(restoreChoice);
    // Focus and the space key choose the direction as a keyboard user would, which also checks
    // that the button can be reached that way.
    restoreChoice->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(restoreChoice->isChecked());
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Da"))); }));
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Vratiti bazu firme 00123, godina 2026, iz izabrane arhive?")));
    EXPECT_TRUE(topmostButton(m_window.get(), QStringLiteral("Ne"))->hasFocus()) << "No is the first focus";
    saveScreenshot(m_window.get(), QStringLiteral("database_archive_restore_question"));
    click(topmostButton(m_window.get(), QStringLiteral("Da")));
    // A quick restore can finish before "Prekini" is ever seen, so the wait accepts the summary as
    // well, and the checks of the progress window run only if it is still up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Prekini"))
                                 || topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 30000));
    if (topmostButton(m_window.get(), QStringLiteral("Prekini"))) {
        EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Prenos baze podataka")));
        // The window shows how far the job is once the server answers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral(" %"))
                                     || topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 30000));
        // Asked again because the job may have ended during the wait above, and the picture would
        // then show the summary instead.
        if (topmostButton(m_window.get(), QStringLiteral("Prekini")))
            saveScreenshot(m_window.get(), QStringLiteral("database_archive_progress"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 30000));
    const QString summary = topmostTexts(m_window.get());
    // Only the beginning of the copy's name is compared; the rest is left open.
    EXPECT_TRUE(summary.contains(QStringLiteral("Rezervna kopija: 2026_"))) << summary.toStdString();
    ASSERT_TRUE(waitForFocusedButton(m_window.get(), QStringLiteral("U redu")));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Pokreni"))); }));
    sql::Database live(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
    // scalar is compared as text, hence the quoted zero. Any other count means that the table was
    // filled again.
    EXPECT_NE(live.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), QStringLiteral("0"));
}

// Two runs in one dialog: the first ends at the file choice, the second reaches the server and is
// refused. After both, "Pokreni" has to be usable again.
TEST_F(ArchiveDialog, ACancelledChoiceLeavesItIdleAndARefusedArchiveShowsTheServersWords)
{
    open(true);
    m_nextFile.clear();
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni")));
    // A cancelled choice leaves nothing new on the screen to wait for, so the recorded request is
    // the sign that the click was handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((m_requests.size()) == (1)); }));
    EXPECT_FALSE(m_requests[0].save);
    EXPECT_EQ(m_requests[0].suggested, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) << "the open dialog starts there too";
    EXPECT_TRUE(topmostButton(m_window.get(), QStringLiteral("Pokreni"))->isEnabled());
    EXPECT_FALSE(topmostTexts(m_window.get()).contains(QStringLiteral("Vratiti")));

    m_nextFile = m_dir.filePath(QStringLiteral("junk.zip"));
    {
        // The block closes the file, so its 2048 bytes are on disk before the dialog reads them.
        // They are the letter j throughout, which is no ZIP archive.
        QFile f(m_nextFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'j'));
    }
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni")));
    // The question comes before the content is judged: even this file is asked about first, and
    // the refusal follows only after "Da".
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Da"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Da")));
    // The refusal is read from the dialog on top, where "Pokreni" is enabled again, so no separate
    // message has to be closed first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Izabrani fajl nije ZIP arhiva rezervne kopije."))); }, 30000));
    EXPECT_TRUE(topmostButton(m_window.get(), QStringLiteral("Pokreni"))->isEnabled());
    saveScreenshot(m_window.get(), QStringLiteral("database_archive_error"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// These functions work on a JSON result alone, so the test needs neither a server nor a window.
TEST(DatabaseResult, TheSummaryNamesTablesRowsAndWhatWasKept)
{
    // Missing counts read as 0, and the lines for file, spare database and kept copy are left out
    // when there is nothing to name.
    EXPECT_EQ(zuvDatabaseResultText({}, {}), QStringLiteral("Tabela: 0\nRedova: 0"));
    EXPECT_EQ(zuvDatabaseResultText({{"tables", 3}, {"rows", 1200.0}, {"backup_schema", "s_old"}, {"backup", "x.db"}}, QStringLiteral("/a.zip")),
              QStringLiteral("Tabela: 3\nRedova: 1200\nFajl: /a.zip\nRezervna baza: s_old\nRezervna kopija: x.db"));
    // One table a line, in the order of their names, each with its rows as they are said.
    const QJsonArray left{QJsonObject{{"name", "rob_dokumenti"}, {"rows", 4.0}}, QJsonObject{{"name", "fin_glk"}, {"rows", 1921.0}},
                          QJsonObject{{"name", "_zuv_erac_sef"}, {"rows", 12.0}}, QJsonObject{{"name", "_zeva_meta"}, {"rows", 4.0}},
                          QJsonObject{{"name", "pos_racuni"}, {"rows", 112.0}}};
    // The table count comes under table_count here and under tables in the case above; the summary
    // has to take either.
    const QJsonObject result{{"table_count", 37}, {"rows", 768.0}, {"left_tables", left}, {"left_note", "Ostaju na serveru."}};
    EXPECT_EQ(zuvDatabaseResultText(result, {}), QStringLiteral("Tabela: 37\nRedova: 768"));
    // The two names that begin with an underscore are not listed but counted, giving 2 on the last
    // line. The word follows the number: 1921 takes "red", 4 takes "reda" and 112 takes "redova".
    EXPECT_EQ(zuvDatabaseLeftTables(result), (QStringList{QStringLiteral("fin_glk (1921 red)"), QStringLiteral("pos_racuni (112 redova)"),
                                                          QStringLiteral("rob_dokumenti (4 reda)"), QStringLiteral("radnih tabela servera: 2")}));
    EXPECT_TRUE(zuvDatabaseLeftTables({}).isEmpty());
}

} // namespace
} // namespace zuv::admin
