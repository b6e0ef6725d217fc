// "Prenos baza podataka" and "PostgreSQL — ovaj uređaj" as the supervisor meets them: the sides
// that follow each other, the checks before a run, a demo year moved into a real PostgreSQL and
// back through the dialog, and the connection tested, picked and saved.

#include "admin/data/zuv_database_dialog.h"
#include "admin/data/zuv_postgres_settings.h"
#include "admin/data/zuv_postgres_test_cluster.h"

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_server_process.h"
#include "admin/data/zuv_database_dialog_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QKeySequence>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <utility>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// Chooses an entry of a drop-down with the keyboard, as a user would.
void choose(QComboBox* combo, const QString& text)
{
    combo->setFocus();
    const int index = combo->findText(text);
    // A fatal assertion in a void helper returns from the helper alone, so the test that called it
    // goes on. Tests that cannot continue without the choice have to ask HasFatalFailure()
    // themselves.
    ASSERT_GE(index, 0) << text.toStdString();
    // The direction is worked out again before each press, so the loop works from either side:
    // from entry 0 to entry 2 it presses Down twice. The limit of 8 keeps a drop-down that does
    // not move from looping forever; an entry further away than that fails at the last assertion.
    for (int i = 0; i < 8 && combo->currentIndex() != index; ++i)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    // The text is compared after settling, so a choice that the dialog's own reactions have
    // changed back by then counts as a failure.
    settle();
    ASSERT_EQ(combo->currentText(), text);
}

class TransferDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = shownWindow();
        (new ZuvServices(m_window.get()))->provide(ZuvDatabaseFileChooser{[this](QWidget*, const ZuvDatabaseFileRequest& request) {
            // The request is recorded before it is answered, so a test can check what was asked
            // even when the answer is empty. m_nextFile is read at the moment of the call; set it
            // before pressing the choice button.
            m_requests.append(request);
            return m_nextFile;
        }});
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a program named by one test would still
        // be in force in the next. Unsetting it does no harm in tests that never set it.
        qunsetenv("ZUV_TRANSFER_PROGRAM");
        // The window goes here and not with the members, while m_requests and m_nextFile, which
        // the chooser's lambda uses, still exist.
        m_window.reset();
    }
    void open(const QString& url, const QString& token, const QString& year)
    {
        // The task is kept in the fixture because its readiness is how the tests learn that the
        // dialog has closed. Calling open() again replaces it, so the run before must have ended.
        m_running = showZuvDatabaseTransfer(m_window.get(), QStringLiteral("00123"), QStringLiteral("123"), url, token, year);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Pokreni prenos"))); }));
    }
    // MySQL into PostgreSQL, and the target's settings opened by keys.
    void openPostgresSettings()
    {
        // The source comes first because the target's entries depend on it: with Access as the
        // source the list holds only MySQL, and PostgreSQL could not be chosen.
        choose(source(), QStringLiteral("MySQL"));
        choose(target(), QStringLiteral("PostgreSQL"));
        auto* settings = topmostChild<QPushButton>(m_window.get(), QStringLiteral("pgSettings"));
        ASSERT_TRUE(settings);
        settings->setFocus();
        // Focus may arrive only after the event loop has run, so it is waited for; otherwise the
        // key could be sent before the button is ready for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings->hasFocus(); }));
        QTest::keyClick(settings, Qt::Key_Space);
    }
    // The settings' form once it stands, and the area it scrolls in (none while it does not stand).
    std::pair<QWidget*, QScrollArea*> shownPostgresForm()
    {
        // The lambda assigns form while it polls, so the wait's condition is also its result.
        // After a timeout the pair is two null pointers, which the callers assert against before
        // they use either.
        QWidget* form = nullptr;
        if (!QTest::qWaitFor([&] { return (form = topmostChild<QWidget>(m_window.get(), QStringLiteral("ZuvPostgresSettingsDialog"))) != nullptr; }))
            return {};
        settle();
        // A QScrollArea keeps its content inside a viewport widget, so the area is never the
        // direct parent of what it scrolls. The loop climbs until the first ancestor that is one,
        // and leaves scroll null when there is none.
        QScrollArea* scroll = nullptr;
        for (QWidget* w = form->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea*>(w);
        return {form, scroll};
    }
    // The demo year into an Access file by keys, up to the summary with "U redu" focused.
    void runAccessTransferToItsSummary(const ZuvServerProcess& server)
    {
        open(server.url(), server::test::login(server), QStringLiteral("2026"));
        choose(source(), QStringLiteral("MySQL"));
        // Access is the target once MySQL is the source, without being chosen; the targetMdb field
        // used next depends on it.
        ASSERT_EQ(target()->currentText(), QStringLiteral("Access"));
        m_nextFile = m_dir.filePath(QStringLiteral("00123_2026.mdb"));
        QPlainTextEdit* path = topmostChild<QPlainTextEdit>(m_window.get(), QStringLiteral("targetMdb"));
        ASSERT_TRUE(path);
        // The choice button is reached through the path field's parent, so it is the one belonging
        // to this side of the transfer and not the other side's button with the same tool tip.
        QToolButton* choice = path->parentWidget()->findChild<QToolButton*>();
        choice->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == choice; }));
        QTest::keyClick(choice, Qt::Key_Space);
        // The name already ends in .mdb, so the field shows it unchanged.
        ASSERT_EQ(path->toPlainText(), m_nextFile);
        QPushButton* start = topmostButton(m_window.get(), QStringLiteral("Pokreni prenos"));
        start->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Da"))); }));
        press(Qt::Key_D);
        // A real program and a real server do the work here, which can take far longer than
        // qWaitFor's default of five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 120000));
        ASSERT_TRUE(waitForFocusedButton(m_window.get(), QStringLiteral("U redu")));
    }
    // Both drop-downs are looked up at every call and never stored: a test may open the dialog
    // more than once, and a pointer from the earlier dialog would dangle.
    QComboBox* source() { return topmostChild<QComboBox>(m_window.get(), QStringLiteral("sourceKind")); }
    QComboBox* target() { return topmostChild<QComboBox>(m_window.get(), QStringLiteral("targetKind")); }
    QStringList targets()
    {
        // The entries keep their order on screen, so comparisons against this list check the order
        // as well as the content.
        QStringList out;
        for (int i = 0; i < target()->count(); ++i)
            out.append(target()->itemText(i));
        return out;
    }

    // Declared first, so the folders are set up before the other members and removed after them.
    TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_dir;
    QString m_nextFile;
    QList<ZuvDatabaseFileRequest> m_requests;
    QCoro::Task<void> m_running;
};

// Walks the dialog through its refusals without a transfer taking place: a missing source file,
// then a missing year. The year is empty throughout, which also shows in the heading and in the
// proposed file name.
TEST_F(TransferDialog, TheSidesFollowEachOtherAndTheChecksComeBeforeAnything)
{
    // Stored before open(), because the dialog's PostgreSQL button is later expected to show this
    // host and database. The star in the name is what makes a year necessary.
    ZuvCredentialStore::system().write(kZuvPostgresStoreKey,
                                       QStringLiteral(R"({"host":"127.0.0.1","port":"5432","database":"zuv_*","schema":"public","user":"zuv","password":"x","sslmode":"prefer"})"));
    open(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), QString());
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Firma: 00123    Godina: Zajednička baza")));
    EXPECT_EQ(source()->currentText(), QStringLiteral("Access"));
    EXPECT_EQ(target()->currentText(), QStringLiteral("MySQL"));

    // Access to MySQL with no file names the source and starts nothing.
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni prenos")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Izaberite MDB fajl za izvor."))); }));
    // No question has been put to the user: a missing source file is reported before the
    // confirmation is asked for.
    EXPECT_FALSE(topmostButton(m_window.get(), QStringLiteral("Da")));

    choose(source(), QStringLiteral("MySQL"));
    EXPECT_EQ(targets(), (QStringList{QStringLiteral("Access"), QStringLiteral("PostgreSQL")}));
    EXPECT_EQ(target()->currentText(), QStringLiteral("Access"));
    // A target file chosen without its extension gets it; one in capitals stays as it is.
    for (const auto& [chosen, shown] : {std::pair{"/tmp/izlaz", "/tmp/izlaz.mdb"}, {"/tmp/IZLAZ.MDB", "/tmp/IZLAZ.MDB"}}) {
        m_nextFile = QString::fromLatin1(chosen);
        QToolButton* folder = nullptr;
        // The tool tip alone does not single out one button, since both sides of the transfer use
        // the same one. Visibility picks the button of the side that currently works with a file.
        for (QToolButton* b : ZuvDialogSurface::topmost(m_window.get())->findChildren<QToolButton*>())
            if (b->isVisible() && b->toolTip() == u"Izbor MDB fajla")
                folder = b;
        ASSERT_TRUE(folder);
        // The folder button shows the set's folder and no stand-in text.
        EXPECT_TRUE(zuv::test::showsIcon(folder, ZuvIcon::Folder));
        EXPECT_TRUE(zuv::test::paintsItsIcon(folder));
        EXPECT_TRUE(folder->text().isEmpty()) << folder->text().toStdString();
        folder->click();
        EXPECT_EQ(topmostChild<QPlainTextEdit>(m_window.get(), QStringLiteral("targetMdb"))->toPlainText(), QString::fromLatin1(shown));
    }
    // The last request belongs to the second pass. Its folder comes from the file accepted in the
    // first, and its name is the firm, an underscore and the year; with no year that leaves
    // "00123_.mdb".
    EXPECT_TRUE(m_requests.last().save);
    // The name is proposed in the folder of the target chosen before.
    EXPECT_EQ(m_requests.last().suggested, QStringLiteral("/tmp/00123_.mdb"));

    // PostgreSQL with "*" in the name and no year: the year is asked for.
    choose(target(), QStringLiteral("PostgreSQL"));
    ASSERT_TRUE(topmostChild<QPushButton>(m_window.get(), QStringLiteral("pgSettings")));
    auto* settings = topmostChild<QPushButton>(m_window.get(), QStringLiteral("pgSettings"));
    // The button shows the host and the database name as stored, with the star not yet replaced.
    EXPECT_EQ(settings->text(), QStringLiteral("127.0.0.1 / zuv_*"));
    EXPECT_TRUE(zuv::test::showsIcon(settings, ZuvIcon::Settings));
    saveScreenshot(m_window.get(), QStringLiteral("database_transfer_dialog"));
    click(topmostButton(m_window.get(), QStringLiteral("Pokreni prenos")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Da"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Da")));
    // Unlike the missing file, the missing year is reported only after the question has been
    // answered with "Da".
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Za PostgreSQL bazu izaberite poslovnu godinu."))); }));

    choose(source(), QStringLiteral("Access"));
    // Going back to Access takes PostgreSQL out of the list again, although it was the chosen
    // target a moment ago.
    EXPECT_EQ(targets(), QStringList{QStringLiteral("MySQL")});
    press(Qt::Key_Escape);
    // Waiting for the task shows that Escape ended the dialog itself, and lets it finish before
    // TearDown() destroys the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The MDB file dialogs start in the user's documents while no file is chosen, then in the folder of
// the file chosen last (of their side, else of the other), never in the program's working folder.
TEST_F(TransferDialog, TheMdbFileDialogsStartInTheDocumentsThenInTheChosenFilesFolder)
{
    open(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), QString());
    ASSERT_EQ(source()->currentText(), QStringLiteral("Access"));
    // Presses the choice button beside the named path field by keyboard. The assertions inside
    // leave only this lambda, so a failed press shows up again in the checks on m_requests that
    // follow it.
    const auto pressChoice = [&](const QString& field) {
        QPlainTextEdit* path = topmostChild<QPlainTextEdit>(m_window.get(), field);
        ASSERT_TRUE(path);
        QToolButton* button = path->parentWidget()->findChild<QToolButton*>();
        ASSERT_TRUE(button && button->toolTip() == u"Izbor MDB fajla");
        button->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }));
        QTest::keyClick(button, Qt::Key_Space);
    };
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // A condition for the test to mean something: if the documents were also the working folder, a
    // dialog starting in the wrong one of the two would pass unnoticed.
    ASSERT_NE(documents, QDir::currentPath());

    m_nextFile = QString();
    pressChoice(QStringLiteral("sourceMdb"));
    // An exact count, so one key press that opened the chooser twice would fail.
    ASSERT_EQ(m_requests.size(), 1);
    EXPECT_FALSE(m_requests.last().save);
    EXPECT_EQ(m_requests.last().suggested, documents);

    m_nextFile = m_dir.filePath(QStringLiteral("ulaz.mdb"));
    pressChoice(QStringLiteral("sourceMdb"));
    EXPECT_EQ(topmostChild<QPlainTextEdit>(m_window.get(), QStringLiteral("sourceMdb"))->toPlainText(), m_nextFile);
    // The answer is emptied again before the next press, since only the proposal matters there.
    // The file chosen before stays the latest one, and its folder is what the request must carry.
    m_nextFile = QString();
    pressChoice(QStringLiteral("sourceMdb"));
    EXPECT_EQ(m_requests.last().suggested, m_dir.path());

    // A target beside a chosen source proposes its name in the source's folder.
    choose(source(), QStringLiteral("MySQL"));
    ASSERT_EQ(target()->currentText(), QStringLiteral("Access"));
    pressChoice(QStringLiteral("targetMdb"));
    EXPECT_TRUE(m_requests.last().save);
    // A request to save proposes a folder with a file name in it, whereas the requests to open
    // above carry the folder alone.
    EXPECT_EQ(m_requests.last().suggested, QDir(m_dir.path()).filePath(QStringLiteral("00123_.mdb")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The demo year into an Access file at 1366 x 768, by keys: the summary's "Nije preneto" is a
// list of its own, one table a line, and every line of it is read by keys alone (the arrows and
// the page keys move the summary while "U redu" keeps the focus).
TEST_F(TransferDialog, TheTablesLeftOutOfAnAccessTransferAreReadOneALineByKeys)
{
    m_window->resize(1366, 768);
    // Set before the transfer starts, so that the run uses the program from the build folder and
    // not one beside the test's own executable.
    qputenv("ZUV_TRANSFER_PROGRAM", (zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer")).toUtf8());
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    runAccessTransferToItsSummary(server);
    // The helper's fatal assertions return only from the helper. Without this check the lines
    // below would go looking for a summary that never appeared.
    if (HasFatalFailure())
        return;
    QPushButton* ok = topmostButton(m_window.get(), QStringLiteral("U redu"));
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("database_access_transfer_summary_1366"));

    // The tables the server keeps, as the year has them, each with its own line in the list.
    QStringList expected;
    {
        // The server is still running on this file, so it is opened read-only, and the block
        // closes the connection as soon as the names are read.
        sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        for (const QStringList& r : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                                            "('fin_glk', 'rob_dokumenti', 'pos_receipts')")))
            expected.append(r[0]);
    }
    // An empty list would let the loop over the expected tables pass without checking anything.
    ASSERT_FALSE(expected.isEmpty());
    auto* list = topmostChild<QListWidget>(m_window.get(), QStringLiteral("databaseLeftTables"));
    ASSERT_TRUE(list) << topmostTexts(m_window.get()).toStdString();
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Nije preneto:"))) << topmostTexts(m_window.get()).toStdString();
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    // The expression is anchored at both ends: "fin_glk (12 redova)" matches, while a longer table
    // name that merely contains fin_glk does not. Exactly one match means the table is neither
    // missing nor listed twice.
    for (const QString& table : expected)
        EXPECT_EQ(lines.filter(QRegularExpression(u'^' + table + QStringLiteral(" \\(\\d+ red(a|ova)?\\)$"))).size(), 1)
            << table.toStdString() << " in " << lines.join(u'|').toStdString();
    // In the order of their names; the server's working tables only counted, on the last line.
    QStringList named = lines;
    // The line about the server's working tables is a count and not a table name, so it is taken
    // out before the order is checked. It may be absent.
    if (!named.isEmpty() && named.last().startsWith(QStringLiteral("radnih tabela servera: ")))
        named.removeLast();
    // Whole lines are compared, counts included. That still gives the order of the names, because
    // the space after a name sorts before letters, digits and the underscore: a table comes before
    // another whose name merely continues its own.
    EXPECT_TRUE(std::is_sorted(named.begin(), named.end())) << lines.join(u'|').toStdString();
    // Every line is read whole: it fits the list's width, and Down from "U redu" brings each into view.
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(lines[i]), list->viewport()->width()) << lines[i].toStdString();
    EXPECT_TRUE(ok->hasFocus());
    // Two presses more than there are lines, so the end is reached even at one line a press, and
    // pressing on at the end must not move the focus either.
    for (int i = 0; i < list->count() + 2; ++i)
        press(Qt::Key_Down);
    // visualItemRect() gives viewport coordinates, so the two rectangles compare directly. The
    // whole rectangle must be inside; a line cut in half at the lower edge fails.
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the last table is out of view";
    EXPECT_TRUE(ok->hasFocus()) << "the arrows took the focus off U redu";
    saveScreenshot(m_window.get(), QStringLiteral("database_access_transfer_left_tables_1366"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The summary's whole key list: "U redu" has the keys on open and Tab keeps them there (the list
// is read, not entered); the arrows and the page keys move the list while the keys stay on
// "U redu"; F1 opens help under the summary's title; Esc closes it, and with it the run.
TEST_F(TransferDialog, TheSummaryIsWalkedByKeys)
{
    m_window->resize(1366, 768);
    qputenv("ZUV_TRANSFER_PROGRAM", (zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer")).toUtf8());
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // Shared between the test and the help callback, which is stored with the window's services
    // and outlives this function's locals: the window is destroyed only in TearDown().
    auto titles = std::make_shared<QStringList>();
    ZuvHelpButtonServices help;
    help.open = [titles](QWidget*, QString, QString title, ZuvDesktopSession) -> QCoro::Task<> {
        titles->append(title);
        co_return;
    };
    (new ZuvServices(m_window.get()))->provide(std::move(help));
    runAccessTransferToItsSummary(server);
    if (HasFatalFailure())
        return;
    QPushButton* ok = topmostButton(m_window.get(), QStringLiteral("U redu"));
    auto* list = topmostChild<QListWidget>(m_window.get(), QStringLiteral("databaseLeftTables"));
    ASSERT_TRUE(ok && list);
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("database_summary_keys"));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        // QWidget takes Tab with Shift as a step backwards, so both directions are tried. The key
        // goes to whatever has the focus at that moment, not to a fixed widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        EXPECT_TRUE(ok->hasFocus()) << "Tab took the keys off U redu";
    }
    QScrollBar* bar = list->verticalScrollBar();
    // Without anything to scroll, the bar could never leave 0 and the Down step below could not
    // succeed.
    ASSERT_GT(bar->maximum(), 0) << "the list scrolls at 1366 x 768";
    // The order matters, since each step starts where the one before it ended: Down leaves 0, Up
    // returns to it, and the page keys do the same over a larger distance. Page Down must cover a
    // page or reach the end, whichever is nearer: with a page of 100 and a maximum of 30, reaching
    // 30 is enough.
    const struct
    {
        Qt::Key key;
        std::function<bool()> reached;
    } steps[] = {
        {Qt::Key_Down, [&] { return bar->value() > 0; }},
        {Qt::Key_Up, [&] { return bar->value() == 0; }},
        {Qt::Key_PageDown, [&] { return bar->value() >= std::min(bar->maximum(), bar->pageStep()); }},
        {Qt::Key_PageUp, [&] { return bar->value() == 0; }},
    };
    for (const auto& step : steps) {
        // Names the key in the failure message; without it all four steps would report from the
        // same place.
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        press(step.key);
        // The position is polled and not read once, so a list that moves a little after the key
        // press still passes.
        EXPECT_TRUE(QTest::qWaitFor(step.reached, 5000)) << bar->value() << " of " << bar->maximum();
        EXPECT_TRUE(ok->hasFocus());
    }
    press(Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !titles->isEmpty(); }, 5000));
    EXPECT_EQ(titles->last(), QStringLiteral("Proces je završen"));
    EXPECT_TRUE(ok->hasFocus());
    press(Qt::Key_Escape);
    // A single Escape is enough here: closing the summary also ends the dialog beneath it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The PostgreSQL settings open from the target's button by keys; the database field stands at its
// full height with its help line whole beneath it, not pressed into the row of a single field.
TEST_F(TransferDialog, ThePostgresSettingsShowTheDatabaseFieldWholeWithItsHelpBelow)
{
    ZuvCredentialStore::system().write(kZuvPostgresStoreKey,
                                       QStringLiteral(R"({"host":"127.0.0.1","port":"5432","database":"zuv_*","schema":"public","user":"zuv","password":"x","sslmode":"prefer"})"));
    open(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), QStringLiteral("2026"));
    openPostgresSettings();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostChild<QLineEdit>(m_window.get(), QStringLiteral("database"))); }));
    // A test refused for the empty user puts its line above the form; the form keeps its rows.
    auto* user = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("user"));
    ASSERT_TRUE(user);
    user->setFocus();
    // Selecting everything before deleting empties the field whatever the stored user name was.
    // The other stored values stay valid, so the empty user is the sole cause of the refusal.
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(user, Qt::Key_Delete);
    QPushButton* testButton = topmostButton(m_window.get(), QStringLiteral("Test"));
    ASSERT_TRUE(testButton);
    testButton->setFocus();
    QTest::keyClick(testButton, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topmostTexts(m_window.get()).contains(QStringLiteral("TEST nije uspeo: Popunite server, ispravan port, bazu i korisnika.")); }));
    // The message line has just pushed the form down. Positions and heights are measured only once
    // the layout has come to rest.
    settle();
    auto* database = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("database"));
    auto* help = topmostChild<QLabel>(m_window.get(), QStringLiteral("databaseHelp"));
    auto* schema = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("schema"));
    ASSERT_TRUE(database && help && schema);
    EXPECT_EQ(database->text(), QStringLiteral("zuv_*"));
    EXPECT_GE(database->height(), database->sizeHint().height()) << "the field is pressed to " << database->height();
    // The schema field is an ordinary row with no help line, so it serves as the measure of a
    // field's proper height.
    EXPECT_EQ(database->height(), schema->height());
    // The widgets may have different parents, so their positions are brought into the window's
    // coordinates before they are compared.
    const QRect field(database->mapTo(m_window.get(), QPoint()), database->size());
    const QRect line(help->mapTo(m_window.get(), QPoint()), help->size());
    // QRect::bottom() is the last row inside the rectangle: a field at 100 with a height of 30
    // ends at 129, and a help line starting at 130 passes.
    EXPECT_GE(line.top(), field.bottom()) << "the help line runs into the field";
    // Two different faults are covered: this check finds a label too low for its wrapped text, the
    // next one a text too wide for a single line.
    EXPECT_GE(help->height(), help->heightForWidth(help->width()));
    EXPECT_LE(help->fontMetrics().horizontalAdvance(help->text()), help->contentsRect().width()) << "the help line is cut";
    EXPECT_GE(QRect(schema->mapTo(m_window.get(), QPoint()), schema->size()).top(), line.bottom()) << "the next row covers the help line";
    saveScreenshot(m_window.get(), QStringLiteral("database_postgres_settings_form"));
    press(Qt::Key_Escape);
    // The form must be gone before the second Escape is pressed. The first one closes the
    // settings, the second the transfer dialog beneath them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topmostChild<QLineEdit>(m_window.get(), QStringLiteral("database")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// In a short window the settings keep their 430 pixels and scroll: the last field is reached by
// Tab and shown, the buttons stay in the window.
TEST_F(TransferDialog, ThePostgresSettingsScrollInAShortWindow)
{
    open(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), QStringLiteral("2026"));
    // The window is shrunk before the settings open, so they are laid out for the small height
    // from the start.
    m_window->resize(1100, 400);
    openPostgresSettings();
    if (HasFatalFailure())
        return;
    const auto [form, scroll] = shownPostgresForm();
    ASSERT_TRUE(form && scroll);
    EXPECT_EQ(form->width(), 430);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible() && scroll->verticalScrollBar()->maximum() > 0; }));
    QPushButton* save = topmostButton(m_window.get(), QStringLiteral("Sačuvaj i izađi"));
    ASSERT_TRUE(save);
    // The save button is checked against the window and not the scrolled view, because it has to
    // stay in sight wherever the form is scrolled to.
    EXPECT_TRUE(m_window->rect().contains(QRect(save->mapTo(m_window.get(), QPoint()), save->size())));
    auto* ssl = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("sslmode"));
    ASSERT_TRUE(ssl);
    ssl->setFocus();
    // The field's position in the viewport changes as the area scrolls, so the rectangle is
    // computed again at every poll. Focus alone would not show that the field was brought into
    // view.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect shown(ssl->mapTo(scroll->viewport(), QPoint()), ssl->size());
        return ssl->hasFocus() && scroll->viewport()->rect().contains(shown);
    }));
    saveScreenshot(m_window.get(), QStringLiteral("database_postgres_settings_short"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topmostChild<QLineEdit>(m_window.get(), QStringLiteral("database")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// In the window of 1100 x 760 the settings stand whole, also once a test has put its result line
// above the form: the dialog grows with its form, nothing to scroll, and "Test" and "Sačuvaj i
// izađi" in sight.
TEST_F(TransferDialog, ThePostgresSettingsStandWholeInAWindowOf1100By760)
{
    open(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), QStringLiteral("2026"));
    // The checks below hold for this size, so a change to the default test window is caught here
    // and not as a puzzling layout failure.
    ASSERT_EQ(m_window->size(), QSize(1100, 760));
    openPostgresSettings();
    if (HasFatalFailure())
        return;
    const auto [form, scroll] = shownPostgresForm();
    ASSERT_TRUE(form && scroll);
    QPushButton* testButton = topmostButton(m_window.get(), QStringLiteral("Test"));
    QPushButton* save = topmostButton(m_window.get(), QStringLiteral("Sačuvaj i izađi"));
    ASSERT_TRUE(testButton && save);
    // A test refused for the empty user shows its line over the form.
    auto* user = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("user"));
    ASSERT_TRUE(user);
    user->setFocus();
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(user, Qt::Key_Delete);
    click(testButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topmostTexts(m_window.get()).contains(QStringLiteral("TEST nije uspeo: Popunite server, ispravan port, bazu i korisnika.")); }));
    // isVisible() stays true for a widget that is scrolled out of view, so its rectangle is also
    // compared with the viewport.
    const auto inSight = [&](QWidget* w) {
        const QRect inViewport(w->mapTo(scroll->viewport(), QPoint()), w->size());
        return w->isVisible() && scroll->viewport()->rect().contains(inViewport);
    };
    // A scroll bar maximum of 0 means that the whole form fits. The dialog may need a few layout
    // passes to grow around the new message line, hence the polling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(testButton) && scroll->verticalScrollBar()->maximum() == 0; }, 10000))
        << "the form is " << form->height() << " high in a view of " << scroll->viewport()->height();
    EXPECT_TRUE(m_window->rect().contains(QRect(save->mapTo(m_window.get(), QPoint()), save->size())));
    EXPECT_EQ(form->width(), 430);
    saveScreenshot(m_window.get(), QStringLiteral("database_postgres_settings_1100"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topmostChild<QLineEdit>(m_window.get(), QStringLiteral("database")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// Compares the number of s_pp rows on both sides after each direction. Between the two runs rows
// are deleted in PostgreSQL, so the way back has to change the server's year; a second transfer
// that did nothing could not pass.
TEST_F(TransferDialog, ADemoYearGoesIntoPostgresAndBackThroughTheDialog)
{
    PostgresCluster pg;
    // A reason to skip is not a failure: the test is skipped when the cluster gives one, and fails
    // only when the cluster should run but does not.
    if (!pg.skip().isEmpty())
        GTEST_SKIP() << pg.skip().toStdString();
    ASSERT_TRUE(pg.running()) << pg.error().toStdString();
    // This is the name that the stored "zuv_*" becomes for the year 2026.
    pg.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE zuv_2026"));
    qputenv("ZUV_TRANSFER_PROGRAM", (zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer")).toUtf8());
    QJsonObject stored = pg.settings(QStringLiteral("zuv_*"));
    ZuvCredentialStore::system().write(kZuvPostgresStoreKey, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = server::test::login(server);
    // Opens the year's file anew at each call, so the count is the one after the latest transfer,
    // and no connection stays open while the server writes.
    const auto partners = [&] {
        sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        return db.scalar(QStringLiteral("SELECT count(*) FROM s_pp"));
    };

    // One complete pass through the dialog, from opening to closing. Source is chosen before
    // target, as the target's entries follow from it.
    const auto runTransfer = [&](const QString& from, const QString& to) {
        open(server.url(), token, QStringLiteral("2026"));
        choose(source(), from);
        choose(target(), to);
        click(topmostButton(m_window.get(), QStringLiteral("Pokreni prenos")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Da"))); }));
        EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Preneti ") + from + QStringLiteral(" → ") + to + u'?'));
        click(topmostButton(m_window.get(), QStringLiteral("Da")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Proces je završen"))); }, 60000));
        const QString summary = topmostTexts(m_window.get());
        EXPECT_TRUE(summary.contains(QStringLiteral("Tabela: "))) << summary.toStdString();
        EXPECT_FALSE(summary.contains(QStringLiteral("Fajl: "))) << "a transfer names no file";
        if (from == u"MySQL")
            saveScreenshot(m_window.get(), QStringLiteral("database_transfer_summary"));
        ASSERT_TRUE(waitForFocusedButton(m_window.get(), QStringLiteral("U redu")));
        press(Qt::Key_Return);
        // After a transfer the dialog closes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
    };
    runTransfer(QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM s_pp")), partners());
    pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("DELETE FROM s_pp WHERE sifra IN (SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1)"));
    // Counted again after the deletion, so the final comparison does not depend on how many rows
    // the statement removed.
    const QString left = pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM s_pp"));
    runTransfer(QStringLiteral("PostgreSQL"), QStringLiteral("MySQL"));
    EXPECT_EQ(partners(), left);
}

TEST(PostgresSettings, ThePortAndTheFieldsAreCheckedAndTheYearGoesInPlaceOfTheStar)
{
    // The smallest set of settings that passes. Each case below changes one field of a copy, so a
    // refusal can come only from that field.
    const QJsonObject good{{"host", "h"}, {"port", "5432"}, {"database", "d"}, {"user", "u"}};
    for (const char* port : {"1", "65535"}) {
        QJsonObject s = good;
        s.insert(QStringLiteral("port"), QString::fromLatin1(port));
        EXPECT_NO_THROW(validateZuvPostgresSettings(s)) << port;
    }
    // Both ports lie just outside the range whose ends, 1 and 65535, were accepted above. The host
    // is a single space: blank text counts as not filled in.
    for (const auto& [key, value] : {std::pair{"port", "0"}, {"port", "65536"}, {"port", "abc"}, {"host", " "}, {"database", ""}, {"user", ""}}) {
        QJsonObject s = good;
        s.insert(QString::fromLatin1(key), QString::fromLatin1(value));
        // Caught by hand and not with EXPECT_THROW, because the text of the error is checked too.
        // ADD_FAILURE() reports a case in which nothing was thrown.
        try {
            validateZuvPostgresSettings(s);
            ADD_FAILURE() << key << "=" << value;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Popunite server, ispravan port, bazu i korisnika."));
        }
    }
    // Every star is replaced, not just the first one.
    EXPECT_EQ(resolveZuvPostgresConfig({{"database", "zuv_*_*"}}, QStringLiteral("2026")).value(QStringLiteral("database")).toString(),
              QStringLiteral("zuv_2026_2026"));
    // Without a star no year is needed, so an empty one is accepted. With a star the year must be
    // complete: "26" is refused.
    EXPECT_EQ(resolveZuvPostgresConfig({{"database", "zuv"}}, QString()).value(QStringLiteral("database")).toString(), QStringLiteral("zuv"));
    EXPECT_THROW(resolveZuvPostgresConfig({{"database", "zuv_*"}}, QStringLiteral("26")), AppError);
    const AppError withPassword(QStringLiteral("lozinka tajna12 odbijena"));
    EXPECT_EQ(safeZuvPostgresError(withPassword, {{"password", "tajna12"}}), QStringLiteral("lozinka *** odbijena"));
    // An empty password leaves the text as it is. Replacing an empty string in a QString would
    // instead put the mask between all its characters.
    EXPECT_EQ(safeZuvPostgresError(withPassword, {{"password", ""}}), QStringLiteral("lozinka tajna12 odbijena"));
    // An exception that is not an AppError gives general advice, and its own text does not reach
    // the user.
    EXPECT_EQ(safeZuvPostgresError(std::runtime_error("x"), {}),
              QStringLiteral("Proverite server, bazu, korisnika i dostupnost PostgreSQL drajvera."));
}

TEST(PostgresSettings, TheConnectionIsTestedPickedFromTheServerAndSavedInItsOrder)
{
    PostgresCluster pg;
    if (!pg.skip().isEmpty())
        GTEST_SKIP() << pg.skip().toStdString();
    ASSERT_TRUE(pg.running()) << pg.error().toStdString();
    pg.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE zuv_2026"));
    TempFolders folders;
    qputenv("ZUV_TRANSFER_PROGRAM", (zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer")).toUtf8());
    auto window = shownWindow();
    // The settings start without a database name, which the test button must refuse and the picker
    // must accept.
    QJsonObject start = pg.settings(QString());
    start.insert(QStringLiteral("password"), QStringLiteral("kriva-lozinka"));
    QCoro::Task<std::optional<QJsonObject>> running = showZuvPostgresSettings(window.get(), start, QStringLiteral("2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(window.get(), QStringLiteral("Test"))); }));
    // Looks the field up at each use, in whichever surface is topmost at that moment; while the
    // picker is open, the form's fields are not found through it.
    const auto field = [&](const QString& key) { return topmostChild<QLineEdit>(window.get(), key); };
    EXPECT_EQ(field(QStringLiteral("password"))->echoMode(), QLineEdit::Password);

    // The test needs a database; the picker does not.
    click(topmostButton(window.get(), QStringLiteral("Test")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(window.get()).contains(QStringLiteral("TEST nije uspeo: Popunite server, ispravan port, bazu i korisnika."))); }));
    QToolButton* pick = nullptr;
    for (QToolButton* b : ZuvDialogSurface::topmost(window.get())->findChildren<QToolButton*>())
        if (b->toolTip() == u"Izaberi bazu sa servera")
            pick = b;
    ASSERT_TRUE(pick);
    pick->click();
    // A wrong password: refused, and never shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(window.get()).contains(QStringLiteral("PostgreSQL veza nije uspela"))); }, 30000));
    EXPECT_FALSE(topmostTexts(window.get()).contains(QStringLiteral("kriva-lozinka")));
    field(QStringLiteral("password"))->setFocus();
    // The old text is selected first, so that typing replaces it and does not add to it.
    field(QStringLiteral("password"))->selectAll();
    QTest::keyClicks(field(QStringLiteral("password")), kPassword);
    pick->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostChild<QListWidget>(window.get(), QStringLiteral("databaseList"))); }, 30000));
    QListWidget* list = topmostChild<QListWidget>(window.get(), QStringLiteral("databaseList"));
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("zuv_2026"), Qt::MatchExactly);
    // Exactly one entry has this name, so the item taken from the list below is certain to exist.
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.first());
    list->setFocus();
    saveScreenshot(window.get(), QStringLiteral("database_postgres_picker"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((field(QStringLiteral("database"))->text()) == (QStringLiteral("zuv_2026"))); }));
    field(QStringLiteral("database"))->setFocus();
    QTest::keyClick(field(QStringLiteral("database")), Qt::Key_End);
    // Four presses from the end take away "2026", and the star typed afterwards turns "zuv_2026"
    // into "zuv_*".
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field(QStringLiteral("database")), Qt::Key_Backspace);
    QTest::keyClicks(field(QStringLiteral("database")), QStringLiteral("*"));
    click(topmostButton(window.get(), QStringLiteral("Test")));
    // No database is literally called "zuv_*". The success shows that the star was replaced by the
    // year given to the dialog before connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(window.get()).contains(QStringLiteral("Baza postoji i povezivanje je uspešno."))); }, 30000));
    settle(); // the busy bar has gone and the status line come: the form takes its rows back first
    EXPECT_GE(field(QStringLiteral("database"))->height(), field(QStringLiteral("database"))->sizeHint().height());
    saveScreenshot(window.get(), QStringLiteral("database_postgres_settings"));
    // Editing a field clears the result.
    QTest::keyClicks(field(QStringLiteral("schema")), QStringLiteral("x"));
    EXPECT_FALSE(topmostTexts(window.get()).contains(QStringLiteral("Baza postoji")));
    // Takes the added letter away again, so the schema is saved as it was.
    QTest::keyClick(field(QStringLiteral("schema")), Qt::Key_Backspace);
    click(topmostButton(window.get(), QStringLiteral("Sačuvaj i izađi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(running.isReady()); }));
    const std::optional<QJsonObject> saved = runTask(std::move(running));
    ASSERT_TRUE(saved.has_value());
    // The name is saved with its star and not as the database it was tested with, so the same
    // settings serve other years.
    EXPECT_EQ(saved->value(QStringLiteral("database")).toString(), QStringLiteral("zuv_*"));
    // The raw text is checked and not a parsed object, because QJsonObject sorts its members and
    // would hide the order in which they were written.
    const QString text = ZuvCredentialStore::system().read(kZuvPostgresStoreKey).value_or(QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"host\":\"127.0.0.1\",\"port\":\""))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\"sslmode\":\"disable\"}"))) << text.toStdString();
    // This test runs without the fixture, so it clears the variable itself.
    qunsetenv("ZUV_TRANSFER_PROGRAM");
}

} // namespace
} // namespace zuv::admin
