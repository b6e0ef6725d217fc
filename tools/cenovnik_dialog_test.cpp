// "Cenovnik" against the real zuv_server, as a user meets it: the lists and their rows, sorting,
// choosing in selection mode, the price editor with its checks and proposals, a row edited in the
// grid, a stale save refused, the local article copy refreshed after writes, "Podešavanja
// cenovnika" with a definition added and removed, and the exports.

#include "tools/cenovnik_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/sifarnici_home.h"
#include "legacy/interpreter/zuv_number.h"
#include "tools/cenovnik_definitions_view.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zuv;

namespace {

// In milliseconds, and an upper bound rather than a delay: qWaitFor returns as soon as its
// condition holds, so a generous value costs time only when something fails.
constexpr int kWait = 30000;

// A key that is missing from the row and a key with an empty value both come back as an empty
// string, so a check for an absent price is simply isEmpty().
QString field(const QVariantMap& row, const char* key)
{
    return row.value(QLatin1String(key)).toString();
}

// Each test gets its own window, folders and dialog, while the server and its token belong to the
// suite. What one test writes is therefore still there for the next, and a test that changes the
// number of price lists has to undo it: others count exactly two, "D" first and "M" second, and
// address them by index.
class Cenovnik : public test::DemoServerSuite
{
protected:
    // The window has to exist before the services, which are attached to it as a child object and
    // so are destroyed with it.
    void SetUp() override
    {
        m_folders = std::make_unique<test::TempFolders>();
        m_window = test::shownWindow(QSize(1200, 820));
        // The code lists open the price list and their own lists as the program's windows have them.
        (new ZuvServices(m_window.get()))->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, cenovnikOpener()});
    }
    void TearDown() override
    {
        // The dialog goes first, while its parent window still exists. The QPointer is already
        // null if a test closed or destroyed the dialog itself, and deleting null does nothing.
        delete m_dialog.data();
        m_window.reset();
        test::settle();
    }

    // Shows a new dialog over the whole window and returns once its first load has ended. An
    // earlier dialog is not deleted here, only forgotten, so a test that opens a second one
    // deletes the first itself; otherwise find() would meet two sets of widgets with the same
    // object names.
    CenovnikDialog* open(bool selection = false, const QString& code = {}, std::optional<AppSession> session = {})
    {
        m_dialog = new CenovnikDialog(session.value_or(demoSession()), selection, code, m_window.get());
        m_dialog->setGeometry(m_window->rect());
        // The handler only records that the dialog closed and with what. It leaves the dialog
        // alive, so a test can still read its rows and selection after the choice.
        m_dialog->setCloseHandler([this](std::optional<QVariantMap> chosen) {
            m_closed = true;
            m_chosen = std::move(chosen);
        });
        m_dialog->show();
        idle();
        return m_dialog;
    }
    // Waits for what the user waits for: the progress bar gone.
    void idle()
    {
        // Settling first lets the work queued by a click or key begin. Without it loading() could
        // still be false from before, and the wait would end at once on the old rows. The second
        // settle lets the widgets catch up with the loaded data.
        test::settle();
        // The pointer is tested on every turn because the dialog may be destroyed during the wait;
        // that counts as a failure after kWait instead of a crash.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_dialog && !m_dialog->loading(); }, kWait));
        test::settle();
    }
    // Searches all descendants, by default from the window down, so it also reaches questions and
    // views laid over the dialog. It returns null when no object has both this name and this type,
    // which the waiting tests use to see that something has opened or gone.
    template<typename T>
    T* find(const QString& name, QWidget* in = nullptr) const
    {
        return (in ? in : m_window.get())->findChild<T*>(name);
    }
    // Answers the open question "Potvrda" with "Da" or "Ne".
    void answer(bool yes)
    {
        // The question appears asynchronously, so it is looked up until it exists. An ASSERT in a
        // helper leaves only the helper, which is why callers wrap this in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ZuvConfirmDialog* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = find<ZuvConfirmDialog>(QStringLiteral("cenovnikPotvrda"))) != nullptr; }, kWait));
        // The button is found by its visible text, so the labels "Da" and "Ne" are part of what is
        // tested. The loop is left right after the click, since answering may take the question
        // and its buttons away.
        for (QAbstractButton* b : question->actions()) {
            if (b->text() == (yes ? u"Da" : u"Ne")) {
                b->click();
                break;
            }
        }
        test::settle();
        // Waits until the question has really gone. Tests ask twice in a row, "Ne" and then "Da",
        // and the second call must not find and click the first question again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !find<ZuvConfirmDialog>(QStringLiteral("cenovnikPotvrda")); }, kWait));
    }
    // Gives the first row with this code, or -1. That is enough where an article has one row; in
    // list "D" a price is keyed by article and date, so the same code may occur in several rows.
    int rowOf(const QString& code) const
    {
        for (int i = 0; i < m_dialog->rows().size(); ++i) {
            if (field(m_dialog->rows()[i], "SIFRA") == code)
                return i;
        }
        return -1;
    }
    int columnOf(const char* key) const
    {
        const QList<ZuvTableColumn>& columns = m_dialog->grid()->config().columns;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].key == QLatin1StringView(key))
                return c;
        }
        ADD_FAILURE() << "no column " << key;
        return -1;
    }
    // The sortable title of a column: a button in the grid's header.
    QToolButton* titleButton(const char* key) const
    {
        // Only the code and the name have a sort button. Every key other than "SIFRA" gives the
        // name's button.
        return find<QToolButton>(QString::fromLatin1(key) == u"SIFRA" ? QStringLiteral("cenovnikSortSifra") : QStringLiteral("cenovnikSortNaziv"));
    }
    // Reads the sort mark from the icon actually shown on the button, not from the dialog's own
    // state, so the tests can compare the two. No value means that neither arrow is shown, as on
    // the column that is not sorted.
    std::optional<ZuvIcon> markOf(const char* key) const
    {
        QToolButton* title = titleButton(key);
        for (ZuvIcon glyph : {ZuvIcon::ArrowUp, ZuvIcon::ArrowDown})
            if (test::showsIcon(title, glyph))
                return glyph;
        return std::nullopt;
    }
    QString titleOf(const char* key) const
    {
        return titleButton(key)->text();
    }
    // A click on a column's title in the grid's header, as the user makes it.
    void pressTitle(const char* key)
    {
        QTest::mouseClick(titleButton(key), Qt::LeftButton);
    }
    // The partners' list "P", with one price, written on the server.
    void addPartnersList()
    {
        // Must run before the dialog is opened, because the list goes straight to the server and
        // the dialog learns of it only by loading. The null revision goes with a code that does
        // not exist yet; changes to an existing definition send its current revision instead.
        const auto made = test::firmPost(s_server->url(), QStringLiteral("/cenovnik/definition"),
                                         {{"code", "P"}, {"revision", QJsonValue::Null},
                                          {"data", QJsonObject{{"NAZIV", "Ugovorene cene"}, {"VRSTA", "3"}, {"DATUM", "2026-01-01"},
                                                               {"NAZ_CEN1", "Ugovorena"}}}},
                                         s_token);
        ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    }
    // A price written through the server as another user would, bypassing the dialog.
    QJsonObject priceFromElsewhere(const QJsonObject& body)
    {
        // Gives back only the response body, not the status, so the caller has to look at "ok" to
        // know whether the write was accepted.
        return test::firmPost(s_server->url(), QStringLiteral("/cenovnik/price"), body, s_token).body;
    }

    // Members are destroyed in reverse order, so the folders, declared first, outlive the window
    // and everything in it.
    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    // Clears itself when the dialog is destroyed by someone else, such as its frame or the page
    // stack, so TearDown never deletes it twice.
    QPointer<CenovnikDialog> m_dialog;
    bool m_closed = false;
    // Stays empty both while the dialog is open and after it closes without a choice; m_closed is
    // what tells the two apart.
    std::optional<QVariantMap> m_chosen;
};

} // namespace

TEST_F(Cenovnik, ListsTheChosenPriceListWithItsColumnsAndSortsByName)
{
    open(false, QStringLiteral("D"));
    // The two lists of the demo data. Several tests rely on this count and on "D" coming before
    // "M".
    ASSERT_EQ(m_dialog->definitions().size(), 2);
    ASSERT_TRUE(m_dialog->selectedDefinition());
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QStringLiteral("D"));
    // The entry is built as "(code) - name — kind". The narrow window test finds its lists by the
    // "(code" prefix, so a change of this format breaks that one too.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("cenovnikIzbor"))->currentText(), QStringLiteral("(D) - Cene po kvartalima — Datumski"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // Kind "2": description, date and the four named prices, shown as display money.
    QStringList titles;
    for (const ZuvTableColumn& c : m_dialog->grid()->config().columns)
        titles << c.title;
    EXPECT_EQ(titles, (QStringList{"Šifra robe", "Naziv robe", "Opis", "Datum", "Nabavna", "Prodajna", "Popust 5%", "Minimalna"}));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("cenovnikDatum"))->isVisible());
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("cenovnikPartner"))->isVisible());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("cenovnikIzmeniCenu"))->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_cenovnik"));

    // By name, then descending; the choice is the operator's and survives a reopening.
    const int rowsBefore = int(m_dialog->rows().size());
    EXPECT_EQ(markOf("SIFRA"), ZuvIcon::ArrowUp);
    EXPECT_EQ(markOf("NAZIV"), std::nullopt);
    // The first press on another column sorts by it ascending, and a press on the column already
    // sorted turns the direction. The whole test runs code up, name up, name down, then by
    // keyboard code up, name up, name down.
    pressTitle("NAZIV");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->sortField() == u"NAZIV"; }, kWait));
    EXPECT_TRUE(m_dialog->sortAscending());
    EXPECT_EQ(markOf("NAZIV"), ZuvIcon::ArrowUp);
    EXPECT_EQ(markOf("SIFRA"), std::nullopt);
    pressTitle("NAZIV");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialog->sortAscending(); }, kWait));
    // The dialog's sort direction may change before its header is redrawn, so events are processed
    // before the icons are read.
    test::settle();
    // The arrow is the icon set's, painted after the title; the title itself stays as it is.
    EXPECT_EQ(markOf("NAZIV"), ZuvIcon::ArrowDown);
    EXPECT_EQ(markOf("SIFRA"), std::nullopt);
    EXPECT_EQ(titleOf("NAZIV"), QStringLiteral("Naziv robe"));
    EXPECT_EQ(titleOf("SIFRA"), QStringLiteral("Šifra robe"));
    EXPECT_TRUE(test::paintsItsIcon(titleButton("NAZIV")));
    // The column that lost the sort has no icon at all, so it keeps no blank space where the arrow
    // stood.
    EXPECT_TRUE(titleButton("SIFRA")->icon().isNull());
    // The arrow stands after the title.
    EXPECT_EQ(titleButton("NAZIV")->layoutDirection(), Qt::RightToLeft);
    // By keys: Tab reaches the code's title, Space sorts by it.
    titleButton("SIFRA")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(titleButton("SIFRA"), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->sortField() == u"SIFRA"; }, kWait));
    EXPECT_EQ(markOf("SIFRA"), ZuvIcon::ArrowUp);
    titleButton("NAZIV")->setFocus(Qt::TabFocusReason);
    // Coming from the code, the name starts ascending again instead of remembering its earlier
    // descending order. That is why a second Space is needed to reach the state that the row check
    // and the reopening below expect.
    QTest::keyClick(titleButton("NAZIV"), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->sortField() == u"NAZIV"; }, kWait));
    QTest::keyClick(titleButton("NAZIV"), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialog->sortAscending(); }, kWait));
    test::saveScreenshot(m_dialog, QStringLiteral("tools_cenovnik_sort_naziv"));
    EXPECT_EQ(m_dialog->rows().size(), rowsBefore);
    // Neighbouring names may be equal, since one article can have prices on several dates, so the
    // order is checked with "not less" rather than "greater". Lower-casing keeps capitals from
    // deciding the order.
    for (int i = 1; i < m_dialog->rows().size(); ++i)
        EXPECT_GE(field(m_dialog->rows()[i - 1], "NAZIV").toLower(), field(m_dialog->rows()[i], "NAZIV").toLower());
    // Read while the dialog is still open: the choice is stored when it is made, not when the
    // dialog closes.
    EXPECT_EQ(ZuvPreferences::value(QStringLiteral("cenovnik.sort.00.field")).toString(), QStringLiteral("NAZIV"));

    // A date filter: only prices up to that date.
    find<QLineEdit>(QStringLiteral("cenovnikDatum"))->setText(QStringLiteral("2026-03-31"));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("cenovnikDatum")), Qt::Key_Return);
    idle();
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // The rows hold dates as yyyy-MM-dd, which sort as text in the same order as in time, so a
    // plain string comparison is enough: "2026-01-01" comes before "2026-03-31".
    for (const QVariantMap& r : m_dialog->rows())
        EXPECT_LE(field(r, "DATUM"), QStringLiteral("2026-03-31"));
    // The price date is a date column: the grid shows it as it shows every date.
    {
        ZuvTable* grid = m_dialog->grid();
        const QList<ZuvTableColumn>& columns = grid->config().columns;
        const auto at = std::find_if(columns.begin(), columns.end(), [](const ZuvTableColumn& c) { return c.key == u"DATUM"; });
        ASSERT_NE(at, columns.end());
        const int datum = int(at - columns.begin());
        ASSERT_GT(grid->displayedCount(), 0);
        // The grid's text is parsed back with the display format, so a cell still showing
        // 2026-03-31 instead of 31.03.2026 gives an invalid date and fails.
        const QDate stored = QDate::fromString(grid->cellText(0, datum), QStringLiteral("dd.MM.yyyy"));
        EXPECT_TRUE(stored.isValid()) << grid->cellText(0, datum).toStdString();
        // The date is looked for among all rows instead of in row 0 alone, so the check is about
        // the format and does not depend on which row the grid shows first.
        bool listed = false;
        for (const QVariantMap& r : m_dialog->rows())
            listed = listed || field(r, "DATUM") == stored.toString(Qt::ISODate);
        EXPECT_TRUE(listed);
    }

    // open() only replaces the pointer, so the first dialog is removed by hand. The new one then
    // has nothing but the stored preferences to take its sort order from.
    delete m_dialog.data();
    open(false, QStringLiteral("D"));
    EXPECT_EQ(m_dialog->sortField(), QStringLiteral("NAZIV"));
    EXPECT_FALSE(m_dialog->sortAscending());
}

TEST_F(Cenovnik, AFailedLoadShowsTheServersTextAndDisablesPriceActions)
{
    open(false, QStringLiteral("M"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    find<QLineEdit>(QStringLiteral("cenovnikPretraga"))->setText(QStringLiteral("x"));
    find<QLineEdit>(QStringLiteral("cenovnikDatum"))->setText(QStringLiteral("31.12.2026")); // hidden for kind 1, still sent
    find<QPushButton>(QStringLiteral("cenovnikPrikazi"))->click();
    idle();
    // The server's message reaches the user word for word. It expects yyyy-MM-dd, and the
    // day-first date typed above does not fit.
    EXPECT_EQ(m_dialog->errorText(), QStringLiteral("Datum mora biti u obliku GGGG-MM-DD."));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cenovnikGreska"))->isVisible());
    // The rows loaded before are dropped, not left beside the error. With nothing to act on,
    // editing, printing and export are switched off together.
    EXPECT_TRUE(m_dialog->rows().isEmpty());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("cenovnikIzmeniCenu"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("cenovnikPrint"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("cenovnikExport"))->isEnabled());
    // The definitions stay, and the next load clears the text.
    EXPECT_EQ(m_dialog->definitions().size(), 2);
    // Both fields have to be emptied. The date field is hidden for this list but its text is still
    // sent, so leaving it would make the next load fail in the same way.
    find<QLineEdit>(QStringLiteral("cenovnikDatum"))->clear();
    find<QLineEdit>(QStringLiteral("cenovnikPretraga"))->clear();
    find<QPushButton>(QStringLiteral("cenovnikPrikazi"))->click();
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty());
    EXPECT_FALSE(m_dialog->rows().isEmpty());
}

TEST_F(Cenovnik, SelectionModeChoosesTheListByEnterAndItsGridEditsNothing)
{
    open(true, QStringLiteral("nema"));
    // A code that matches no list selects the first.
    ASSERT_TRUE(m_dialog->selectedDefinition());
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QStringLiteral("D"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("cenovnikIzaberi"))->isVisible());
    // Emits the signal that Qt sends when a user picks an entry; setting the index from code would
    // not emit it. Index 1 is "M".
    find<QComboBox>(QStringLiteral("cenovnikIzbor"))->activated(1);
    idle();
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QStringLiteral("M"));
    // The grid edits nothing here: no row may change and Shift+Enter opens no editor; "Izmeni
    // cenu" still does, and its save is written.
    EXPECT_FALSE(m_dialog->grid()->config().rowEditable(ZuvTableRow(m_dialog->rows()[0])).value_or(true));
    m_dialog->grid()->setFocus();
    QTest::keyClick(m_dialog->grid(), Qt::Key_Return, Qt::ShiftModifier);
    test::settle();
    EXPECT_FALSE(m_dialog->editorOpen());
    // Shift+Enter must not be taken for the plain Enter that chooses the list and closes the
    // dialog.
    EXPECT_FALSE(m_closed);
    QPushButton* edit = find<QPushButton>(QStringLiteral("cenovnikIzmeniCenu"));
    ASSERT_TRUE(edit->isEnabled());
    edit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->editorOpen(); }, kWait));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikEditorNaslov"))->text(), QStringLiteral("<b>Izmena cene</b>"));
    // The code is remembered rather than the row number, because saving loads the rows again and
    // the article is then looked up afresh with rowOf().
    const QString code = field(m_dialog->rows()[m_dialog->selectedRow()], "SIFRA");
    m_dialog->editorField(QStringLiteral("CENA1"))->setText(QStringLiteral("77.70"));
    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    EXPECT_FALSE(m_dialog->editorOpen());
    ASSERT_GE(rowOf(code), 0);
    // Compared as a number brought to two decimals, so that "77.7" and "77.70" would both pass;
    // this test is about the value being written, not about its text.
    EXPECT_EQ(ZuvNumber::parse(field(m_dialog->rows()[rowOf(code)], "CENA1")).fixed(2), QStringLiteral("77.70"));
    m_dialog->grid()->setFocus();
    QTest::keyClick(m_dialog->grid(), Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(m_closed);
    ASSERT_TRUE(m_chosen);
    // The chosen map carries the code under the server's upper-case key and also under the
    // lower-case "sifra" beside "naziv". The lower-case key is the one read when the dialog is
    // opened as a picker, so both have to stay.
    EXPECT_EQ(m_chosen->value(QStringLiteral("SIFRA")).toString(), QStringLiteral("M"));
    EXPECT_EQ(m_chosen->value(QStringLiteral("sifra")).toString(), QStringLiteral("M"));
    EXPECT_EQ(m_chosen->value(QStringLiteral("naziv")).toString(), QStringLiteral("Maloprodajni cenovnik"));
}

TEST_F(Cenovnik, OpenedFromTheCodeListsAsAPickerInItsFrame)
{
    // The task is kept and awaited only after the click on "Izaberi". Awaiting it here would wait
    // for a choice that the test has not made yet.
    auto picking = openCenovnik(m_window.get(), demoSession(), QStringLiteral("M"));
    CenovnikDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = find<CenovnikDialog>(QStringLiteral("cenovnikDialog"))) != nullptr; }, kWait));
    // This dialog was not made by open(), so the pointer is set by hand; idle() and TearDown work
    // through it.
    m_dialog = dialog;
    idle();
    EXPECT_EQ(field(*dialog->selectedDefinition(), "SIFRA"), QStringLiteral("M"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("cenovnikIzaberi"))->isVisible());
    find<QPushButton>(QStringLiteral("cenovnikIzaberi"))->click();
    const std::optional<QVariantMap> chosen = test::runTask(std::move(picking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->value(QStringLiteral("sifra")).toString(), QStringLiteral("M"));
}

TEST_F(Cenovnik, ThePriceEditorChecksProposesFromTheFormulasAndSaves)
{
    const AppSession session = demoSession();
    // Opened before the dialog so that a local article copy exists for the save to refresh. It is
    // closed again at the end of the test.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba"}));
    open(false, QStringLiteral("M"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // Identifies the edited price after the save, when the rows have been replaced.
    const QString article = field(m_dialog->rows()[m_dialog->selectedRow()], "SIFRA");
    find<QPushButton>(QStringLiteral("cenovnikIzmeniCenu"))->click();
    test::settle();
    ASSERT_TRUE(m_dialog->editorOpen());
    EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikEditorNaslov"))->text(), QStringLiteral("<b>Izmena cene</b>"));
    QLineEdit* code = m_dialog->editorField(QStringLiteral("SIFRA"));
    ASSERT_NE(code, nullptr);
    EXPECT_FALSE(code->isEnabled()); // an existing price keeps its article
    QLineEdit* p1 = m_dialog->editorField(QStringLiteral("CENA1"));
    QLineEdit* p2 = m_dialog->editorField(QStringLiteral("CENA2"));
    QLineEdit* p3 = m_dialog->editorField(QStringLiteral("CENA3"));
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("CENA4")), nullptr); // no name, no field

    // Field checks stop the save before anything is sent.
    struct Case { const char* typed; const char* error; };
    // Empty text and letters both count as no number, while 12.345 is a number with one decimal
    // too many and gets its own message. Each case also shows that a refused save leaves the
    // editor open.
    for (const Case& c : {Case{"", "Neispravan broj"}, Case{"12.345", "Najviše dve decimale"}, Case{"abc", "Neispravan broj"}}) {
        p1->setText(QString::fromUtf8(c.typed));
        find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
        test::settle();
        EXPECT_TRUE(m_dialog->editorOpen());
        EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikGreskaPolja_CENA1"))->text(), QString::fromUtf8(c.error)) << c.typed;
    }

    // Cena1*1.2 and Cena2*0.9, each reading the proposal before it, to the cent.
    p1->selectAll();
    // Simulated keys are used because, unlike setText(), they set off what Qt reports as editing
    // by the user. The text selected beforehand is the "abc" of the last case, which the first key
    // replaces.
    QTest::keyClicks(p1, QStringLiteral("1234.57"));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("cenovnikGreskaPolja_CENA1"))->isVisible()); // typing clears the check's text
    find<QPushButton>(QStringLiteral("cenovnikPredlozi"))->click();
    test::settle();
    // 1234.57 * 1.2 = 1481.484, shown as 1481.48. The next formula reads that rounded value:
    // 1481.48 * 0.9 = 1333.332, so 1333.33. Had it read the unrounded 1481.484, the result would
    // be 1333.3356 and the field would say 1333.34, so these numbers tell the two ways apart.
    EXPECT_EQ(p2->text(), QStringLiteral("1481.48"));
    EXPECT_EQ(p3->text(), QStringLiteral("1333.33"));
    EXPECT_TRUE(m_dialog->errorText().isEmpty());
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_cenovnik_izmena_cene"));
    // The fields flow: side by side where there is room, onto a further line in a 640-px window,
    // none cut at the editor's edge.
    const auto lineOf = [&](QWidget* w) { return w->parentWidget()->mapTo(m_window.get(), QPoint()).y(); };
    // What is compared is the top of each field's parent widget in window coordinates, so equal
    // values mean that the two fields stand on the same line.
    EXPECT_EQ(lineOf(p1), lineOf(p2));
    const QSize wide = m_dialog->size();
    m_dialog->resize(640, wide.height());
    // The fields are laid out again only when events are processed after the resize, so the new
    // line is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineOf(p3) > lineOf(p1); }, 5000)) << lineOf(p1) << " " << lineOf(p3);
    // Two levels up from the field: its parent is the small box around it, and that box's parent
    // is the area whose right edge no field may cross.
    QWidget* editorArea = p1->parentWidget()->parentWidget();
    for (QLineEdit* p : {p1, p2, p3})
        EXPECT_LE(p->mapTo(editorArea, QPoint(p->width(), 0)).x(), editorArea->width()) << p->objectName().toStdString();
    test::saveScreenshot(m_dialog, QStringLiteral("tools_cenovnik_izmena_cene_640"));
    // The full width is restored before saving, so the rest of the test runs in the ordinary
    // layout.
    m_dialog->resize(wide);
    test::settle();

    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    idle();
    EXPECT_FALSE(m_dialog->editorOpen());
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    // The rows were loaded again by the save, so the article is found anew instead of trusting the
    // earlier row number.
    const int row = rowOf(article);
    ASSERT_GE(row, 0);
    EXPECT_EQ(field(m_dialog->rows()[row], "CENA1"), QStringLiteral("1234.57"));
    EXPECT_EQ(field(m_dialog->rows()[row], "CENA2"), QStringLiteral("1481.48"));
    EXPECT_EQ(m_dialog->grid()->cellText(m_dialog->grid()->selectedIndex(), 2).isEmpty(), false);
    // Price 1 of the standard list is the article's own: the local copy follows.
    auto local = SifarnikRepository(session).loadRows(QStringLiteral("s_roba"), QStringLiteral("trim(sifra) = ?"), {article});
    // Blocks until the local query is done; the results are read only after that. The code is
    // trimmed in the query and the price after it, so padding in the local table does not matter.
    local.waitForFinished();
    ASSERT_EQ(local.result().size(), 1);
    EXPECT_EQ(ZuvNumber::parse(local.result()[0].value(QStringLiteral("cena")).toString().trimmed()).fixed(2), QStringLiteral("1234.57"));
    test::closeFirmLocalLists();
}

TEST_F(Cenovnik, AStaleSaveIsRefusedWithTheServersTextAndTheEditorKeepsTheValues)
{
    open(false, QStringLiteral("D"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // A copy, not a reference. It keeps the revision that the dialog holds when the editor opens,
    // which the other user's write below must send too.
    const QVariantMap row = m_dialog->rows()[m_dialog->selectedRow()];
    // The argument tells an existing price (false) from a new one (true).
    test::runTask(m_dialog->editPrice(false));
    ASSERT_TRUE(m_dialog->editorOpen());
    // Meanwhile another workstation changes the same price.
    const QJsonObject other = priceFromElsewhere(
        {{"code", "D"}, {"definition_revision", field(*m_dialog->selectedDefinition(), "_revision")}, {"revision", field(row, "_revision")},
         {"new", false}, {"key", QJsonObject{{"SIFRA", field(row, "SIFRA")}, {"DATUM", field(row, "DATUM")}}}, {"data", QJsonObject{{"CENA1", "1.00"}}}});
    // The foreign write must have been accepted. It sends the same revision the dialog has, so
    // success moves the server on and leaves the dialog's revision behind; had it been refused,
    // the save below would prove nothing about staleness.
    ASSERT_TRUE(other.value(QStringLiteral("ok")).toBool()) << QJsonDocument(other).toJson().toStdString();
    m_dialog->editorField(QStringLiteral("CENA1"))->setText(QStringLiteral("2.50"));
    test::runTask(m_dialog->save());
    EXPECT_TRUE(m_dialog->editorOpen());
    EXPECT_EQ(m_dialog->errorText(),
              QStringLiteral("Cenu je u međuvremenu izmenio drugi korisnik. Osvežite prikaz i ponovite izmenu."));
    // The refused save must not replace the typed 2.50 with the other user's 1.00; the operator's
    // entry is still there to be repeated.
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("CENA1"))->text(), QStringLiteral("2.50"));
    // Esc asks before the editor is given up.
    m_dialog->setFocus();
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(answer(false));
    EXPECT_TRUE(m_dialog->editorOpen());
    EXPECT_FALSE(m_closed);
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(answer(true));
    EXPECT_FALSE(m_dialog->editorOpen());
    // A confirmed Esc gives up the editor only. The dialog under it stays open.
    EXPECT_FALSE(m_closed);
}

TEST_F(Cenovnik, APriceEditedInTheGridIsSentOnlyWhenItChangedAndStaysSelected)
{
    open(false, QStringLiteral("D"));
    ASSERT_GT(m_dialog->rows().size(), 3);
    ZuvTable* grid = m_dialog->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    test::settle();
    // The grid's index is used directly on rows(), which works because the grid shows the rows in
    // the same order as that list.
    const int at = grid->selectedIndex();
    const QVariantMap before = m_dialog->rows()[at];
    QTest::keyClick(grid, Qt::Key_Return); // into the first price
    test::settle();
    ASSERT_TRUE(grid->isRowEditing());
    ASSERT_NE(grid->cellEditor(), nullptr);
    grid->cellEditor()->selectAll();
    QTest::keyClicks(grid->cellEditor(), QStringLiteral("77.7"));
    // Ends the row edit through the grid's controller instead of a key and expects it to report
    // success. Saving and reloading then go on in the background, hence the wait below.
    EXPECT_TRUE(test::runTask(grid->effectiveController().finishEditing()));
    // The rows are replaced while the save and reload run, so the selected index is checked
    // against the current size on every turn before it is used. The typed 77.7 comes back from the
    // server as "77.70".
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int row = m_dialog->selectedRow();
        return !m_dialog->loading() && row >= 0 && row < m_dialog->rows().size()
               && field(m_dialog->rows()[row], "CENA1") == u"77.70";
    }, kWait)) << m_dialog->errorText().toStdString();
    const QVariantMap after = m_dialog->rows()[m_dialog->selectedRow()];
    EXPECT_EQ(field(after, "SIFRA"), field(before, "SIFRA"));
    EXPECT_EQ(field(after, "DATUM"), field(before, "DATUM"));
    // A new revision shows that the price was really written on the server and not only changed in
    // the grid, while the unchanged second price shows that the write touched nothing else.
    EXPECT_NE(field(after, "_revision"), field(before, "_revision"));
    EXPECT_EQ(field(after, "CENA2"), field(before, "CENA2"));
}

TEST_F(Cenovnik, DefinitionsAreAddedWithTheirDefaultsAndRemovedOnlyByTheSupervisor)
{
    open(false, QStringLiteral("M"));
    // The task runs for as long as the definitions view is open. It is held here and awaited only
    // after "Gotovo" is clicked at the end.
    auto managing = m_dialog->manageDefinitions();
    CenovnikDefinitionsView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (view = find<CenovnikDefinitionsView>(QStringLiteral("cenovnikDefinicije"))) != nullptr; }, kWait));
    EXPECT_EQ(view->grid()->displayedCount(), 2);
    EXPECT_EQ(view->grid()->selectedIndex(), 1); // the list the dialog shows
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("cenovnikObrisiDefiniciju"))->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_cenovnik_podesavanja"));

    find<QPushButton>(QStringLiteral("cenovnikDodajNovi"))->click();
    test::settle();
    ASSERT_TRUE(m_dialog->editorOpen());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("cenovnikPolje_VRSTA"))->currentData().toString(), QStringLiteral("2")); // "1" exists
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("NAZ_CEN1"))->text(), QStringLiteral("Cena"));
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("REL_CEN3"))->text(), QStringLiteral("Cena3"));
    // The code of a price list is a single character, and the field itself enforces that while
    // typing.
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("SIFRA"))->maxLength(), 1);
    // Esc does nothing while the editor is open.
    QTest::keyClick(view, Qt::Key_Escape);
    test::settle();
    EXPECT_TRUE(find<CenovnikDefinitionsView>(QStringLiteral("cenovnikDefinicije")));
    // Saved with the code still empty, so the field's own check answers and no definition is
    // added.
    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    test::settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikGreskaPolja_SIFRA"))->text(), QStringLiteral("Obavezan unos"));
    m_dialog->editorField(QStringLiteral("SIFRA"))->setText(QStringLiteral("T"));
    m_dialog->editorField(QStringLiteral("NAZIV"))->setText(QStringLiteral("Akcija za vikend"));
    m_dialog->editorField(QStringLiteral("NAZ_CEN2"))->setText(QStringLiteral("Vikend"));
    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    EXPECT_FALSE(m_dialog->editorOpen());
    ASSERT_EQ(m_dialog->definitions().size(), 3);
    // The new definition also becomes the selected one, and that is what the following edit and
    // removal act on.
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QStringLiteral("T"));
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "VRSTA"), QStringLiteral("2"));
    EXPECT_EQ(view->grid()->displayedCount(), 3);

    // A second standard list is the server's to refuse; its text stands in the view.
    find<QPushButton>(QStringLiteral("cenovnikPodesavanjaOdabranog"))->click();
    test::settle();
    ASSERT_TRUE(m_dialog->editorOpen());
    // For an existing definition the code and the kind are fixed; only its other settings can be
    // changed.
    EXPECT_FALSE(m_dialog->editorField(QStringLiteral("SIFRA"))->isEnabled());
    EXPECT_FALSE(find<QComboBox>(QStringLiteral("cenovnikPolje_VRSTA"))->isEnabled());
    // Cutting 41 characters to 40 gives a name of exactly 40.
    m_dialog->editorField(QStringLiteral("NAZIV"))->setText(QString(41, u'x').left(40));
    // "Cena" came as a default and "Vikend" was typed. With both cleared the list has no named
    // price left, which the server refuses; the editor stays open with the message in the view.
    m_dialog->editorField(QStringLiteral("NAZ_CEN1"))->clear();
    m_dialog->editorField(QStringLiteral("NAZ_CEN2"))->clear();
    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    idle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikDefinicijeGreska"))->text(), QStringLiteral("Cenovnik mora imati bar jednu cenu sa nazivom."));
    EXPECT_TRUE(m_dialog->editorOpen());
    // The rejected changes are given up through the question, so list "T" keeps its saved settings
    // until it is removed.
    find<QPushButton>(QStringLiteral("cenovnikOdustani"))->click();
    ASSERT_NO_FATAL_FAILURE(answer(true));
    EXPECT_FALSE(m_dialog->editorOpen());

    find<QPushButton>(QStringLiteral("cenovnikObrisiDefiniciju"))->click();
    ASSERT_NO_FATAL_FAILURE(answer(true));
    idle();
    EXPECT_EQ(m_dialog->definitions().size(), 2);
    // After the removal the dialog falls back to the first list, "D", and not to "M", from which
    // the definitions were opened.
    EXPECT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QStringLiteral("D"));

    // Closes the view, which lets the held task finish.
    find<QPushButton>(QStringLiteral("cenovnikDefinicijeGotovo"))->click();
    test::runTask(std::move(managing));
    EXPECT_FALSE(m_dialog->definitionsOpen());
    EXPECT_FALSE(m_dialog->rows().isEmpty()); // the rows of the list now selected
}

TEST_F(Cenovnik, OperatorWithoutTheSupervisorFlagCannotDeleteADefinition)
{
    open(false, QStringLiteral("M"), demoSession({.operId = QStringLiteral("01")}));
    EXPECT_FALSE(m_dialog->supervisor());
    auto managing = m_dialog->manageDefinitions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<CenovnikDefinitionsView>(QStringLiteral("cenovnikDefinicije")) != nullptr; }, kWait));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("cenovnikObrisiDefiniciju"))->isEnabled());
    // Called directly, past the disabled button, so the refusal has to come from remove() itself.
    // It must also return without a question, or runTask would wait for an answer that nobody
    // gives.
    test::runTask(m_dialog->remove(true));
    EXPECT_FALSE(find<ZuvConfirmDialog>(QStringLiteral("cenovnikPotvrda")));
    find<QPushButton>(QStringLiteral("cenovnikDefinicijeGotovo"))->click();
    test::runTask(std::move(managing));
}

TEST_F(Cenovnik, ExportsCsvAndWorkbookOfTheRowsAsSorted)
{
    QTemporaryDir dir;
    open(false, QStringLiteral("M"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // Records the file name the export proposes, so each call can be checked for the right
    // extension.
    QString asked;
    auto* services = new ZuvServices(m_window.get());
    services->provide(CenovnikDesktop{[&](QWidget*, const QString& suggested, const QString&) {
        asked = suggested;
        // The two names test the extension. "cene" comes back without one, so the export has to
        // add ".csv", while "cene.XLSX" already has its own in capitals and must be kept as it is.
        // The existence checks below look for exactly these two names.
        return dir.filePath(suggested == u"Cenovnik.csv" ? QStringLiteral("cene") : QStringLiteral("cene.XLSX"));
    }});
    test::runTask(m_dialog->exportPrices(QStringLiteral("csv")));
    EXPECT_EQ(asked, QStringLiteral("Cenovnik.csv"));
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    test::runTask(m_dialog->exportPrices(QStringLiteral("xlsx")));
    EXPECT_EQ(asked, QStringLiteral("Cenovnik.xlsx"));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cene.csv"))));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cene.XLSX"))));

    const QString first = field(m_dialog->rows()[0], "SIFRA");
    // The CSV is read by an independent parser, so python3 must be on the path. The script expects
    // semicolons, accepts a byte order mark and prints the first title, the first code and the
    // number of rows without the header, joined by "|".
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,sys\n"
                             "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
                             "print(rows[0][0]+'|'+rows[1][0]+'|'+str(len(rows)-1))\n"),
              dir.filePath(QStringLiteral("cene.csv"))});
    // The output is read only once the process has ended, when all of it is there.
    ASSERT_TRUE(py.waitForFinished(kWait));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
              QStringLiteral("Šifra robe|%1|%2").arg(first).arg(m_dialog->rows().size()));

    // A cancelled save dialog ends the export silently.
    services->provide(CenovnikDesktop{[](QWidget*, const QString&, const QString&) { return QString(); }});
    test::runTask(m_dialog->exportPrices(QStringLiteral("csv")));
    EXPECT_TRUE(m_dialog->errorText().isEmpty());
}

TEST_F(Cenovnik, RemovingAStandardPriceAsksAndRefreshesTheLocalArticles)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba"}));
    open(false, QStringLiteral("M"));
    ASSERT_GT(m_dialog->rows().size(), 5);
    ZuvTable* grid = m_dialog->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End);
    test::settle();
    const QString article = field(m_dialog->rows()[grid->selectedIndex()], "SIFRA");
    // The article must have a price to begin with, or finding it empty at the end would prove
    // nothing.
    ASSERT_FALSE(field(m_dialog->rows()[grid->selectedIndex()], "CENA1").isEmpty());
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_NO_FATAL_FAILURE(answer(false));
    // "Ne" leaves the price in place, and the grid still has the same row selected for the second
    // Delete.
    EXPECT_FALSE(field(m_dialog->rows()[rowOf(article)], "CENA1").isEmpty());
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_NO_FATAL_FAILURE(answer(true));
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    // Only the price is removed. The article keeps its row in the standard list, now with an empty
    // price, so the row has to be found first and then looked at.
    ASSERT_GE(rowOf(article), 0);
    EXPECT_TRUE(field(m_dialog->rows()[rowOf(article)], "CENA1").isEmpty());
    // The article's own price is gone from the local copy as well, not only on the server.
    auto local = SifarnikRepository(session).loadRows(QStringLiteral("s_roba"), QStringLiteral("trim(sifra) = ?"), {article});
    local.waitForFinished();
    // The local article itself must remain as well; just its price is cleared.
    ASSERT_EQ(local.result().size(), 1);
    EXPECT_TRUE(local.result()[0].value(QStringLiteral("cena")).toString().trimmed().isEmpty());
    test::closeFirmLocalLists();
}

TEST_F(Cenovnik, APartnersListAsksForThePartnerAndTakesANewPriceForHim)
{
    ASSERT_NO_FATAL_FAILURE(addPartnersList());
    open(false, QStringLiteral("P"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cenovnikPartnerNapomena"))->isVisible());
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("cenovnikPartner"))->isVisible());
    // Without a partner there is nothing to show: the note asks for one and the list stays empty.
    EXPECT_TRUE(m_dialog->rows().isEmpty());

    QLineEdit* partner = find<QLineEdit>(QStringLiteral("cenovnikPartner"));
    partner->setFocus();
    QTest::keyClicks(partner, QStringLiteral("7"));
    QTest::keyClick(partner, Qt::Key_Return);
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    EXPECT_FALSE(find<QLabel>(QStringLiteral("cenovnikPartnerNapomena"))->isVisible());
    // The list was only just created and no price has been written to it, yet it has rows once a
    // partner is given. They offer articles that have no agreed price so far, and the first of
    // them is used below.
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    const QString article = field(m_dialog->rows()[0], "SIFRA");

    // Insert opens the new price; its article code is typed, its price checked and saved for
    // the partner in the filter.
    m_dialog->grid()->setFocus();
    QTest::keyClick(m_dialog->grid(), Qt::Key_Insert);
    test::settle();
    ASSERT_TRUE(m_dialog->editorOpen());
    EXPECT_EQ(find<QLabel>(QStringLiteral("cenovnikEditorNaslov"))->text(), QStringLiteral("<b>Nova cena</b>"));
    // A new price starts at "0", and its article can be typed, unlike in the editor for an
    // existing price.
    EXPECT_EQ(m_dialog->editorField(QStringLiteral("CENA1"))->text(), QStringLiteral("0"));
    EXPECT_TRUE(m_dialog->editorField(QStringLiteral("SIFRA"))->isEnabled());
    m_dialog->editorField(QStringLiteral("SIFRA"))->setText(article);
    m_dialog->editorField(QStringLiteral("OPIS"))->setText(QStringLiteral("Ugovor 12/2026"));
    m_dialog->editorField(QStringLiteral("CENA1"))->setText(QStringLiteral("99.9"));
    find<QPushButton>(QStringLiteral("cenovnikSacuvaj"))->click();
    idle();
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    EXPECT_FALSE(m_dialog->editorOpen());
    ASSERT_GE(rowOf(article), 0);
    // The price typed as 99.9 comes back with two decimals.
    EXPECT_EQ(field(m_dialog->rows()[rowOf(article)], "CENA1"), QStringLiteral("99.90"));
    EXPECT_EQ(field(m_dialog->rows()[rowOf(article)], "OPIS"), QStringLiteral("Ugovor 12/2026"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("cenovnikPartner"))->text(), QStringLiteral("7")); // the filters stay

    // The same article a second time is the server's to refuse; the editor keeps what was typed.
    test::runTask(m_dialog->editPrice(true));
    m_dialog->editorField(QStringLiteral("SIFRA"))->setText(article);
    test::runTask(m_dialog->save());
    EXPECT_EQ(m_dialog->errorText(), QStringLiteral("Cena artikla %1 već postoji u ovom cenovniku.").arg(article));
    EXPECT_TRUE(m_dialog->editorOpen());

    // The suite's server is shared, so the added list is deleted again; otherwise the tests that
    // expect two definitions would find three. The request carries the definition's current
    // revision.
    const auto gone = test::firmPost(s_server->url(), QStringLiteral("/cenovnik/definition"),
                                     {{"code", "P"}, {"action", "delete"}, {"confirmed", true},
                                      {"revision", field(*m_dialog->selectedDefinition(), "_revision")}},
                                     s_token);
    EXPECT_EQ(gone.status, 200) << gone.detail().toStdString();
}

TEST_F(Cenovnik, PrintShowsTheListInTheViewerBuiltOffTheScreensThread)
{
    open(false, QStringLiteral("M"));
    ASSERT_FALSE(m_dialog->rows().isEmpty());
    // Filled by the archive service with the same PDF that is shown, which gives the test the
    // document's bytes without reading the viewer.
    QByteArray printed;
    (new ZuvServices(m_window.get()))
        ->provide(ZuvPdfServices{.archive = [&printed](const ZuvDesktopSession&, const QByteArray& pdf, const QString&) { printed = pdf; }});
    // The task lasts until the viewer is closed, so it is not awaited yet. That the call comes
    // back while loading() is true shows that making the document does not hold up the screen.
    auto printing = m_dialog->printPrices();
    // While the document is made the screen shows its progress and stays live.
    EXPECT_TRUE(m_dialog->loading());
    // The wait keeps processing events, so the document's completion can reach the screen's thread
    // and call the service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printed.isEmpty(); }, kWait));
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = m_window->findChild<ZuvPdfPage*>()) != nullptr; }, kWait));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("c.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(printed);
    // Closed before pdftotext starts, so that everything is written out when the other process
    // opens the file.
    file.close();
    QProcess text;
    // pdftotext must be on the path; the final "-" sends the text to standard output instead of a
    // file.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(kWait));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Cenovnik (M) - Maloprodajni cenovnik")));
    EXPECT_TRUE(out.contains(field(m_dialog->rows()[0], "NAZIV")));
    EXPECT_TRUE(out.contains(QStringLiteral("Strana 1")));
    // Closing the viewer's surface ends the print task; without it the runTask below would keep
    // waiting.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(page))
        surface->finish();
    test::runTask(std::move(printing));
    EXPECT_FALSE(m_dialog->loading());
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
}

TEST_F(Cenovnik, TheCodeListMenuOpensItAsAPageThatEscapeCloses)
{
    auto* stack = new QStackedWidget(m_window.get());
    stack->setGeometry(m_window->rect());
    // The page that has to be showing again once the price list closes.
    auto* under = new QWidget(stack);
    stack->addWidget(under);
    stack->show();
    QWidget* page = zuvDictionaryPage(QStringLiteral("cenovnik"), demoSession(), QStringLiteral("Cenovnik"), {}, stack);
    // The menu returns a plain widget. The cast shows that it really is this dialog and gives
    // idle() and TearDown their pointer.
    m_dialog = qobject_cast<CenovnikDialog*>(page);
    ASSERT_NE(m_dialog, nullptr);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    idle();
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("cenovnikIzaberi"))->isVisible()); // browsing, not choosing
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("cenovnikIzmeniCenu"))->isEnabled());
    m_dialog->setFocus();
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(stack->currentWidget(), under);
    // Esc takes the page out of the stack altogether instead of leaving it hidden behind the other
    // one.
    EXPECT_EQ(stack->indexOf(page), -1);
}

// A suite of its own, so that the partners' list it adds meets no other test's server.
class CenovnikNarrow : public Cenovnik
{
protected:
    // The browsing controls as shown, each whole inside the dialog and none over another.
    void expectBrowseControlsWhole(const char* where)
    {
        QList<QWidget*> shown;
        // Which of these are shown depends on the kind of list: the partner field belongs to "P",
        // the date field to "D". Every control must exist, but only the visible ones are measured.
        for (const char* name : {"cenovnikIzbor", "cenovnikPodesavanja", "cenovnikPartner", "cenovnikDatum", "cenovnikPretraga", "cenovnikPrikazi"}) {
            QWidget* w = find<QWidget>(QLatin1String(name));
            ASSERT_NE(w, nullptr) << name;
            if (w->isVisible())
                shown << w;
        }
        const QRect inside = m_dialog->rect();
        for (int i = 0; i < shown.size(); ++i) {
            // The controls may have different parents, so all positions are converted to the
            // dialog's coordinates before they are compared.
            const QRect a(shown[i]->mapTo(m_dialog, QPoint()), shown[i]->size());
            EXPECT_TRUE(inside.contains(a)) << where << " " << shown[i]->objectName().toStdString() << " at " << a.x() << "," << a.y() << " "
                                            << a.width() << "x" << a.height() << " in " << inside.width();
            // Starting at i + 1 compares each pair once and no control with itself. Rectangles
            // that merely touch do not intersect: one covering x 0 to 99 and the next starting at
            // 100 pass.
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRect b(shown[j]->mapTo(m_dialog, QPoint()), shown[j]->size());
                EXPECT_FALSE(a.intersects(b)) << where << " " << shown[i]->objectName().toStdString() << " over "
                                              << shown[j]->objectName().toStdString();
            }
        }
    }
    void narrowTo(int width)
    {
        // No layout ties the dialog to the window, so it is resized by hand after it.
        m_window->resize(width, 720);
        m_dialog->setGeometry(m_window->rect());
        // Qt does not make a widget smaller than its minimum size, so this wait also fails when
        // the dialog's contents refuse to shrink to the requested width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->width() == width; }, kWait));
        test::settle();
    }
};

TEST_F(CenovnikNarrow, TheListAndFiltersWrapInANarrowWindowWithNoFieldCut)
{
    ASSERT_NO_FATAL_FAILURE(addPartnersList());
    // The partners' list at 640 px: partner, search and "Prikaži / osveži" no longer fit one line.
    open(false, QStringLiteral("P"));
    ASSERT_NO_FATAL_FAILURE(narrowTo(640));
    ASSERT_NO_FATAL_FAILURE(expectBrowseControlsWhole("P at 640"));
    // At 640 px both controls keep their full widths of 280 and 460; the line is made to fit by
    // wrapping, not by squeezing the fields.
    EXPECT_EQ(find<QWidget>(QStringLiteral("cenovnikPretraga"))->width(), 280);
    EXPECT_EQ(find<QWidget>(QStringLiteral("cenovnikIzbor"))->width(), 460);
    test::saveScreenshot(m_dialog, QStringLiteral("tools_cenovnik_partneri_640"));
    // The picker's smallest frame: one field a line, each as wide as the dialog allows.
    for (const char* code : {"D", "M", "P"}) {
        // The entry is found by its beginning, such as "(D", and its index is sent as a user's
        // pick. All three kinds are tried because each shows a different set of filters.
        find<QComboBox>(QStringLiteral("cenovnikIzbor"))->activated(find<QComboBox>(QStringLiteral("cenovnikIzbor"))->findText(QLatin1String("(") + QLatin1String(code), Qt::MatchStartsWith));
        idle();
        ASSERT_EQ(field(*m_dialog->selectedDefinition(), "SIFRA"), QLatin1String(code));
        ASSERT_NO_FATAL_FAILURE(narrowTo(320));
        ASSERT_NO_FATAL_FAILURE(expectBrowseControlsWhole(code));
        test::saveScreenshot(m_dialog, QStringLiteral("tools_cenovnik_320_") + QLatin1String(code));
        // Widening again must bring back the full 280 px of the search field, so the shrinking at
        // 320 px may not stick.
        ASSERT_NO_FATAL_FAILURE(narrowTo(1200));
        EXPECT_EQ(find<QWidget>(QStringLiteral("cenovnikPretraga"))->width(), 280) << code;
        ASSERT_NO_FATAL_FAILURE(expectBrowseControlsWhole(code));
    }
}

TEST_F(CenovnikNarrow, TheDefinitionsDialogFitsA640PixelWindow)
{
    open(false, QStringLiteral("M"));
    // Narrowed before the view is opened, so the view has to fit this width from the start.
    ASSERT_NO_FATAL_FAILURE(narrowTo(640));
    auto managing = m_dialog->manageDefinitions();
    CenovnikDefinitionsView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (view = find<CenovnikDefinitionsView>(QStringLiteral("cenovnikDefinicije"))) != nullptr; }, kWait));
    test::settle();
    // The whole card and every button of it stand inside the window.
    const auto whole = [&](QWidget* w) {
        // Position and size are taken in window coordinates, so a button cut off by any edge of
        // the window fails.
        const QRect r(w->mapTo(m_window.get(), QPoint()), w->size());
        return m_window->rect().contains(r);
    };
    EXPECT_TRUE(whole(view)) << view->width() << "x" << view->height();
    // Searched inside the view only, so a widget of the same name elsewhere in the window could
    // not be measured by mistake.
    for (const char* name : {"cenovnikDodajNovi", "cenovnikPodesavanjaOdabranog", "cenovnikObrisiDefiniciju", "cenovnikDefinicijeGotovo",
                             "cenovnikDefinicijeZatvori"})
        EXPECT_TRUE(whole(find<QWidget>(QLatin1String(name), view))) << name;
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_cenovnik_podesavanja_640"));
    // The definition editor's fields wrap inside its width; further lines scroll.
    find<QPushButton>(QStringLiteral("cenovnikPodesavanjaOdabranog"))->click();
    test::settle();
    ASSERT_TRUE(m_dialog->editorOpen());
    const auto across = [&](QWidget* w) {
        // Only left and right are checked, since lines further down are reached by scrolling.
        // QRect::right() is the last pixel inside, so a field ending flush with the view has a
        // right edge of width - 1 and passes.
        const QRect r(w->mapTo(view, QPoint()), w->size());
        return r.left() >= 0 && r.right() < view->width();
    };
    for (const char* key : {"SIFRA", "NAZIV", "NAZ_CEN1", "NAZ_CEN0", "REL_CEN4"})
        EXPECT_TRUE(across(m_dialog->editorField(QLatin1String(key)))) << key;
    EXPECT_TRUE(across(find<QWidget>(QStringLiteral("cenovnikPolje_VRSTA"))));
    // Unlike the fields, the save button must be wholly visible in the window without any
    // scrolling.
    EXPECT_TRUE(whole(find<QWidget>(QStringLiteral("cenovnikSacuvaj"))));
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_cenovnik_definicija_640"));
    find<QPushButton>(QStringLiteral("cenovnikOdustani"))->click();
    // The question comes even though nothing was changed in this editor, so it has to be answered
    // before the view can be closed.
    ASSERT_NO_FATAL_FAILURE(answer(true));
    find<QPushButton>(QStringLiteral("cenovnikDefinicijeGotovo"))->click();
    test::runTask(std::move(managing));
}
