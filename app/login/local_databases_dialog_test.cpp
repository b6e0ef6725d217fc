/*
 * Drives the local database dialog through real widgets over real files in a temporary folder,
 * then checks both what the dialog says and what is left on disk. A test makes files whose names
 * carry a firm and a year, opens the dialog over the fixture's host window, clicks or types an
 * action, answers its question and waits for the status text. The fixture counts the calls that
 * ask for the shared database to be closed. Dialogs appear, take focus and close through the event
 * loop, so the steps between are polled with a 15 second limit instead of being read at once.
 */
#include "app/login/local_databases_dialog.h"

#include "platform/zuv_on_demand.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <sqlite3.h>

using namespace zuv;

namespace {

// The fixture puts this address in the environment and open() hands the same one to the dialog, so
// the two agree on which server is the central one.
const QString kCentral = QStringLiteral("https://central.example.rs");

// A small database file with the e-dispatch table filled.
void makeDatabase(const QString& path, bool withZeva)
{
    // sqlite3_open creates a missing file and reuses an existing one. On an existing file CREATE
    // TABLE fails and sqlite3_exec stops before the INSERT, so a test that wants the two rows back
    // removes the file first.
    sqlite3* db = nullptr;
    // A fatal assertion returns from the function it stands in, which is why this helper is void.
    // It ends the helper, and the calling test goes on.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE roba(sifra TEXT)", nullptr, nullptr, nullptr);
    if (withZeva)
        sqlite3_exec(db, "CREATE TABLE zeva_cache(id TEXT); INSERT INTO zeva_cache VALUES('1'),('2')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Gives the row count, or -1 when the query cannot run. A missing table leaves the statement null,
// stepping it is then not SQLITE_ROW, and the result is -1, so 0 means a table that exists and is
// empty. Opening would also create a missing file, so tests that care whether the file survived
// check that before they count.
int rows(const QString& path, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    // A table name cannot be a bound parameter in SQLite, so it is joined into the text; the
    // callers pass literals.
    sqlite3_prepare_v2(db, (QByteArray("SELECT count(*) FROM ") + table).constData(), -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// With the last three arguments left out this is a firm known by its number alone. With them it is
// a firm on a local server, whose files go by owner and local number: owner 12345 with local 001
// is found as 12345_001.
UserFirm firm(const QString& id, const QString& name, const QString& url = {}, const QString& owner = {}, const QString& local = {})
{
    UserFirm f;
    f.firmId = id;
    f.name = name;
    f.url = url;
    f.ownerId = owner;
    f.localNumber = local;
    return f;
}

// gtest builds a new fixture for each test, so the folder, the host window and the counter start
// fresh and no file carries over from one test to another.
class LocalDatabasesTest : public ::testing::Test
{
protected:
    LocalDatabasesTest()
        : m_central("ZUV_CENTRAL_SERVER_URL", kCentral)
    {
        // Large enough for the dialog to reach the 650 width that the first test expects; the
        // small-window test shrinks it before opening. The host is shown at once because
        // visibility and focus checks need a visible window.
        m_host.resize(900, 760);
        m_host.show();
    }

    // The dialog as the login opens it; its closing of the shared database is counted.
    LocalDatabasesDialog* open(const QList<UserFirm>& firms) { return open(firms, [this] { ++m_closed; }); }
    // This overload lets a test choose the closing callback; an empty function stands for a
    // program that did not supply one.
    LocalDatabasesDialog* open(const QList<UserFirm>& firms, std::function<void()> closeSharedDatabase)
    {
        const QString folder = m_dir.path();
        showZuvDialog(&m_host, [firms, folder, closeSharedDatabase](ZuvDialogSurface* s) {
            return new LocalDatabasesDialog(firms, kCentral, folder, closeSharedDatabase, s);
        });
        // The lookup follows the call directly, so it relies on the builder having run by then.
        // findChild returns the first match, so an earlier dialog must be gone from the host
        // before open() is called again; the looping tests wait for that.
        return m_host.findChild<LocalDatabasesDialog*>();
    }

    // Presses the button with exactly this text and returns once the question has left the host.
    // If no button matches, nothing is pressed and the second wait runs out and fails.
    void answer(const QString& yes)
    {
        ZuvConfirmDialog* question = nullptr;
        // The condition also stores what it finds, so the pointer is set as soon as the wait
        // succeeds. The other tests use the same pattern.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion")) != nullptr; }, 15000));
        for (QPushButton* b : question->findChildren<QPushButton*>())
            if (b->text() == yes)
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion") == nullptr; }, 15000));
    }

    // Compares the whole text, so "Da, obriši" does not match "Da, obriši celu bazu". Null when no
    // button has the text.
    static QPushButton* button(QWidget* w, const QString& text)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Members are built in this order and destroyed in reverse: the host with its dialogs goes
    // before the folder that holds their files, and the environment guard goes last.
    test::ScopedEnv m_central;
    QTemporaryDir m_dir;
    QWidget m_host;
    int m_closed = 0;
};

TEST_F(LocalDatabasesTest, OnlyWellNamedFilesOfListedFirmsAreOfferedLatestYearFirst)
{
    // Two names fit firm 00123, one of them in capitals. The ".db.bak" ending and the two-digit
    // year must be refused, 12345_001 belongs to a firm on a local server, and 55555 is a
    // well-formed name whose firm is not in the list.
    for (const char* name : {"tarn_app_00123_2024.db", "TARN_APP_00123_2025.DB", "tarn_app_00123_2026.db.bak", "tarn_app_00123_26.db",
                             "tarn_app_12345_001_2024.db", "tarn_app_55555_2024.db"})
        makeDatabase(file(name), false);
    const LocalDatabaseScan scan = LocalDatabaseScan::of(m_dir.path());
    // The scan lists years in ascending order, while the dialog is expected to turn them round.
    // The absence of 2026 and 26 shows that the two badly named files were dropped.
    EXPECT_EQ(scan.files.value("00123").keys(), (QStringList{"2024", "2025"}));
    // Three firms go in and two come out: 00777 has no file. The third is matched through
    // 12345_001 and not through its own number 00002.
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo Trgovina"), firm("00777", "Bez baze"),
                                         firm("00002", "Lokalna", "https://lan.example.rs", "12345", "001")});
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->firmBox()->count(), 2);
    EXPECT_EQ(dialog->firmBox()->itemText(0), QString("00123 — Demo Trgovina"));
    EXPECT_EQ(dialog->firmBox()->itemData(1).toString(), QString("12345_001"));
    EXPECT_EQ(dialog->selectedYear(), QString("2025"));
    EXPECT_EQ(dialog->yearBox()->itemText(0), QString("2025"));
    EXPECT_EQ(dialog->yearBox()->itemText(1), QString("2024"));
    // The file's full path in small type: its letters lower than the labels' over the choices.
    auto* path = dialog->findChild<QLabel*>("databasePath");
    ASSERT_NE(path, nullptr);
    // The name must be shown as it is spelled on disk, in capitals here, and not rebuilt from the
    // firm and the year.
    EXPECT_TRUE(path->text().endsWith("TARN_APP_00123_2025.DB")) << path->text().toStdString();
    QLabel* label = nullptr;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Poslovna godina"))
            label = l;
    ASSERT_NE(label, nullptr);
    // QFontInfo reports the font really used, in pixels, so the two sizes compare even if one was
    // set in points.
    EXPECT_LT(QFontInfo(path->font()).pixelSize(), QFontInfo(label->font()).pixelSize());
    // Where the window has room, the dialog is 650 wide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && dialog->width() == 650; }, 15000)) << dialog->width();
    test::saveScreenshot(&m_host, "local_databases_dialog");
}

TEST_F(LocalDatabasesTest, NoFileForTheFirmsSaysSo)
{
    // The folder is deliberately not empty: a valid file of an unlisted firm must count as no file
    // at all.
    makeDatabase(file("tarn_app_55555_2024.db"), false);
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo")});
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QWidget*>("noLocalDatabases"), nullptr);
    // In this state there is no firm box, not an empty one, so code that asks for it has to expect
    // null.
    EXPECT_EQ(dialog->firmBox(), nullptr);
}

TEST_F(LocalDatabasesTest, EmptyingATableKeepsTheRestAndAMissingTableStillReportsSuccess)
{
    makeDatabase(file("tarn_app_00123_2025.db"), true);
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo")});
    ASSERT_NE(dialog, nullptr);
    // The file holds just roba and zeva_cache, so this action finds no table of its own to empty
    // and must still report success.
    QTest::mouseClick(button(dialog, "Obriši lokalne podatke eRačuna"), Qt::LeftButton);
    answer("Da, obriši");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->status().isEmpty(); }, 15000));
    EXPECT_EQ(dialog->status(), QString("Obriši lokalne eRačune: lokalni podaci su obrisani."));
    // Both rows still there: the eRačuna action did not reach into the table of the eOtpremnica
    // action.
    EXPECT_EQ(rows(file("tarn_app_00123_2025.db"), "zeva_cache"), 2);

    QTest::mouseClick(button(dialog, "Obriši lokalne podatke eOtpremnica"), Qt::LeftButton);
    answer("Da, obriši");
    // The status still holds the first action's message, so waiting for any text would pass at
    // once; the wait is for the new prefix.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status().startsWith("Obriši lokalne eOtpremnice"); }, 15000));
    EXPECT_EQ(rows(file("tarn_app_00123_2025.db"), "zeva_cache"), 0);
    // roba never had rows. The point is 0 and not -1: the table itself is still in the file.
    EXPECT_EQ(rows(file("tarn_app_00123_2025.db"), "roba"), 0);
}

TEST_F(LocalDatabasesTest, DeletingTheWholeDatabaseTwiceFindsNothingTheSecondTime)
{
    makeDatabase(file("tarn_app_00123_2025.db"), true);
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo")});
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(button(dialog, "Obriši celu lokalnu bazu"), Qt::LeftButton);
    answer("Da, obriši celu bazu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->status().isEmpty(); }, 15000));
    EXPECT_EQ(dialog->status(), QString("Cela lokalna baza je obrisana: ") + QFileInfo(file("tarn_app_00123_2025.db")).absoluteFilePath());
    EXPECT_FALSE(QFile::exists(file("tarn_app_00123_2025.db")));
    // Counted before the second attempt: one deletion closed the shared database once.
    EXPECT_EQ(m_closed, 1);
    // The dialog keeps the choice after its file is gone, so the action can be asked again and has
    // to cope with a missing file.
    QTest::mouseClick(button(dialog, "Obriši celu lokalnu bazu"), Qt::LeftButton);
    answer("Da, obriši celu bazu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == "Lokalna baza nije pronađena."; }, 15000));
}

// A dialog that cannot let the shared database go touches no file: the action says why.
TEST_F(LocalDatabasesTest, WithoutClosingTheSharedDatabaseNoFileIsTouchedAndTheDialogSaysWhy)
{
    const QString path = file("tarn_app_00123_2025.db");
    // Each case pairs an action with the yes answer of its own question, since the two questions
    // word it differently.
    const struct
    {
        const char* action;
        const char* yes;
    } cases[] = {{"Obriši lokalne podatke eOtpremnica", "Da, obriši"}, {"Obriši celu lokalnu bazu", "Da, obriši celu bazu"}};
    for (const auto& c : cases) {
        QFile::remove(path);
        makeDatabase(path, true);
        LocalDatabasesDialog* dialog = open({firm("00123", "Demo")}, {});
        ASSERT_NE(dialog, nullptr) << c.action;
        QTest::mouseClick(button(dialog, c.action), Qt::LeftButton);
        answer(c.yes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->status().isEmpty(); }, 15000)) << c.action;
        // The message names the service that is missing, so whoever puts the program together can
        // tell what to supply.
        EXPECT_EQ(dialog->status(), QString("Greška: Ova radnja nije dostupna u ovom prozoru (nedostaje: LoginServices.closeSharedDatabase)."))
            << c.action;
        // Checked before counting, because rows() would itself create a missing file and hide its
        // loss.
        ASSERT_TRUE(QFile::exists(path)) << c.action;
        EXPECT_EQ(rows(path, "zeva_cache"), 2) << c.action;
        // Closes the dialog through its surface. The wait after it keeps the next round's open()
        // from finding this old dialog.
        ZuvDialogSurface::of(dialog)->finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<LocalDatabasesDialog*>() == nullptr; }, 15000)) << c.action;
    }
    EXPECT_EQ(m_closed, 0);
}

// Both questions answer by keys: the first focus is on "Ne", Esc leaves the file as it was, and
// Enter on the yes answer, reached by the arrow, goes on.
TEST_F(LocalDatabasesTest, EachQuestionIsAnsweredByKeysEscKeepsTheFileEnterOnYesGoesOn)
{
    const QString path = file("tarn_app_00123_2025.db");
    makeDatabase(path, true);
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo")});
    ASSERT_NE(dialog, nullptr);
    struct Case
    {
        const char* action;
        const char* yes;
        std::function<bool()> done;
        const char* status;
    };
    // The second case has no fixed status, because its message ends with the path of the temporary
    // folder and is put together in the loop.
    const Case cases[] = {
        {"Obriši lokalne podatke eOtpremnica", "Da, obriši", [&] { return rows(path, "zeva_cache") == 0; },
         "Obriši lokalne eOtpremnice: lokalni podaci su obrisani."},
        {"Obriši celu lokalnu bazu", "Da, obriši celu bazu", [&] { return !QFile::exists(path); }, nullptr},
    };
    for (const Case& c : cases) {
        // The question of the action, once "Ne" holds the keyboard.
        const auto ask = [&]() -> ZuvConfirmDialog* {
            // Each step that fails returns null, so one assertion at the call covers an absent or
            // disabled action, a question that never came and a focus that never arrived.
            QPushButton* action = button(dialog, c.action);
            if (action == nullptr || !action->isEnabled())
                return nullptr;
            action->setFocus();
            // Space presses a focused push button in Qt itself, without any rule of the program.
            QTest::keyClick(action, Qt::Key_Space);
            ZuvConfirmDialog* question = nullptr;
            const auto asked = [&] { return (question = m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion")) != nullptr; };
            if (!QTest::qWaitFor(asked, 15000))
                return nullptr;
            QPushButton* no = button(question, "Ne");
            // A key sent before the question holds the focus would go to another widget, so the
            // question is handed back only once "Ne" has it.
            if (no == nullptr || !QTest::qWaitFor([&] { return QApplication::focusWidget() == no; }, 15000))
                return nullptr;
            return question;
        };
        const auto closed = [&] { return m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion") == nullptr; };

        // Each action starts from the full file.
        QFile::remove(path);
        makeDatabase(path, true);
        // In the second round this is the success text of the first one, so Esc is checked against
        // the earlier status and not against an empty one.
        const QString before = dialog->status();
        ASSERT_NE(ask(), nullptr) << c.action;
        // The distance from the start of the array is the case's index, 0 or 1, which keeps the
        // two pictures apart. It works because c is a reference into the array.
        test::saveScreenshot(&m_host, QStringLiteral("local_databases_question_") + QString::number(&c - cases));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor(closed, 15000)) << c.action;
        EXPECT_EQ(dialog->status(), before) << c.action;
        ASSERT_TRUE(QFile::exists(path)) << c.action;
        EXPECT_EQ(rows(path, "zeva_cache"), 2) << c.action;

        ZuvConfirmDialog* question = ask();
        ASSERT_NE(question, nullptr) << c.action;
        QPushButton* yes = button(question, c.yes);
        ASSERT_NE(yes, nullptr) << c.action;
        // One step to the right must lead from "Ne" to the yes answer; the focus is waited for
        // before Enter is sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == yes; }, 15000)) << c.action;
        QTest::keyClick(yes, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(closed, 15000)) << c.action;
        const QString status = c.status ? QString::fromUtf8(c.status)
                                        : QStringLiteral("Cela lokalna baza je obrisana: ") + QFileInfo(path).absoluteFilePath();
        // Waits for the exact text, since the status may already hold a message from the round
        // before. The file is examined after it, when the action has reported its end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == status; }, 15000)) << dialog->status().toStdString();
        EXPECT_TRUE(c.done()) << c.action;
    }
}

// Where SQLite cannot be opened, emptying a local table fails and the user reads why, with the
// file left as it was. In a fresh process: the library stays open once opened, so it is withheld
// before anything opens it, and the file is made without it (the dialog finds it by its name).
TEST_F(LocalDatabasesTest, WithoutTheSqliteLibraryEmptyingSaysTheLibraryIsMissing)
{
    test::expectInFreshProcess([this](const test::FreshProcessCheck& check) {
        check(zuvOnDemandWithhold(ZUV_SQLITE_SONAME), "libsqlite3 withheld before its first use");
        const QString path = file("tarn_app_00123_2025.db");
        // Plain text is enough, as the contents are never read as a database here. The same bytes
        // are compared at the end to show that the failed action wrote nothing.
        QFile made(path);
        check(made.open(QIODevice::WriteOnly) && made.write("lokalni podaci") > 0, "the database file made");
        made.close();
        LocalDatabasesDialog* dialog = open({firm("00123", "Demo")});
        // The checks in this process are followed by explicit returns wherever the next step needs
        // the pointer.
        check(dialog != nullptr, "the dialog opened");
        if (dialog == nullptr)
            return;
        QPushButton* clear = button(dialog, "Obriši lokalne podatke eRačuna");
        check(clear != nullptr && clear->isEnabled(), "the file can be emptied");
        if (clear == nullptr)
            return;
        clear->setFocus();
        QTest::keyClick(clear, Qt::Key_Space);
        ZuvConfirmDialog* question = nullptr;
        check(QTest::qWaitFor([&] { return (question = m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion")) != nullptr; }, 15000),
              "the question asked");
        QPushButton* yes = question ? button(question, "Da, obriši") : nullptr;
        check(yes != nullptr, "the question offers to empty");
        if (yes == nullptr)
            return;
        // The question places its first focus, on "Ne", once shown; the answer is chosen after.
        QPushButton* no = button(question, "Ne");
        check(no != nullptr && QTest::qWaitFor([&] { return QApplication::focusWidget() == no; }, 15000), "the question took the keyboard");
        yes->setFocus();
        check(QTest::qWaitFor([&] { return QApplication::focusWidget() == yes; }, 15000), "the answer holds the keyboard");
        QTest::keyClick(yes, Qt::Key_Space);
        check(QTest::qWaitFor([&] { return !dialog->status().isEmpty(); }, 15000), "the outcome shown");
        // The label is read as well as status(), because the user has to see the reason and not
        // just the dialog know it.
        const QLabel* shown = dialog->findChild<QLabel*>("databaseStatus");
        check(shown != nullptr && shown->isVisible(), "the message in sight");
        check(shown != nullptr && shown->text() == QStringLiteral("Greška: Lokalna baza nije otvorena: biblioteka libsqlite3 nije dostupna"),
              "the message names the missing library");
        check(clear->isEnabled(), "the dialog usable again");
        QFile kept(path);
        check(kept.open(QIODevice::ReadOnly) && kept.readAll() == "lokalni podaci", "the file left as it was");
    });
}

} // namespace

namespace {

// In the smallest window the dialog stands whole inside it, every button whole in sight.
TEST_F(LocalDatabasesTest, AtTheSmallestWindowTheDialogAndItsButtonsStayInSight)
{
    makeDatabase(file("tarn_app_00123_2025.db"), true);
    // Resized before the dialog opens, so the dialog is laid out for the small window from the
    // start.
    m_host.resize(640, 600);
    LocalDatabasesDialog* dialog = open({firm("00123", "Demo Trgovina")});
    ASSERT_NE(dialog, nullptr);
    // Maps the widget's corner into the host's coordinates and asks for the whole rectangle, so a
    // button cut by a single pixel fails, and so does a hidden one.
    const auto inside = [&](const QWidget* w) {
        const QRect shown(w->mapTo(&m_host, QPoint(0, 0)), w->size());
        return w->isVisible() && m_host.rect().contains(shown);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside(dialog); }, 15000))
        << QRect(dialog->mapTo(&m_host, QPoint(0, 0)), dialog->size()).width();
    for (const char* text : {"Obriši lokalne podatke eOtpremnica", "Obriši lokalne podatke eRačuna", "Obriši celu lokalnu bazu", "Zatvori"})
        EXPECT_TRUE(inside(button(dialog, text))) << text;
    test::saveScreenshot(&m_host, "local_databases_dialog_640");
}

// The dialog by keys alone: the firm's choice has the keys on open, Tab walks the two choices, the
// three actions and "Zatvori" and comes round; the arrows choose the firm and the year, F1 opens
// the dialog's own help, Enter presses the focused action (its question answered no by Esc), and
// Esc or Enter on "Zatvori" closes the dialog.
TEST_F(LocalDatabasesTest, TheDialogIsWalkedByKeys)
{
    // Firm 00123 has two years and 00456 has one, so a change of firm shows in the number of
    // years. The two zeva_cache rows are in the 2025 file.
    makeDatabase(file("tarn_app_00123_2024.db"), false);
    makeDatabase(file("tarn_app_00123_2025.db"), true);
    makeDatabase(file("tarn_app_00456_2023.db"), false);
    auto topics = std::make_shared<QStringList>();
    auto* services = new ZuvServices(&m_host);
    ZuvHelpButtonServices help;
    // Stands in for the program's help: it records the title it was asked for and opens nothing.
    help.open = [topics](QWidget*, QString, QString title, ZuvDesktopSession) -> QCoro::Task<> {
        topics->append(title);
        co_return;
    };
    services->provide(std::move(help));
    // Ends the services with this test, before the host goes. Deleting a child takes it off its
    // parent, so the host does not delete it again.
    const auto guard = qScopeGuard([services] { delete services; });
    ZuvWidgetRules::ensureInstalled(); // as the program: Enter presses the focused button
    for (const Qt::Key closing : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(closing == Qt::Key_Escape ? "Esc" : "Enter on Zatvori");
        LocalDatabasesDialog* dialog = open({firm("00123", "Demo"), firm("00456", "Druga")});
        ASSERT_NE(dialog, nullptr);
        auto* firms = dialog->findChild<QComboBox*>("firmBox");
        auto* years = dialog->findChild<QComboBox*>("yearBox");
        ASSERT_TRUE(firms && years);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == firms; }, 15000))
            << "the keys on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        test::saveScreenshot(&m_host, "local_databases_dialog_keys");
        // The two boxes appear by object name and the buttons by their text, in the order Tab
        // meets them.
        EXPECT_EQ(test::tabRoad(dialog).join(u',').toStdString(),
                  "firmBox,yearBox,Obriši lokalne podatke eOtpremnica,Obriši lokalne podatke eRačuna,Obriši celu lokalnu bazu,Zatvori");
        firms->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 15000));
        QTest::keyClick(firms, Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !topics->isEmpty(); }, 15000));
        // Taking the title out leaves the list empty, so the wait in the second round cannot pass
        // on the first round's entry.
        EXPECT_EQ(topics->takeLast(), QStringLiteral("Interna baza izabrane firme"));
        // The arrows choose: the second firm with its one year, then back to the first on its latest.
        QTest::keyClick(firms, Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return years->count() == 1 && years->currentText() == u"2023"; }, 15000));
        EXPECT_EQ(firms->currentText(), QStringLiteral("00456 — Druga"));
        QTest::keyClick(firms, Qt::Key_Up);
        // Coming back to the firm selects its latest year anew.
        ASSERT_TRUE(QTest::qWaitFor([&] { return years->count() == 2 && years->currentText() == u"2025"; }, 15000));
        QTest::keyClick(firms, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return years->hasFocus(); }, 15000));
        // The years run from the latest down, so Down goes from 2025 to 2024.
        QTest::keyClick(years, Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return years->currentText() == u"2024"; }, 15000));
        EXPECT_TRUE(dialog->findChild<QLabel*>("databasePath")->text().endsWith(QStringLiteral("tarn_app_00123_2024.db")));
        // Back to 2025, so that the action below concerns the file with the two rows.
        QTest::keyClick(years, Qt::Key_Up);
        ASSERT_TRUE(QTest::qWaitFor([&] { return years->currentText() == u"2025"; }, 15000));
        // Enter on an action asks its question; Esc there answers no and leaves the file whole.
        QPushButton* erac = button(dialog, "Obriši lokalne podatke eOtpremnica");
        erac->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return erac->hasFocus(); }, 15000));
        QTest::keyClick(erac, Qt::Key_Return);
        ZuvConfirmDialog* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion")) != nullptr; }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && question->isAncestorOf(QApplication::focusWidget()); }, 15000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<ZuvConfirmDialog*>("localDatabaseQuestion") == nullptr; }, 15000));
        EXPECT_EQ(rows(file("tarn_app_00123_2025.db"), "zeva_cache"), 2);
        // The next Esc is sent to this button, so the focus must be back from the question first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return erac->hasFocus(); }, 15000)) << "the keys come back to the action";
        // The same pointer as before: Esc closed the question alone and did not pass on to the
        // dialog beneath.
        ASSERT_EQ(m_host.findChild<LocalDatabasesDialog*>(), dialog) << "the dialog stays open";
        if (closing == Qt::Key_Escape) {
            QTest::keyClick(erac, Qt::Key_Escape);
        } else {
            QPushButton* close = button(dialog, "Zatvori");
            close->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return close->hasFocus(); }, 15000));
            QTest::keyClick(close, Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<LocalDatabasesDialog*>() == nullptr; }, 15000));
    }
}

} // namespace
