// "Podešavanje ZUV.INI" against the real zuv_server as the owner's operators meet it: the base
// shown until the first save, fields by type, the table of document codes with its checks, save,
// reset, reload and close asking before edits are lost, and the read-only view of another operator.

#include "admin/data/zuv_ini_editor.h"

#include "admin/data/zuv_database_dialog_test_support.h"
#include "app/server/server_test_support.h"
#include "app/server/zuv_ini_repository.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// The entries cover the kinds the tests need: plain text, a switch in upper case, one in lower
// case, a date, and two lists that belong together by position, so "Faktura" goes with "F" and
// "Otpremnica" with "O". The tests quote these values, so a change here must be carried into their
// expectations.
const QByteArray kBase = "[OPSTE]\r\nFIRMA=Demo\r\nAUTO_KNJIZENJE=.T.\r\nSTARI_PREKIDAC=.t.\r\nPOCETAK=01.01.2026\r\n"
                         "[DOKUMENTI]\r\nNazivi_dokumenata={\"Faktura\",\"Otpremnica\"}\r\nOznake_dokumenata={\"F\",\"O\"}\r\n";

// Drives the dialog through its widgets while a real server process holds the settings. SetUp puts
// the server's files back to the base and makes a window, open() starts the dialog and waits for
// its first load, and the test then clicks and types in whatever is topmost in that window. The
// dialog's task stays in m_running, and each test ends by waiting for it to complete. The server
// is shared by the suite, so only the files SetUp rewrites or removes separate one test from the
// next.
class ZuvIniEditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new ZuvServerProcess(); }
    static void TearDownTestSuite()
    {
        // Runs once after the last test of the suite; the pointer is cleared so nothing can reach
        // the ended process through it.
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start is reported here with its own error text.
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        // The folder carries the same firm id that session() puts in storedFirmId; with another id
        // the dialog would not be reading this base.
        const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("assets/SYS/FIRMA_") + ZuvServerProcess::demoFirmId());
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/ZUV.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kBase);
        // Closing writes the buffered bytes to disk before the server is asked for the file.
        f.close();
        // Drops the owner's copy an earlier test saved, so each test begins with the base. The
        // folder may not exist yet, which removeRecursively accepts.
        QDir(QDir(s_server->dataDir()).filePath(QStringLiteral("zuv_ini"))).removeRecursively();
        m_window = shownWindow(QSize(1200, 900));
    }
    void TearDown() override
    {
        // The repository is used through static functions, so whatever it holds would outlive this
        // fixture and reach the next test.
        ZuvIniRepository::clear();
        // The window goes while the fixture's other members still exist, since the refresh handed
        // to the dialog points back into the fixture.
        m_window.reset();
    }
    // The save's asset refresh, counted, failing with the test's failure when it sets one.
    ZuvIniAssetRefresh assetRefresh()
    {
        // Captures the fixture, not its values, so the failure text is read when the refresh runs:
        // a test may set it long after the dialog was opened. The body never suspends, so it does
        // not depend on the closure outliving a wait.
        return [this](const AppSession&) -> QCoro::Task<void> {
            ++m_refreshed;
            // The count has already risen here, so a refresh that fails is counted too.
            if (!m_refreshFailure.isEmpty())
                throw AppError(m_refreshFailure);
            // The only coroutine keyword in the lambda. It makes the throw above travel inside the
            // returned task instead of leaving the call itself.
            co_return;
        };
    }
    // Each call logs the operator in again and takes a new token, so a test can make a second
    // session beside the one the dialog uses. "00" is the owner's operator with the write right,
    // "01" the one who may only look.
    AppSession session(const QString& oper = QStringLiteral("00")) const
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = oper;
        s.token = server::test::login(*s_server, oper);
        s.masterServerUrl = s_server->url();
        // One test process plays both the master and the work server.
        s.workServerUrl = s_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.posGod = QStringLiteral("2026");
        return s;
    }
    // Returns once the owner's line is on screen, which the tests take as the sign that the
    // settings are loaded. It cannot be used where the load is meant to fail. A failed wait leaves
    // only this helper, not the test that called it.
    void open(const QString& oper = QStringLiteral("00"))
    {
        // The task is kept, not awaited: the test has to go on working the dialog while it is
        // open.
        m_running = showZuvIniEditor(m_window.get(), session(oper), assetRefresh());
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Vlasnik baze: "))); }));
    }
    QPushButton* button(const QString& text) { return topmostButton(m_window.get(), text); }
    // The tests read a null result as "not shown". Names are built from a prefix for the part and
    // the entry's key in lower case, as in "ini-caption-opste.firma" for the caption of FIRMA.
    template<typename W>
    W* child(const QString& name) { return topmostChild<W>(m_window.get(), name); }

    static inline ZuvServerProcess* s_server = nullptr;
    // Declared before the window and the task, so it is destroyed after both.
    TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    // Becomes ready when the dialog has closed.
    QCoro::Task<void> m_running;
    // A new fixture object is made for each test, so the count starts from 0 every time.
    int m_refreshed = 0;
    QString m_refreshFailure;
};

// One long passage in which each step builds on the one before: the switch, the firm name and the
// new document row are all still unsaved when Save is clicked, and the later reset has to undo all
// three. A step moved or removed changes what the later checks should find.
TEST_F(ZuvIniEditorTest, TheOwnerEditsFieldsAndDocumentCodesAndSaves)
{
    open();
    const QString texts = topmostTexts(m_window.get());
    // This hint stands for "no owner's copy yet". It is checked again after the save, when it must
    // be gone, and after the reset, when it must be back.
    EXPECT_TRUE(texts.contains(QStringLiteral(" • Prvim čuvanjem nastaje kopija vlasnika."))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Pregled bez prava izmene.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Nazivi i oznake dokumenata")));
    EXPECT_TRUE(texts.contains(QStringLiteral("AUTO KNJIZENJE")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("ini-caption-opste.auto_knjizenje"))->text(), QStringLiteral("Da"));
    ASSERT_TRUE(child<QLabel>(QStringLiteral("ini-caption-opste.stari_prekidac")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("ini-caption-opste.stari_prekidac"))->text(), QStringLiteral("Da")) << ".t. in lower case";
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ini-field-opste.pocetak"))->placeholderText(), QStringLiteral("dd.mm.gggg"));
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("ini-field-nazivi_dokumenata"))) << "the table's sources are listed only on a search";
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());

    // A switch and a field: Save comes on.
    child<QCheckBox>(QStringLiteral("ini-switch-opste.auto_knjizenje"))->click();
    // The click turns the base's .T. off; the stored text is later expected to hold
    // AUTO_KNJIZENJE=.F. for it.
    EXPECT_EQ(child<QLabel>(QStringLiteral("ini-caption-opste.auto_knjizenje"))->text(), QStringLiteral("Ne"));
    QLineEdit* firma = child<QLineEdit>(QStringLiteral("ini-field-opste.firma"));
    firma->setFocus();
    // With the old text selected, typing replaces "Demo" instead of adding to it.
    firma->selectAll();
    QTest::keyClicks(firma, QStringLiteral("Demo Trgovina"));
    EXPECT_TRUE(button(QStringLiteral("Sačuvaj"))->isEnabled());

    // The table, the program's grid: Insert opens a new row; a name of blanks is refused, and a
    // code that is taken, each with its text and the cell kept open; while a row is open, Save
    // waits.
    ZuvTable* table = topmostChild<ZuvTable>(m_window.get());
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->objectName().startsWith(u"documents:")) << table->objectName().toStdString();
    EXPECT_EQ(table->height(), 260);
    // Two names and two codes in the base make two rows, the name in column 0 and the code in
    // column 1.
    ASSERT_EQ(table->rows().size(), 2);
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("Faktura"));
    EXPECT_EQ(table->cellText(1, 1), QStringLiteral("O"));
    EXPECT_TRUE(table->findChild<QToolButton*>(QStringLiteral("zuv-table-add"))->isVisibleTo(table));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasNewRow() && table->cellEditor(); }));
    // The button follows the table through the event loop, so its state is waited for and not read
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!button(QStringLiteral("Sačuvaj"))->isEnabled()); }));
    QTest::keyClicks(table->cellEditor(), QStringLiteral("  "));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->errorText() == QStringLiteral("Navedite naziv dokumenta."); }));
    ASSERT_TRUE(table->cellEditor());
    EXPECT_EQ(table->editColumn(), 0);
    // Selects the refused blanks so that the name replaces them; otherwise the cell would hold "
    // Ulaz".
    QTest::keyClick(table->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(table->cellEditor(), QStringLiteral("Ulaz"));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    // Return on a good name moves the editor to the code column. Keys sent before that editor
    // exists would miss it, hence the wait on the column, the editor and the busy state together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->editColumn() == 1 && table->cellEditor() && !table->isBusy(); }));
    // "F" already belongs to Faktura in row 0.
    QTest::keyClicks(table->cellEditor(), QStringLiteral("F"));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->errorText() == QStringLiteral("Oznaka već postoji."); }));
    EXPECT_EQ(table->editColumn(), 1);
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());
    // The refused character is still in the cell and has to go before the next one is typed.
    QTest::keyClick(table->cellEditor(), Qt::Key_Backspace);
    // A single character, yet refused with the text about one character: the check looks at which
    // character it is, not only at the length.
    QTest::keyClicks(table->cellEditor(), QStringLiteral("="));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->errorText() == QStringLiteral("Oznaka mora biti jedan znak."); }));
    QTest::keyClick(table->cellEditor(), Qt::Key_Backspace);
    QTest::keyClicks(table->cellEditor(), QStringLiteral("R"));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    // An accepted code closes the row, and with no row open the earlier edits turn Save on again.
    // The new row makes 2 + 1 = 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(button(QStringLiteral("Sačuvaj"))->isEnabled()); }));
    ASSERT_EQ(table->rows().size(), 3);
    EXPECT_EQ(table->cellText(2, 0), QStringLiteral("Ulaz"));
    EXPECT_EQ(table->cellText(2, 1), QStringLiteral("R"));
    // Enter edits the row in place; Esc gives it back unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isBusy() && !table->isRowEditing(); }));
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    QTest::keyClick(table, Qt::Key_Home);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isRowEditing() && table->cellEditor(); }));
    QTest::keyClick(table->cellEditor(), Qt::Key_Escape);
    // A negative edit column means that no cell is being edited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isRowEditing() && table->editColumn() < 0; }));
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("Faktura"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(button(QStringLiteral("Sačuvaj"))->isEnabled()); }));
    // The date's button shows the set's calendar, no stand-in text.
    auto* calendar = child<QToolButton>(QStringLiteral("ini-calendar-opste.pocetak"));
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(zuv::test::showsIcon(calendar, ZuvIcon::Calendar));
    EXPECT_TRUE(calendar->text().isEmpty()) << calendar->text().toStdString();
    saveScreenshot(m_window.get(), QStringLiteral("zuv_ini_editor"));

    click(button(QStringLiteral("Sačuvaj")));
    // The longer limit covers the server's save and the refresh after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("ZUV.INI je sačuvan za vlasnika baze."))); }, 20000));
    // Read without a further wait, so the refresh must have run before the success text appears.
    EXPECT_EQ(m_refreshed, 1);
    EXPECT_FALSE(topmostTexts(m_window.get()).contains(QStringLiteral("Prvim čuvanjem")));
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());
    // Read back through the repository and not from the widgets, so the checks below cover the
    // stored text. The source is now the owner's copy instead of the base.
    const QJsonObject stored = ZuvIniRepository::load(session().bearerToken(), s_server->url(), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), true);
    EXPECT_EQ(stored.value(QStringLiteral("source")).toString(), QStringLiteral("owner"));
    EXPECT_TRUE(stored.value(QStringLiteral("text")).toString().contains(QStringLiteral("AUTO_KNJIZENJE=.F.")));
    EXPECT_TRUE(stored.value(QStringLiteral("text")).toString().contains(QStringLiteral("FIRMA=Demo Trgovina")));
    // The new code is written at the end of the list in the same form the base uses, and the two
    // old codes keep their order.
    EXPECT_TRUE(stored.value(QStringLiteral("text")).toString().contains(QStringLiteral("Oznake_dokumenata={\"F\",\"O\",\"R\"}")));

    // An edit, then Izlaz: asked; Odustani keeps the edit.
    firma = child<QLineEdit>(QStringLiteral("ini-field-opste.firma"));
    // The field was looked up again after the save, so the test does not rely on the save having
    // kept the same widget.
    firma->setFocus();
    QTest::keyClicks(firma, QStringLiteral("!"));
    click(button(QStringLiteral("Izlaz")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Odbaciti nesnimljene izmene?"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Odustani")));
    // While the question is open it is the topmost part and the field is not found; finding it
    // again shows that the question has gone and the editor is back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(child<QLineEdit>(QStringLiteral("ini-field-opste.firma"))); }));
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("ini-field-opste.firma"))->text().endsWith(u'!'));

    // Reset, confirmed: the base again; the failed local refresh is named, the save stands.
    m_refreshFailure = QStringLiteral("nema veze");
    // The "!" typed above is still unsaved here. The reset asks its own question, and the test
    // answers no other one about the lost edit.
    click(button(QStringLiteral("Vrati osnovne vrednosti")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Vratiti sva podešavanja ovog vlasnika baze na vrednosti osnovnog ZUV.INI?"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Potvrdi")));
    // The text is a fixed sentence followed by the message of the error the refresh threw, here
    // "nema veze".
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("ZUV.INI je sačuvan na serveru. Lokalna sinhronizacija nije završena: nema veze"))); }, 20000));
    // The hint is back and the switch reads Da again, so the reset took effect on the server
    // although the refresh after it failed.
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Prvim čuvanjem nastaje kopija vlasnika.")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("ini-caption-opste.auto_knjizenje"))->text(), QStringLiteral("Da"));

    // A search lists the table's source entries too.
    QLineEdit* search = child<QLineEdit>(QStringLiteral("iniSearch"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("dokument"));
    // The entry's key contains "dokument", so the search lists it, in a field of several lines;
    // the firm's entry does not match and is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(child<QPlainTextEdit>(QStringLiteral("ini-field-nazivi_dokumenata"))); }));
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("ini-field-opste.firma")));

    // The reset has already been stored, so nothing is unsaved and the dialog closes without
    // asking.
    click(button(QStringLiteral("Izlaz")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The date entry takes the date fields' overwrite mask: a letter is refused and changes nothing,
// digits fill the places and step over the dots, and the date so typed is what is saved.
TEST_F(ZuvIniEditorTest, TheDateEntryTakesTheDateMask)
{
    open();
    QLineEdit* date = child<QLineEdit>(QStringLiteral("ini-field-opste.pocetak"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text(), QStringLiteral("01.01.2026"));
    EXPECT_EQ(date->placeholderText(), QStringLiteral("dd.mm.gggg"));
    date->setFocus();
    ASSERT_TRUE(waitForState([&] { return date->hasFocus(); }));
    // The mask overwrites from the cursor onwards, so the place where typing starts decides which
    // digits change.
    date->setCursorPosition(0);
    QTest::keyClicks(date, QStringLiteral("x"));
    EXPECT_EQ(date->text(), QStringLiteral("01.01.2026"));
    // Lets waiting work run first, so that a late change of the button would be seen by the check
    // below.
    runQueuedWork();
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled()) << "nothing changed";
    // "15" replaces the day, the cursor steps over the dot, and "03" replaces the month. The year
    // is not reached, so 01.01.2026 becomes 15.03.2026.
    QTest::keyClicks(date, QStringLiteral("1503"));
    EXPECT_EQ(date->text(), QStringLiteral("15.03.2026"));
    ASSERT_TRUE(waitForState([&] { return bool(button(QStringLiteral("Sačuvaj"))->isEnabled()); }));
    click(button(QStringLiteral("Sačuvaj")));
    ASSERT_TRUE(waitForState([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("ZUV.INI je sačuvan za vlasnika baze."))); }));
    const QJsonObject stored = ZuvIniRepository::load(session().bearerToken(), s_server->url(), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), true);
    EXPECT_TRUE(stored.value(QStringLiteral("text")).toString().contains(QStringLiteral("POCETAK=15.03.2026"))) << stored.value(QStringLiteral("text")).toString().toStdString();
    click(button(QStringLiteral("Izlaz")));
    ASSERT_TRUE(waitForState([&] { return bool(m_running.isReady()); }));
}

// Opened in a window given no asset synchronisation, a save still reaches the server and then says
// which part is missing instead of leaving the local copies silently behind.
TEST_F(ZuvIniEditorTest, ASaveInAWindowWithoutTheAssetSynchronisationNamesItMissing)
{
    // No refresh is passed, so the dialog falls back on the window's own synchronisation, which
    // this window does not have.
    m_running = showZuvIniEditor(m_window.get(), session());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Vlasnik baze: "))); }));
    // The reset is a save that needs no edit first, which makes it the shortest way to the
    // refresh.
    click(button(QStringLiteral("Vrati osnovne vrednosti")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Potvrdi"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Potvrdi")));
    // The first sentence is the one used for a failed refresh in general; the rest is the error's
    // own message naming the missing part.
    const QString missing = QStringLiteral("ZUV.INI je sačuvan na serveru. Lokalna sinhronizacija nije završena: "
                                           "Ova radnja nije dostupna u ovom prozoru (nedostaje: sinhronizacija potpisanih fajlova).");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(missing)); }, 20000))
        << topmostTexts(m_window.get()).toStdString();
    EXPECT_EQ(m_refreshed, 0);
    click(button(QStringLiteral("Izlaz")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

// The owner's copy has to be stored before the second operator opens the dialog, because the
// dialog loads the settings as it opens.
TEST_F(ZuvIniEditorTest, AnotherOperatorSeesItReadOnly)
{
    // The owner's copy holds a switch as a bare letter.
    const AppSession owner = session();
    const QJsonObject base = ZuvIniRepository::load(owner.bearerToken(), s_server->url(), owner.firmId(), QStringLiteral("2026"), true);
    // Saved straight through the repository, with the revision just loaded, so that a value the
    // dialog's own switch would not produce gets into the copy.
    ZuvIniRepository::save(owner.bearerToken(), s_server->url(), owner.firmId(), QStringLiteral("2026"),
                           {{"operation", "save"}, {"revision", base.value(QStringLiteral("revision"))},
                            {"values", QJsonObject{{"opste.stari_prekidac", "t"}}}});
    open(QStringLiteral("01"));
    EXPECT_TRUE(topmostTexts(m_window.get()).contains(QStringLiteral("Pregled bez prava izmene.")));
    // The save above created the owner's copy, so the hint about the first save no longer applies.
    EXPECT_FALSE(topmostTexts(m_window.get()).contains(QStringLiteral("Prvim čuvanjem")));
    ASSERT_TRUE(child<QLabel>(QStringLiteral("ini-caption-opste.stari_prekidac")));
    // A bare "t" counts as neither on nor off, unlike ".t." with its dots in the base.
    EXPECT_EQ(child<QLabel>(QStringLiteral("ini-caption-opste.stari_prekidac"))->text(), QStringLiteral("Nedefinisano"));
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("ini-field-opste.firma"))->isReadOnly());
    EXPECT_FALSE(child<QCheckBox>(QStringLiteral("ini-switch-opste.auto_knjizenje"))->isEnabled());
    // The calendar button is left out altogether, while the field and the switch stay visible but
    // cannot be changed.
    EXPECT_FALSE(child<QToolButton>(QStringLiteral("ini-calendar-opste.pocetak")));
    // The grid offers no row actions: Insert opens no row, and Enter says why.
    ZuvTable* table = topmostChild<ZuvTable>(m_window.get());
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->findChild<QToolButton*>(QStringLiteral("zuv-table-add"))->isVisibleTo(table));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Insert);
    EXPECT_FALSE(table->hasNewRow());
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->transientMessage() == QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga)."); }));
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Vrati osnovne vrednosti"))->isEnabled());
    // Reloading changes nothing on the server, so it needs no write right.
    EXPECT_TRUE(button(QStringLiteral("Ponovo učitaj"))->isEnabled());
    // With nothing edited, Esc closes the dialog without a question.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

TEST_F(ZuvIniEditorTest, AFailedLoadShowsTheServersWords)
{
    // Set before the dialog opens, so that its first load meets the error.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/ui/zuv-ini"), 500, R"({"detail":"ZUV.INI nije dostupan."})");
    // open() would wait here for the owner's line, which a failed load does not show.
    m_running = showZuvIniEditor(m_window.get(), session(), assetRefresh());
    // The text is the "detail" of the server's reply, shown without the JSON around it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("ZUV.INI nije dostupan."))); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(button(QStringLiteral("Ponovo učitaj"))->isEnabled()); }));
    EXPECT_TRUE(button(QStringLiteral("Izlaz"))->isEnabled());
    // With no settings loaded there is nothing to save or reset; reloading and leaving are the
    // ways on.
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Vrati osnovne vrednosti"))->isEnabled());
    // The test does not lift the fault itself, so it counts on the fault having been used up by
    // the first request.
    click(button(QStringLiteral("Ponovo učitaj")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(m_window.get()).contains(QStringLiteral("Vlasnik baze: "))); }));
    click(button(QStringLiteral("Izlaz")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(m_running.isReady()); }));
}

} // namespace
} // namespace zuv::admin
