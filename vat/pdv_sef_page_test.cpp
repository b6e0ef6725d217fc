// The VAT page's record tabs as the user meets them, by keys against the real zuv_server: a
// quarter downloaded with one kind failing, a summary record opened under its headings, a new
// input-VAT record sent once and found in the local register, a stale correction refused with the
// form locked, a return's tabs and its analytics exported, a return sent to the administration
// once, and the 2027 XML with its errors on the third page, then saved and archived.

#include "vat/pdv_sef_page.h"

#include "app/local_db/local_db.h"
#include "platform/app_error.h"
#include "erac/register/erac_repository.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "vat/pdv_api.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_form_group.h"
#include "vat/pdv_prescribed_view.h"
#include "vat/pdv_sef_pppdv2027.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_sef_saved_form.h"
#include "vat/pdv_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "app/desktop/app_appearance_controller.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "testing/zuv_wait.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QScrollArea>
#include <QSet>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The literals in the tests are UTF-8 and hold letters such as "č" and "Š". Read byte by byte as
// Latin-1, one such letter would become two characters, and the comparisons with labels and
// statuses would fail.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives the tests one place for the default limit of 30 seconds. It returns false when the
// condition does not come true in that time, so a caller has to assert the result. The refreshes
// of several kinds pass 60000 instead.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    return pdv_test::waitUntil(condition, milliseconds);
}

// Gives each test its own server, window, session and home folder, and helpers that work the page
// by focus and keys. Tests here set faults on the server, send records and resize the window, so
// nothing of that may carry over to the next test.
class PdvSefPageTest : public test::DemoServerSuite
{
protected:
    // These empty hooks hide the base class's hooks of the same name, so whatever the base does
    // once per suite does not run for this fixture. The server's life is tied to SetUp and
    // TearDown instead.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        // A fatal failure inside a called function only returns from that function. The macro also
        // ends SetUp here, before a session is made against a server that did not start.
        ASSERT_NO_FATAL_FAILURE(startServer());
        // The environment belongs to the whole process, so TearDown has to unset it again. It is
        // set before the preference below is written and before the window and the page exist.
        qputenv("LOCALAPPDATA", m_home.path().toUtf8());
        qputenv("APPDATA", m_home.path().toUtf8());
        // The key ends in the number of the demo firm, the same one the tests later find in the
        // server's data folder and in the XML path. With the export root inside m_home, exported
        // files land in a folder that goes away with the test.
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), m_home.filePath(s("export"))));
        m_window = zuv::test::shownWindow(QSize(1400, 900));
        m_session = demoSession();
        // The lambda keeps its own copy of the session and builds the scope when it is called. A
        // later change to m_session would therefore not reach this api.
        m_api = std::make_shared<PdvApi>([session = m_session] { return PdvApi::Scope::of(session); });
    }
    // Takes things down in the reverse of their use: pages, window, process-wide hooks and
    // environment, then the server. The pages hold the api that talks to the server, so they have
    // to be gone before it stops.
    void TearDown() override
    {
        // A page has two owners, its parent window and its unique_ptr. Deleted first, it takes
        // itself out of the window's children. If the window went first, it would delete the pages
        // and the unique_ptrs would then delete them a second time.
        m_pages.clear();
        m_window.reset();
        // The hooks that stand in for the file choosers are global and may hold lambdas capturing
        // a finished test's variables. Emptied here, they cannot be called by the next test.
        pdvSetAnalyticsSaveTarget({});
        pdvSetPppdvChoosers({}, {});
        qunsetenv("LOCALAPPDATA");
        qunsetenv("APPDATA");
        stopServer();
    }
    // The default period is the first quarter of 2026, which holds the saved records the reading
    // tests expect. The tests that enter a new record ask for the second quarter, so they count
    // rows before and after instead of relying on fixed numbers.
    PdvSefOptions options(const char* from = "2026-01-01", const char* to = "2026-03-31")
    {
        PdvSefOptions o;
        o.api = m_api;
        o.session = m_session;
        o.from = QDate::fromString(s(from), Qt::ISODate);
        o.to = QDate::fromString(s(to), Qt::ISODate);
        // Only record 3001 is given a book. That is why the first test finds "IR" in the book
        // column, and other ids get an empty text.
        o.booksOf = [](const QString& id) { return id == u"3001" ? s("IR") : QString(); };
        return o;
    }
    // Returns the page with its own type, so the caller can go on using the methods of that page.
    // The size is taken from the window once, at this moment; a test that resizes the window later
    // has to resize the page too.
    template <typename Page>
    Page* show(Page* page)
    {
        page->resize(m_window->size());
        page->show();
        // From here on m_pages owns the page, even when an assertion ends the test early.
        m_pages.emplace_back(page);
        return page;
    }
    // Asks for both signs, the flag being down and the status having left its loading text,
    // because tests read the status straight afterwards. It says nothing about success: a panel
    // whose load failed counts as loaded too, so tests check the row count or the status as well.
    static bool loaded(PdvEvidencePanel* p) { return !p->loading() && !p->status().startsWith(s("Učitavanje")); }
    // The returns' page and its submitter data opened by their button.
    void openSubmitter(QWidget*& editor)
    {
        // The editor goes out through the reference because the ASSERT macros need a function that
        // returns void. A failure in here ends only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        auto* page = show(new PdvPreliminaryPage(options(), m_window.get()));
        PdvEvidencePanel* ppp = page->panel();
        ASSERT_TRUE(waitUntil([&] { return loaded(ppp); }));
        press(button(ppp, "Podaci podnosioca …"));
        editor = shown("pdv-submitter");
        ASSERT_NE(editor, nullptr);
    }
    // The shown widget of that name inside the window.
    QWidget* shown(const char* name, int ms = 30000)
    {
        // Looks at all widgets with the name and not just the first, since a closed one may still
        // exist, hidden. When several are visible the last one found wins. After the time limit
        // the result is null, which the caller has to assert.
        QWidget* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : m_window->findChildren<QWidget*>(s(name)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, ms);
        return found;
    }
    // Works a button as the keyboard does, focus first and then Return. The null check turns a
    // button that was not found into a failure instead of a crash, and the enabled check keeps a
    // key press without effect from passing unnoticed. A failure returns from here only; the
    // calling test goes on.
    static void press(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    // The text must match exactly and the button must be visible. Null means that there is no such
    // button to press, and some tests use this to prove an absence, such as "Sačuvaj izvorni fajl"
    // in the analytics of a single position.
    static QPushButton* button(QWidget* in, const char* text)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == s(text) && b->isVisible())
                return b;
        return nullptr;
    }
    // Waits for a confirmation to appear, then chooses the action with this exact text by Return.
    // If the dialog has no such action the test is marked as failed and the dialog stays open.
    void answer(const char* text)
    {
        ZuvConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (ZuvConfirmDialog* d : m_window->findChildren<ZuvConfirmDialog*>())
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        for (QAbstractButton* action : dialog->actions())
            if (action->text() == s(text)) {
                action->setFocus();
                QTest::keyClick(action, Qt::Key_Return);
                return;
            }
        ADD_FAILURE() << "no action " << text;
    }
    // Closes the shown view of that name by its "Zatvori" and waits until it is gone.
    void close(const char* name)
    {
        QWidget* view = shown(name);
        ASSERT_NE(view, nullptr) << name;
        // Closing may delete the view as well as hide it. The QPointer then turns null, where a
        // raw pointer would be read after its object is gone, so either outcome counts as closed.
        QPointer<QWidget> held(view);
        press(button(view, "Zatvori"));
        ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); })) << name;
    }
    // Finds the first shown row whose cell contains the text, so "ID 501" finds the cell "ZE-1/26
    // / ID 501". Only rows left by the list's filter are searched. The result is -1 when none
    // matches, which is no valid row to read from.
    static int row(ZuvTable* grid, int column, const QString& text)
    {
        for (int r = 0; r < grid->displayedCount(); ++r)
            if (grid->cellText(r, column).contains(text))
                return r;
        return -1;
    }
    // Opens a record as the keyboard does: the row is selected first and Return then acts on the
    // selection.
    static void activate(ZuvTable* grid, int r)
    {
        grid->setFocus();
        grid->selectShownRow(r);
        QTest::keyClick(grid, Qt::Key_Return);
    }

    // Members are destroyed in the reverse of this order. The folder therefore outlives everything
    // that may still hold a file in it, and the pages go before their window.
    QTemporaryDir m_home;
    std::unique_ptr<QWidget> m_window;
    AppSession m_session;
    std::shared_ptr<PdvApi> m_api;
    std::vector<std::unique_ptr<QWidget>> m_pages;
};

TEST_F(PdvSefPageTest, AQuarterDownloadedWithOneKindFailingKeepsTheSavedLists)
{
    // The part after "#" names the kind, so only the download of the ZE list gets this 502 and the
    // other kinds are answered as usual. The detail in the body is the sentence the page has to
    // repeat to the user further down.
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/sef-list#ZE"}, {"status", 502}, {"body", R"({"ok": false, "detail": "SEF trenutno ne odgovara."})"}})
                  .status,
              200);
    auto* page = show(new PdvSefPage(options(), m_window.get()));
    PdvEvidencePanel* pe = page->panel(s("PE"));
    // The fault is already set, and still the ZE panel fills: the saved list comes by another
    // request than the download from SEF. That lets the test tell a list kept after a failed
    // download from a list that was never there.
    ASSERT_TRUE(waitUntil([&] { return loaded(pe) && loaded(page->panel(s("ZE"))) && loaded(page->panel(s("EPP"))); }));
    EXPECT_EQ(pe->status(), s("Lista još nije preuzeta sa SEF-a."));
    EXPECT_EQ(pe->grid()->displayedCount(), 5);
    // Highest id first; the date, status, type, book and amount as the list shows them.
    EXPECT_EQ(pe->grid()->cellText(0, 0), s("25.03.2026 - Zamenjen"));
    EXPECT_EQ(pe->grid()->cellText(0, 2), s("400 - Interni obr. za promet stranog lica"));
    // The row is found by its invoice number because its place depends on the sorting. The
    // assertion after it stops the test before -1 could be used as a row.
    const int first = row(pe->grid(), 1, s("13-2026"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(pe->grid()->cellText(first, 3), s("IR"));
    EXPECT_EQ(pe->grid()->cellText(first, 4), s("4 000.00"));
    EXPECT_EQ(page->panel(s("EPP"))->grid()->cellText(0, 0), s("1. kvartal ( Važeća )"));
    EXPECT_EQ(page->panel(s("ZE"))->grid()->cellText(0, 1), s("ZE-1/26 / ID 501"));

    // Only the recorded ones.
    auto* recorded = pe->findChild<QCheckBox*>(s("pdv-evidence-recorded"));
    // Space on the focused box switches the filter on, and the five saved records shrink to the
    // two recorded ones. The filter is left on for the rest of the test.
    recorded->setFocus();
    QTest::keyClick(recorded, Qt::Key_Space);
    EXPECT_EQ(pe->grid()->displayedCount(), 2);

    press(page->findChild<QPushButton*>(s("pdv-sef-refresh")));
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 60000));
    // One general sentence comes first, then one line for the failed kind: its name, a colon and
    // the detail the server sent. The two kinds that succeeded are not mentioned.
    EXPECT_EQ(page->status(), s("Preuzimanje nije potpuno. Sačuvani podaci ostaju dostupni.\nzbirne evidencije: SEF trenutno ne odgovara."));
    EXPECT_EQ(page->panel(s("ZE"))->grid()->displayedCount(), 2) << "the saved list stays";
    // The filter was last left with 2 rows shown, and the status still names 5 records.
    EXPECT_TRUE(pe->status().startsWith(s("Sačuvano u ERAC-u · 5 evidencija")));
    EXPECT_TRUE(page->panel(s("ZE"))->status().startsWith(s("Lista još nije preuzeta"))) << "its download failed";
    zuv::test::saveScreenshot(page, s("vat_sef_tab"));

    // The input-invoice list.
    press(page->findChild<QPushButton*>(s("pdv-sef-input_get")));
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->status(), s("Lista ulaznih računa je preuzeta."));

    // An approved period downloads nothing.
    PdvSefOptions approved = options();
    approved.approved = true;
    auto* sealed = show(new PdvSefPage(approved, m_window.get()));
    EXPECT_FALSE(sealed->findChild<QPushButton*>(s("pdv-sef-refresh"))->isEnabled());
    EXPECT_FALSE(sealed->findChild<QPushButton*>(s("pdv-sef-input_get"))->isEnabled());
    EXPECT_TRUE(sealed->findChild<QPushButton*>(s("pdv-sef-link_compare"))->isEnabled());
}

// A refresh where every kind fails leaves a four-line message: the status shows three lines, the
// last cut with an ellipsis, the whole text in its tooltip; the buttons stand 48 px short of their
// block and the saved time beside the print button keeps its one line inside the block.
TEST_F(PdvSefPageTest, ALongMessageIsCutToThreeLinesAndTheButtonsLeaveTheirMargin)
{
    // With all three kinds failing the message has the general sentence and three lines below it,
    // four in all. That is one line more than the status shows, which is what makes it cut.
    for (const char* kind : {"PE", "ZE", "EPP"})
        ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                             {{"method", "POST"},
                              {"path", s("/fin/pdv/sef-list#") + s(kind)},
                              {"status", 502},
                              {"body", R"({"ok": false, "detail": "SEF trenutno ne odgovara."})"}})
                      .status,
                  200);
    // The show() helper is not used because it would give the page the window's 1400 by 900. At
    // 900 pixels the tab is under its limit of 950, so its columns stand one under the other.
    auto* page = new PdvSefPage(options(), m_window.get());
    page->resize(900, 700);
    page->show();
    m_pages.emplace_back(page);
    ASSERT_TRUE(waitUntil([&] { return loaded(page->panel(s("PE"))) && loaded(page->panel(s("ZE"))) && loaded(page->panel(s("EPP"))); }));
    auto* scroll = page->findChild<QScrollArea*>(s("pdv-sef-actions-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The expected button width is worked out from the room there is: a viewport of 600 gives 600
    // - 48 = 552, and from 748 on the cap of 700 holds.
    const int block = scroll->viewport()->width();
    for (const char* name : {"pdv-sef-refresh", "pdv-sef-link_compare", "pdv-sef-input_compare"}) {
        auto* b = page->findChild<QPushButton*>(s(name));
        EXPECT_EQ(b->width(), std::min(block - 48, 700)) << name;
        // The button starts at the left margin of its layout, so what is left of the 48 pixels
        // falls on its right side.
        EXPECT_EQ(b->mapTo(scroll->viewport(), QPoint(0, 0)).x(), b->parentWidget()->layout()->contentsMargins().left()) << name;
    }
    auto* print = page->findChild<QPushButton*>(s("pdv-sef-input_list"));
    EXPECT_TRUE(print->text().isEmpty());
    EXPECT_FALSE(print->icon().isNull());
    EXPECT_LE(print->mapTo(scroll->viewport(), QPoint(print->width(), 0)).x(), block) << "the print button stays in the block";

    auto* busy = page->findChild<ZuvBusyIndicator*>(s("pdv-sef-busy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible()) << "the bar shows only while the tab works";
    press(page->findChild<QPushButton*>(s("pdv-sef-refresh")));
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 60000));
    EXPECT_FALSE(busy->isRunning());
    EXPECT_FALSE(busy->isVisible());
    // Four lines are joined by three line breaks. The page's status keeps the whole message; only
    // the label below shortens what it draws.
    EXPECT_EQ(page->status().count(QLatin1Char('\n')), 3) << page->status().toStdString();
    auto* status = page->findChild<ZuvElidedLabel*>(s("pdv-sef-status"));
    ASSERT_NE(status, nullptr);
    // The cut depends on the width the label gets when it is laid out, which may come after its
    // text is set. The shown lines are read only once the label says that it is cut.
    ASSERT_TRUE(waitUntil([&] { return status->isCut(); }));
    const QStringList lines = status->shownText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.first(), s("Preuzimanje nije potpuno. Sačuvani podaci ostaju dostupni."));
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(status->toolTip(), page->status());
    // Bounds the height by three line spacings and the label's own margins. With a spacing of 16
    // and no margins that is 48 pixels, so a fourth line would exceed it.
    EXPECT_LE(status->height(), 3 * status->fontMetrics().lineSpacing() + status->contentsMargins().top() + status->contentsMargins().bottom());

    press(page->findChild<QPushButton*>(s("pdv-sef-input_get")));
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    auto* saved = page->findChild<ZuvElidedLabel*>(s("pdv-sef-input-saved"));
    ASSERT_NE(saved, nullptr);
    // The stand-in server names no save time, so the label stays empty; it is one line that cuts.
    EXPECT_EQ(saved->text(), page->inputSavedAt());
    EXPECT_EQ(saved->maximumLines(), 1);
    EXPECT_LE(saved->mapTo(scroll->viewport(), QPoint(saved->width(), 0)).x(), block) << "the saved time stays in the block";
    // Delivers the layout requests still waiting in the event queue at once. Without this the
    // picture could show widgets at the places they had before the last change of text or size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(page, s("vat_sef_tab_cut_status"));

    // A wide tab holds the buttons at 700.
    page->resize(1900, 900);
    ASSERT_TRUE(waitUntil([&] { return !page->narrow() && scroll->viewport()->width() - 48 > 700; }));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QPushButton*>(s("pdv-sef-refresh"))->width() == 700; }));
    EXPECT_EQ(page->findChild<QPushButton*>(s("pdv-sef-input_get"))->width(), 700);
}

// A refresh left behind when the operator turns to another tab: the rest of the kinds are not
// asked for and no final message comes, but back on the tab its buttons work again, the busy bar
// is gone and no stale progress text stays under them.
TEST_F(PdvSefPageTest, ARefreshLeftForAnotherTabFreesTheTabForItsReturn)
{
    // The refresh goes through its kinds one after another, and hiding the page breaks off that
    // chain. The test checks that the busy state still ends and that its traces are gone when the
    // page is shown again.
    auto* page = show(new PdvSefPage(options(), m_window.get()));
    ASSERT_TRUE(waitUntil([&] { return loaded(page->panel(s("PE"))) && loaded(page->panel(s("ZE"))) && loaded(page->panel(s("EPP"))); }));
    auto* refresh = page->findChild<QPushButton*>(s("pdv-sef-refresh"));
    press(refresh);
    // Read right after the key press with no wait in between. A wait would run the event loop and
    // let the first answer arrive, and the status would then name another kind or the end of the
    // work.
    ASSERT_TRUE(page->busy());
    EXPECT_EQ(page->status(), s("Preuzimanje pojedinačne evidencije sa SEF-a…"));
    page->hide();
    // The page stays hidden while this waits, so the busy state has to end without the page being
    // shown again.
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 60000)) << "the tab stays busy for good";
    page->show();
    auto* busy = page->findChild<ZuvBusyIndicator*>(s("pdv-sef-busy"));
    auto* status = page->findChild<ZuvElidedLabel*>(s("pdv-sef-status"));
    ASSERT_TRUE(waitUntil([&] { return refresh->isVisible() && refresh->isEnabled(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(status->text(), QString());
    EXPECT_TRUE(page->findChild<QPushButton*>(s("pdv-sef-input_get"))->isEnabled());
    zuv::test::saveScreenshot(page, s("vat_sef_tab_after_left_refresh"));
}

// The records list by keys on the program's grid: the arrows, End and Home choose the record
// under the selection, keys that change a list elsewhere change nothing here.
TEST_F(PdvSefPageTest, TheRecordsListChoosesByKeysAndChangesNothing)
{
    auto* page = show(new PdvSefPage(options(), m_window.get()));
    PdvEvidencePanel* pe = page->panel(s("PE"));
    ASSERT_TRUE(waitUntil([&] { return loaded(pe) && pe->grid()->displayedCount() == 5; }));
    ZuvTable* grid = pe->grid();
    // Takes the expected id from the panel's own rows, at the same index as the grid row. The
    // record is held in a local variable because find() returns a pointer into it.
    const auto idAt = [&](int r) {
        const ZuvJsonMap record = pe->listRows().value(r);
        return pdvValueText(record.find(s("ID")));
    };
    grid->setFocus();
    // Keyboard focus may arrive only when the platform activates the window, so it is waited for
    // before the first arrow key.
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
    // Each step starts where the one before ended, beginning at row 0: 1, 2, 1, then 4 as the last
    // of five rows, 0 again, and 4 once more, because five rows do not fill a page and PageDown
    // stops at the end.
    const struct
    {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_End, 4}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 4}};
    for (const auto& step : steps) {
        QTest::keyClick(grid, step.key);
        // The grid's selection and the panel's id are compared together. The panel follows the
        // grid, so a match of only one of them would mean that the buttons act on another record
        // than the one marked.
        ASSERT_TRUE(waitUntil([&] { return grid->selectedIndex() == step.row && pe->selectedId() == idAt(step.row); }))
            << int(step.key) << " at " << grid->selectedIndex() << " id " << pe->selectedId().toStdString();
    }
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2}) {
        QTest::keyClick(grid, key);
        // There is no condition to wait for when nothing should happen. The pending events are
        // worked off first, so that a row added or an edit begun with a delay would still be seen
        // by the checks.
        test::settle();
        EXPECT_FALSE(grid->isRowEditing()) << int(key);
        EXPECT_FALSE(grid->hasNewRow()) << int(key);
        EXPECT_EQ(grid->displayedCount(), 5) << int(key);
    }
    // The chosen row is painted apart from the others.
    EXPECT_NE(grid->rowLookAt(4).background, grid->rowLookAt(3).background);
}

TEST_F(PdvSefPageTest, ASummaryRecordOpensUnderItsHeadings)
{
    auto* page = show(new PdvSefPage(options(), m_window.get()));
    PdvEvidencePanel* ze = page->panel(s("ZE"));
    ASSERT_TRUE(waitUntil([&] { return loaded(ze) && ze->grid()->displayedCount() == 2; }));
    // Return on the list row opens the saved form. The id is searched together with its "ID"
    // prefix because the cell also holds the record's number.
    activate(ze->grid(), row(ze->grid(), 1, s("ID 501")));
    QWidget* form = shown("pdv-saved-form");
    ASSERT_NE(form, nullptr) << ze->status().toStdString();
    const QLabel* title = form->findChild<QLabel*>(s("pdv-saved-title"));
    EXPECT_EQ(title->text(), s("Zbirna evidencija · ID 501"));
    QStringList groups;
    for (const PdvFormGroup* group : form->findChildren<PdvFormGroup*>())
        groups.append(group->caption()->text());
    // Captions are compared whole. The two spaces after "b)" and the spelling without accents are
    // part of the heading's text.
    EXPECT_TRUE(groups.contains(s("b)  Promet uz naknadu")));
    EXPECT_TRUE(groups.contains(s("a) Poreski duznik - isporucilac (Povecanje osnovice odnosno PDV)")));
    auto* base = form->findChild<QLineEdit*>(s("pdv-field-baseAmount20"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->text(), s("3932126.05"));
    EXPECT_TRUE(base->isReadOnly());
    EXPECT_TRUE(base->alignment() & Qt::AlignRight) << "an amount stands at the right";
    EXPECT_EQ(base->inputMethodHints(), Qt::ImhFormattedNumbersOnly) << "the keyboard of signed decimal numbers";
    // The picture once the groups have laid their fields out.
    ASSERT_TRUE(waitUntil([&] { return base->isVisible() && base->height() >= base->minimumSizeHint().height(); }));
    // The fields of one row stand on one line, also beside a date with its hint under the box.
    auto* date = form->findChild<QLineEdit*>(s("pdv-field-recordingDate"));
    auto* beside = form->findChild<QLineEdit*>(s("pdv-field-vatPeriod"));
    ASSERT_TRUE(date && beside);
    // Maps both fields into the form's coordinates. Their own positions are relative to their
    // parents and could not be compared if the parents differ.
    const auto top = [form](QWidget* w) { return w->mapTo(form, QPoint(0, 0)); };
    // Tested before the heights: only for two fields that stand side by side does an equal top
    // edge say anything about the row.
    ASSERT_LT(top(date).x(), top(beside).x()) << "side by side";
    EXPECT_EQ(top(date).y(), top(beside).y());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(form->window(), s("vat_sef_ze_record"));
    close("pdv-saved-form");
}

// Under 950 pixels the tab stands its columns one under the other in boxes of 560 and 600 pixels
// and scrolls; widened again, the columns stand side by side; the panels work in both.
TEST_F(PdvSefPageTest, ANarrowTabScrollsItsColumnsOneUnderTheOther)
{
    // At 900 pixels the tab starts below its limit of 950, so the stacked layout is tested first
    // and the change to columns afterwards, on the same page.
    auto* page = new PdvSefPage(options(), m_window.get());
    page->resize(900, 700);
    page->show();
    m_pages.emplace_back(page);
    PdvEvidencePanel* pe = page->panel(s("PE"));
    PdvEvidencePanel* ze = page->panel(s("ZE"));
    PdvEvidencePanel* epp = page->panel(s("EPP"));
    ASSERT_TRUE(waitUntil([&] { return loaded(pe) && loaded(ze) && loaded(epp) && pe->grid()->displayedCount() == 5; }));
    const auto* narrow = page->findChild<QScrollArea*>(s("pdv-sef-narrow"));
    const auto* left = page->findChild<QWidget*>(s("pdv-sef-left"));
    const auto* right = page->findChild<QWidget*>(s("pdv-sef-right"));
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(page->narrow());
    EXPECT_TRUE(narrow->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(s("pdv-sef-wide"))->isVisible());
    EXPECT_EQ(left->height(), 560);
    EXPECT_EQ(right->height(), 600);
    EXPECT_TRUE(left->isAncestorOf(pe));
    EXPECT_TRUE(right->isAncestorOf(ze) && right->isAncestorOf(epp));
    // Gives positions relative to the page, so a column inside the scroll area can be compared
    // with one outside it. With the left box at 0 and 560 high, the right one has to start at 560
    // or lower.
    const auto top = [page](const QWidget* w) { return w->mapTo(page, QPoint(0, 0)); };
    EXPECT_GE(top(right).y(), top(left).y() + 560) << "the right column under the left one";
    EXPECT_GT(narrow->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pe->grid()->displayedCount(), 5);
    // The last panel reached by scrolling still opens its records.
    const_cast<QScrollArea*>(narrow)->ensureWidgetVisible(epp);
    EXPECT_TRUE(epp->grid()->isVisible());
    zuv::test::saveScreenshot(page, s("vat_sef_tab_narrow"));

    page->resize(1200, 700);
    // The same left and right widgets are read again after the widening: the columns move from the
    // scroll area to the wide layout with their panels in them and are not built anew. The wait
    // ends only when the widths have been shared out too.
    ASSERT_TRUE(waitUntil([&] { return !page->narrow() && left->width() > right->width(); }));
    EXPECT_FALSE(narrow->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(s("pdv-sef-wide"))->isVisible());
    EXPECT_TRUE(left->isAncestorOf(pe));
    EXPECT_EQ(top(left).y(), top(right).y()) << "side by side";
    EXPECT_LT(top(left).x(), top(right).x());
    EXPECT_GT(left->width(), right->width());
    EXPECT_LE(left->height(), 700);
    EXPECT_TRUE(pe->grid()->isVisible());

    // 949 is the last width below the limit of 950, so one pixel decides here. The fixed height of
    // 560 has to come back as well, which shows that the box is set again on the way back to the
    // stacked layout.
    page->resize(949, 700);
    ASSERT_TRUE(waitUntil([&] { return page->narrow() && left->height() == 560; }));
    EXPECT_TRUE(narrow->isVisible());

    // At 640 the actions and the print button beside "Preuzmi listu…" stand whole in the tab.
    page->resize(640, 700);
    auto* print = page->findChild<QPushButton*>(s("pdv-sef-input_list"));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->narrow() && print->mapTo(page, QPoint(print->width(), 0)).x() <= page->width(); }))
        << print->mapTo(page, QPoint(print->width(), 0)).x();
    // The right edge of a button, seen from the page, may not pass the page's width of 640. A
    // button that is only partly visible would fail here although isVisible() is true.
    for (const char* name : {"pdv-sef-refresh", "pdv-sef-link_compare", "pdv-sef-input_get", "pdv-sef-input_compare"}) {
        auto* b = page->findChild<QPushButton*>(s(name));
        EXPECT_LE(b->mapTo(page, QPoint(b->width(), 0)).x(), page->width()) << name;
    }
    for (PdvEvidencePanel* panel : {pe, ze, epp}) {
        auto* add = panel->findChild<QPushButton*>(s("pdv-evidence-new"));
        EXPECT_LE(add->mapTo(page, QPoint(add->width(), 0)).x(), page->width()) << panel->objectName().toStdString();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(page, s("vat_sef_tab_640"));
}

TEST_F(PdvSefPageTest, ANewInputVatRecordIsSentOnceAndReachesTheLocalRegister)
{
    // The firm's local lists have to be open before the record is sent, because the test later
    // looks for the row in the local register.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {}));
    // Closes the lists on every way out, also when an assertion returns from the middle of the
    // test. Left open, they would remain in the process for the tests after it.
    auto closeLists = qScopeGuard([] { test::closeFirmLocalLists(); });
    auto* page = show(new PdvSefPage(options("2026-04-01", "2026-06-30"), m_window.get()));
    PdvEvidencePanel* epp = page->panel(s("EPP"));
    ASSERT_TRUE(waitUntil([&] { return loaded(epp); }));
    // Only the difference of one matters below, so the test does not depend on how many records
    // the quarter already has.
    const int before = epp->grid()->displayedCount();
    press(button(epp, "+ Nova"));
    QWidget* form = shown("pdv-new-record");
    ASSERT_NE(form, nullptr) << epp->status().toStdString();
    zuv::test::saveScreenshot(form->window(), s("vat_sef_new_record"));
    auto* number = form->findChild<QLineEdit*>(s("pdv-field-VatDeductionRecordNumber"));
    // The name after "pdv-field-" is the path of the value in the document, its levels parted by
    // dots. Its twin ending in "_Vat" is filled in further down.
    auto* amount = form->findChild<QLineEdit*>(s("pdv-field-TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Base"));
    ASSERT_TRUE(number && amount);
    number->setFocus();
    QTest::keyClicks(number, "EPP-9/26");
    amount->setFocus();
    QTest::keyClicks(amount, "1.234,56");
    auto* send = form->findChild<QPushButton*>(s("pdv-new-send"));
    // The amount "1.234,56" is refused because of its thousands dot, and the message names the
    // field by its label. Nothing is sent, so the form stays open to be corrected; "1234,56" with
    // the decimal comma alone is accepted afterwards.
    press(send);
    EXPECT_TRUE(waitUntil([&] { return form->findChild<QLabel*>(s("pdv-new-status"))->text() == s("Neispravan iznos: Osnovica po računima"); }));
    amount->selectAll();
    QTest::keyClicks(amount, "1234,56");
    // The base alone leaves its VAT at nothing: the form adds the figures up before it sends.
    press(send);
    // The check is 1234.56 × 0.20 = 246.912, rounded to 246.91. The VAT field was left empty and
    // counts as 0.00, so the difference stops the sending and the status gives both figures.
    EXPECT_TRUE(waitUntil([&] {
        return form->findChild<QLabel*>(s("pdv-new-status"))->text() == s("PDV po računima iznosi 0.00, a Osnovica po računima 1234.56 × 20 % daje 246.91.");
    })) << form->findChild<QLabel*>(s("pdv-new-status"))->text().toStdString();
    auto* vat = form->findChild<QLineEdit*>(s("pdv-field-TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Vat"));
    ASSERT_NE(vat, nullptr);
    vat->setFocus();
    QTest::keyClicks(vat, "246,91");
    // The third press gets through the checks and starts a chain: the preview opens, closing it
    // leads on to the question, "Da" sends, and the server's answer opens as a record. Closing the
    // preview does not call the sending off.
    press(send);
    close("pdv-saved-form"); // the preview
    answer("Da");
    ASSERT_NE(shown("pdv-sef-record"), nullptr) << form->findChild<QLabel*>(s("pdv-new-status"))->text().toStdString();
    EXPECT_FALSE(send->isEnabled()) << "one send a form";
    close("pdv-sef-record");
    // The list reloads after the answer is closed, so both the end of loading and the new count
    // are waited for. The new record is then expected in row 0, as the highest id stands first.
    ASSERT_TRUE(waitUntil([&] { return loaded(epp) && epp->grid()->displayedCount() == before + 1; }));
    EXPECT_EQ(row(epp->grid(), 1, s("EPP-9/26")), 0);

    // The register's row (box T) in the local register, not among the sent invoices.
    QString stored;
    // The row reaches the local register some time after the server has answered, so the query is
    // repeated until it finds one. result() blocks until the database has run the query.
    ASSERT_TRUE(waitUntil([&] {
        stored = LocalDb::instance().run([](sql::Database& db) { return db.scalar(s("SELECT brdok FROM erac WHERE box = 'T'")); }).result();
        return !stored.isEmpty();
    }));
    EXPECT_EQ(stored, s("EPP-9/26"));
    // Input VAT records sit in the same table as invoices and differ by their box. Listing the box
    // "OUT" shows that the new row does not slip in among the invoices sent.
    const QList<EracRow> sent = ZUV_WAIT(EracRepository(m_session).list(s("OUT"), true));
    for (const EracRow& r : sent)
        EXPECT_NE(r.invoiceNo, s("EPP-9/26"));
    // Counts in the server's own database file, because the query above returns a single value and
    // would look the same if the record had been written twice.
    sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
    EXPECT_EQ(db.scalar(s("SELECT count(*) FROM erac WHERE box = 'T'")), s("1")) << "sent once";
}

TEST_F(PdvSefPageTest, EscClosesTheNewRecordFormFromAFieldAndFromAGroupsCaption)
{
    auto* page = show(new PdvSefPage(options("2026-04-01", "2026-06-30"), m_window.get()));
    PdvEvidencePanel* epp = page->panel(s("EPP"));
    ASSERT_TRUE(waitUntil([&] { return loaded(epp); }));
    // Where the focus stands when Esc is pressed: a field, then a group's caption box.
    for (const bool onCaption : {false, true}) {
        press(button(epp, "+ Nova"));
        QWidget* form = shown("pdv-new-record");
        ASSERT_NE(form, nullptr) << epp->status().toStdString();
        QPointer<QWidget> held(form);
        // The two branches find different widget types, and the cast gives the conditional one
        // common type. Esc is pressed on the child widget and has to reach the form from there.
        QWidget* target = onCaption ? static_cast<QWidget*>(form->findChild<QCheckBox*>(s("pdv-group-fold")))
                                    : form->findChild<QLineEdit*>(s("pdv-field-VatDeductionRecordNumber"));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        ASSERT_TRUE(waitUntil([&] { return target->hasFocus(); })) << onCaption;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); })) << (onCaption ? "caption" : "field");
        // If Esc failed, the failure is already noted. The form is closed by its button all the
        // same, so the second round does not take the old form for its new one.
        if (held && held->isVisible())
            close("pdv-new-record");
    }
}

// A group folded by its caption (Space) stays folded in the next record of its kind the panel
// opens, its fields hidden; the other groups open as at first.
TEST_F(PdvSefPageTest, AFoldedGroupStaysFoldedInTheNextRecordOfItsKind)
{
    auto* page = show(new PdvSefPage(options("2026-04-01", "2026-06-30"), m_window.get()));
    PdvEvidencePanel* epp = page->panel(s("EPP"));
    ASSERT_TRUE(waitUntil([&] { return loaded(epp); }));
    const QString folded = s("Deo 5)  Ispravke odbitka prethodnog poreza");
    // Finds a group by its full heading and returns the box that folds it. The fold boxes share
    // one object name, so a search by name could not tell them apart.
    auto caption = [&](QWidget* form, const QString& heading) -> QCheckBox* {
        for (PdvFormGroup* group : form->findChildren<PdvFormGroup*>())
            if (group->caption()->text() == heading)
                return group->foldBox();
        return nullptr;
    };
    // The first round folds the group and closes the form. The second opens a new form from the
    // same panel, so whatever it still knows about the fold was kept outside the closed form.
    for (const bool again : {false, true}) {
        press(button(epp, "+ Nova"));
        QWidget* form = shown("pdv-new-record");
        ASSERT_NE(form, nullptr) << epp->status().toStdString();
        QCheckBox* box = caption(form, folded);
        ASSERT_NE(box, nullptr);
        auto* number = form->findChild<QLineEdit*>(s("pdv-field-VatDeductionRecordNumber"));
        ASSERT_NE(number, nullptr);
        // At least two fold boxes are required, since otherwise the loop below would have no other
        // group to check and would pass without testing anything.
        const QList<QCheckBox*> boxes = form->findChildren<QCheckBox*>(s("pdv-group-fold"));
        ASSERT_GT(boxes.size(), 1);
        for (QCheckBox* other : boxes)
            if (other != box)
                EXPECT_TRUE(other->isChecked()) << other->accessibleName().toStdString();
        if (!again) {
            EXPECT_TRUE(box->isChecked());
            ASSERT_TRUE(waitUntil([&] { return number->isVisible(); }));
            box->setFocus();
            ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
            QTest::keyClick(box, Qt::Key_Space);
            // The record number field belongs to the folded group, so its visibility shows that
            // the fold hides the fields and does not merely change the box.
            EXPECT_FALSE(box->isChecked());
            EXPECT_TRUE(waitUntil([&] { return !number->isVisible(); }));
        } else {
            EXPECT_FALSE(box->isChecked()) << "remembered";
            EXPECT_FALSE(number->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the picture after the layout
            zuv::test::saveScreenshot(form->window(), s("vat_sef_new_record_folded"));
        }
        close("pdv-new-record");
    }
}

// The new record's fields stand whole inside their groups, each label above its box: two a row
// from 750 pixels of room in a group on, each (room - 16) / 2 wide, one under another below that;
// a long heading stands whole over more lines; the form never scrolls sideways.
TEST_F(PdvSefPageTest, TheNewRecordsFieldsStandWholeInTheirGroupsTwoARowWhereThereIsRoom)
{
    auto* page = show(new PdvSefPage(options("2026-04-01", "2026-06-30"), m_window.get()));
    PdvEvidencePanel* epp = page->panel(s("EPP"));
    ASSERT_TRUE(waitUntil([&] { return loaded(epp); }));
    press(button(epp, "+ Nova"));
    QWidget* form = shown("pdv-new-record");
    ASSERT_NE(form, nullptr) << epp->status().toStdString();
    auto* fields = form->findChild<PdvFormFields*>(s("pdv-form-fields"));
    ASSERT_NE(fields, nullptr);
    const QString longHeading = s("1.2)  Promet dobara i usluga, osim prvog prenosa prava raspolaganja na novoizgradjenim gradjevinskim objektima");
    PdvFormGroup* group = nullptr;
    PdvFormGroup* longGroup = nullptr;
    for (PdvFormGroup* box : fields->findChildren<PdvFormGroup*>()) {
        if (box->heading() == s("Deo 5)  Ispravke odbitka prethodnog poreza"))
            group = box;
        if (box->heading() == longHeading)
            longGroup = box;
    }
    ASSERT_TRUE(group && longGroup);
    const QList<QLineEdit*> edits = group->findChildren<QLineEdit*>();
    ASSERT_GE(edits.size(), 2);
    // Gives the field's rectangle in the coordinates of the group's body, so it can be compared
    // with the body's inner area and with the other field.
    const auto at = [&](QLineEdit* e) { return QRect(e->mapTo(group->body(), QPoint(0, 0)), e->size()); };
    // Whole: shown at its full height inside its group, and the group inside the visible width.
    const auto whole = [&](QLineEdit* e) {
        // Only the right edge is tested, because the area may well scroll up and down.
        // QRect::right() is left + width - 1: a group 800 wide at 0 ends at 799 and still fits a
        // viewport of 800.
        const QRect inView(group->mapTo(fields->viewport(), QPoint(0, 0)), group->size());
        return e->isVisible() && e->height() >= e->minimumSizeHint().height() && group->body()->contentsRect().contains(at(e))
               && inView.right() < fields->viewport()->width();
    };
    // The caption whole: its text, within the visible width, as high as its lines at its width.
    const auto captionWhole = [&](PdvFormGroup* g) {
        const QLabel* c = g->caption();
        // Measures the height the text needs when it wraps at the label's present width; the 10000
        // only leaves enough room downwards. A label lower than this would hide some of its lines.
        const QRect wrapped = c->fontMetrics().boundingRect(QRect(0, 0, c->width(), 10000), Qt::TextWordWrap, c->text());
        return c->isVisible() && c->text() == g->heading() && c->mapTo(fields->viewport(), QPoint(c->width(), 0)).x() <= fields->viewport()->width()
               && c->height() >= wrapped.height();
    };
    // The room and the wholeness of both fields are waited for together, since the positions
    // compared below hold only after the layout is done.
    ASSERT_TRUE(waitUntil([&] { return group->fieldRoom() >= 750 && whole(edits[0]) && whole(edits[1]); }));
    ASSERT_TRUE(waitUntil([&] { return at(edits[0]).top() == at(edits[1]).top(); }));
    EXPECT_LT(at(edits[0]).left(), at(edits[1]).left()) << "side by side";
    // The 16 is the gap between the two columns: a room of 1000 gives (1000 - 16) / 2 = 492 for
    // each field, and the smallest two-column room of 750 gives 367.
    EXPECT_EQ(edits[0]->width(), (group->fieldRoom() - 16) / 2);
    EXPECT_FALSE(fields->horizontalScrollBar()->isVisible()) << "no sideways scrolling";
    EXPECT_TRUE(waitUntil([&] { return captionWhole(longGroup); }));
    // The label stands above its box.
    for (QLabel* label : edits[0]->parentWidget()->findChildren<QLabel*>())
        if (!label->text().startsWith(s("GGGG")))
            EXPECT_LE(label->geometry().bottom(), edits[0]->geometry().top());
    // An outlined box with rounded corners (radius 4): the top edge is inked in its middle, while
    // one pixel in from the corner the rounding leaves the ground showing.
    {
        // The corner pixel lies outside the rounded outline and serves as the sample of the
        // ground. Its two neighbours along the edges have to match it, while the middle of the top
        // and left edges must differ.
        const QImage painted = edits[0]->grab().toImage();
        const QColor ground = painted.pixelColor(0, 0);
        EXPECT_NE(painted.pixelColor(painted.width() / 2, 0), ground) << "outlined";
        EXPECT_NE(painted.pixelColor(0, painted.height() / 2), ground) << "outlined";
        EXPECT_EQ(painted.pixelColor(1, 0), ground) << "corner rounded by more than the platform's 2 px";
        EXPECT_EQ(painted.pixelColor(0, 1), ground);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(form->window(), s("vat_sef_new_record"));

    // In a window of 640 pixels the fields stand one under another, each the group's width, and
    // the long heading takes more lines instead of pushing the fields out of sight.
    m_window->resize(640, 700);
    // The page got its size by hand in show(), so it is set together with the window. The form's
    // fields then have less than 750 pixels of room and change to one column.
    page->resize(640, 700);
    ASSERT_TRUE(waitUntil([&] {
        return group->fieldRoom() < 750 && at(edits[1]).top() > at(edits[0]).top() && whole(edits[0]) && whole(edits[1]);
    })) << fields->viewport()->width() << " " << group->width();
    EXPECT_EQ(at(edits[0]).left(), at(edits[1]).left());
    EXPECT_EQ(edits[0]->width(), group->fieldRoom());
    EXPECT_FALSE(fields->horizontalScrollBar()->isVisible());
    // Two line spacings are the least height that shows the heading really wrapped, in addition to
    // standing whole.
    EXPECT_TRUE(waitUntil([&] { return captionWhole(longGroup) && longGroup->caption()->height() >= 2 * longGroup->caption()->fontMetrics().lineSpacing(); }))
        << longGroup->caption()->height();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(form->window(), s("vat_sef_new_record_640"));
    close("pdv-new-record");
}

TEST_F(PdvSefPageTest, AStaleCorrectionIsRefusedAndTheFormStaysLocked)
{
    // The correction form is opened by its function directly, so a plain widget is enough as its
    // host. It has to live until the task awaited at the end has finished.
    auto* host = show(new QWidget(m_window.get()));
    ZuvJsonMap period;
    period.set(s("date_from"), s("2026-01-01"));
    period.set(s("date_to"), s("2026-03-31"));
    ZuvJsonMap proposal;
    proposal.set(s("calculationNumber"), s("ZE-1a/26"));
    // The task starts running at this call and goes on while the waits below run the event loop.
    // It is kept in a variable so the test can wait for its end; the form it opens is the one
    // looked up next.
    QCoro::Task<void> opened = openPdvEvidenceUpdate(host, m_api, m_session, s("ZE"), s("501"), period, proposal);
    QWidget* form = shown("pdv-new-record");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(s("pdv-new-title"))->text(), s("Izmena ZE · ID 501"));
    EXPECT_EQ(form->findChild<QLineEdit*>(s("pdv-field-calculationNumber"))->text(), s("ZE-1a/26")) << "the proposal wins";
    EXPECT_EQ(form->findChild<QLineEdit*>(s("pdv-field-baseAmount20"))->text(), s("3932126.05")) << "then the saved record";
    // Someone corrects the record meanwhile.
    const auto other = test::firmPost(s_server->url(), s("/fin/pdv/sef-update"),
                                      {{"date_from", "2026-01-01"}, {"date_to", "2026-03-31"}, {"kind", "ZE"}, {"id", "501"},
                                       {"document", QJsonObject{{"calculationNumber", "ZE-1b/26"}}}, {"confirmed", true},
                                       {"request_id", "0123456789abcdef0123456789abcdef"}, {"previous_revision", "1"}},
                                      s_token);
    // This correction has to succeed, or the form would not be out of date. The form was filled
    // before it, so it still rests on the record as it stood then, while the server has moved on.
    ASSERT_EQ(other.status, 200) << other.detail().toStdString();
    auto* send = form->findChild<QPushButton*>(s("pdv-new-send"));
    // Sending a correction has one step more than sending a new record: the preview is closed, the
    // differences are confirmed as looked through, and only then comes the question that "Da"
    // answers.
    press(send);
    close("pdv-saved-form");
    QWidget* differences = shown("pdv-evidence-differences");
    ASSERT_NE(differences, nullptr);
    auto* changed = differences->findChild<ZuvTable*>(s("pdv-differences-rows"));
    ASSERT_NE(changed, nullptr) << "the differences stand in the suite's grid";
    // The count is asserted first because the lines below read the columns by index.
    ASSERT_EQ(changed->config().columns.size(), 3);
    EXPECT_EQ(changed->config().columns[0].title, s("Polje"));
    EXPECT_EQ(changed->config().columns[1].title, s("Prethodno"));
    EXPECT_EQ(changed->config().columns[2].title, s("Predlog"));
    EXPECT_EQ(changed->config().columns[0].width, 400);
    EXPECT_EQ(changed->config().columns[1].width, 180);
    EXPECT_EQ(changed->config().columns[2].width, 180);
    // The alignment is optional and counts as left when it is not set. The mask drops the vertical
    // flags, so only the horizontal side is compared.
    EXPECT_EQ(changed->config().columns[1].align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(changed->config().columns[2].align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(changed->params().editable);
    zuv::test::saveScreenshot(differences->window(), s("vat_sef_differences"));
    press(button(differences, "Pregledano — nastavi"));
    answer("Da");
    // Waits for the part of the text that marks the refusal, then compares all of it. The first
    // line is the server's reason, the second says that the request was not repeated.
    ASSERT_TRUE(waitUntil([&] { return form->findChild<QLabel*>(s("pdv-new-status"))->text().contains(s("Zahtev nije")); }));
    EXPECT_EQ(form->findChild<QLabel*>(s("pdv-new-status"))->text(),
              s("Evidencija ID 501 je u međuvremenu izmenjena. Osvežite listu na SEF-u.\n"
                "Zahtev nije automatski ponovljen. Pre novog slanja osvežite listu na SEF-u."));
    // The button stays off after a refusal too, so the outdated document cannot be sent again from
    // this form.
    EXPECT_FALSE(send->isEnabled());
    close("pdv-new-record");
    // Closing the form lets the task finish. Waiting for it here makes sure it no longer uses the
    // host or the api when the fixture takes them down.
    ZUV_WAIT(std::move(opened));
}

// The refusal of the archive's SEF part, caught inside the task (a task that throws never ends a
// wait on it); empty when it was made.
QCoro::Task<QString> archiveRefusal(std::shared_ptr<PdvApi> api, QDate from, QDate to)
{
    // The parameters are taken by value and live in the coroutine's frame, so they stay valid
    // across the wait whatever happens to the caller's expressions.
    try {
        QCoro::Task<PdvBundleEntries> making = pdvSefArchiveEntries(api, from, to, s("Demo firma d.o.o."));
        co_await std::move(making);
    } catch (const AppError& e) {
        co_return e.message();
    }
    co_return QString();
}

// The calculation archive's SEF part: the period's saved lists, every saved document under "SEF/"
// followed by what is made of it (a return's forms, its analytics as received and as a table, any
// other record's fields as a PDF); a period whose return has no analytics yet is refused by name.
TEST_F(PdvSefPageTest, TheArchiveTakesThePeriodsSavedSefDocumentsAndRefusesAnIncompleteOne)
{
    const PdvBundleEntries entries =
        ZUV_WAIT(pdvSefArchiveEntries(m_api, QDate(2026, 1, 1), QDate(2026, 3, 31), s("Demo firma d.o.o.")));
    QStringList names;
    QHash<QString, QByteArray> bytes;
    for (const auto& [name, data] : entries) {
        names.append(name);
        bytes.insert(name, data);
    }
    EXPECT_EQ(names.first(), s("SEF/liste.json"));
    // The hash above keeps only the last entry for a name, so a repeated one would vanish there
    // without a sign. The list keeps them all, and comparing its length with that of a set shows a
    // repetition.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << "every name once";
    // Checks that the derived files stand directly after their document and in this order. It
    // looks no further than the names given, so a file that must be absent needs its own check.
    const auto follows = [&](const char* document, QStringList derived) {
        const qsizetype at = names.indexOf(s(document));
        ASSERT_GE(at, 0) << document;
        EXPECT_EQ(names.mid(at + 1, derived.size()), derived) << document;
    };
    follows("SEF/PPP-1017-record.json", {s("prijava_1017/Prilog_1.pdf"), s("prijava_1017/PPP_PDV.pdf"), s("prijava_1017/Prilog_2.pdf")});
    follows("SEF/PPP-1009-record.json", {s("prijava_1009/Prilog_1.pdf"), s("prijava_1009/PPP_PDV.pdf")});
    EXPECT_FALSE(names.contains(s("prijava_1009/Prilog_2.pdf"))) << "a return without Appendix 2";
    follows("SEF/PPP-1017-analytics.json", {s("prijava_1017/analitika.zip"), s("prijava_1017/Analitika_Priloga_1.pdf")});
    follows("SEF/PPP-1009-analytics.json", {s("prijava_1009/analitika.csv"), s("prijava_1009/Analitika_Priloga_1.pdf")});
    follows("SEF/ZE-501-record.json", {s("SEF/ZE-501-record.pdf")});
    follows("SEF/PE-3001-record.json", {s("SEF/PE-3001-record.pdf")});
    EXPECT_FALSE(names.contains(s("SEF/PPP-1017-record.pdf"))) << "a return is kept as its forms";
    // "PK" are the first two letters of a ZIP file, and FF FE is the byte order mark of UTF-16 in
    // little-endian order. Both analytics are thus kept in the form they were received, not
    // rewritten.
    EXPECT_TRUE(bytes.value(s("prijava_1017/analitika.zip")).startsWith("PK"));
    EXPECT_TRUE(bytes.value(s("prijava_1009/analitika.csv")).startsWith("\xff\xfe"));
    const ZuvJsonValue lists = zuvParseJson(bytes.value(s("SEF/liste.json")));
    ASSERT_TRUE(lists.isMap());
    const ZuvJsonValue* ze = lists.map().find(s("ZE"));
    ASSERT_TRUE(ze && ze->isMap());
    // The ids are texts in rising order, without spaces in the compact form. The record checked
    // below holds its id as a number, hence no quotation marks there.
    EXPECT_EQ(zuvCompactJson(*ze->map().find(s("ids"))), QByteArray(R"(["498","501"])"));
    const ZuvJsonMap groupRecord = zuvParseJson(bytes.value(s("SEF/ZE-501-record.json"))).map();
    EXPECT_EQ(zuvCompactJson(*groupRecord.find(s("GroupVatId"))), QByteArray("501"));

    // The PDFs read back: a record's fields as paths, the return's forms in Cyrillic.
    const auto text = [this](const QByteArray& pdf) {
        // One file name is used again for each PDF, and Truncate removes what a longer one left
        // behind. The text has to be read out before the next call.
        QFile file(m_home.filePath(s("entry.pdf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pdf);
        file.close();
        QProcess tool;
        // The last "-" sends the text to standard output, and "-layout" keeps words that stand on
        // one line together. If the tool cannot be started, waitForFinished returns false and the
        // check fails.
        tool.start(s("pdftotext"), {s("-layout"), file.fileName(), s("-")});
        EXPECT_TRUE(tool.waitForFinished(30000));
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    const QString record = text(bytes.value(s("SEF/ZE-501-record.pdf")));
    for (const char* shown : {"ZE-501-record.json", "Polje", "Sačuvana vrednost", "supplierTaxDebtorTurnover/increaseBaseAmount20", "1200.00"})
        EXPECT_TRUE(record.contains(s(shown))) << shown << "\n" << record.toStdString();
    EXPECT_TRUE(text(bytes.value(s("prijava_1017/PPP_PDV.pdf"))).contains(s("ПРЕЛИМИНАРНА ПОРЕСКА ПРИЈАВА")));
    EXPECT_TRUE(text(bytes.value(s("prijava_1017/Analitika_Priloga_1.pdf"))).contains(s("SEF analitika Priloga 1 · ID 1017")));

    // The second quarter's return has no analytics at SEF yet: nothing is archived.
    EXPECT_EQ(ZUV_WAIT(archiveRefusal(m_api, QDate(2026, 4, 1), QDate(2026, 6, 30))),
              s("Arhiva nije potpuna. Najpre otvorite/preuzmite sačuvane zapise i analitiku: PPP-1021-analytics.json"));
    // A free period has no SEF documents: only the lists' null.
    const PdvBundleEntries free = ZUV_WAIT(pdvSefArchiveEntries(m_api, QDate(2026, 1, 5), QDate(2026, 1, 20), s("Demo firma d.o.o.")));
    // The size is asserted before first() is read, since an empty list has no first element.
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free.first().second, QByteArray("null"));
}

// The preliminary return's buttons stand in one line where the width holds them and wrap into
// more lines, all of them shown, where it does not.
TEST_F(PdvSefPageTest, TheReturnsButtonsWrapWhereTheWidthRunsOut)
{
    auto* page = show(new PdvPreliminaryPage(options(), m_window.get()));
    PdvEvidencePanel* ppp = page->panel();
    ASSERT_TRUE(waitUntil([&] { return loaded(ppp); }));
    QWidget* row = ppp->findChild<QWidget*>(s("pdv-evidence-buttons-PPP"));
    ASSERT_NE(row, nullptr);
    // Counts lines by the different top edges of the visible buttons: tops of 0, 0 and 30 make two
    // lines.
    const auto lines = [&] {
        QSet<int> tops;
        for (QPushButton* b : row->findChildren<QPushButton*>())
            if (b->isVisible())
                tops.insert(b->geometry().top());
        return tops.size();
    };
    page->resize(1800, 800);
    // The buttons may have stood in one line already at the old width. Asking for the panel's new
    // width as well makes sure that the layout after the resize is the one counted.
    ASSERT_TRUE(waitUntil([&] { return ppp->width() > 1500 && lines() == 1; })) << lines();
    page->resize(600, 800);
    ASSERT_TRUE(waitUntil([&] { return ppp->width() <= 600 && lines() > 1; })) << lines();
    for (QPushButton* b : row->findChildren<QPushButton*>()) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        // A button can count as visible and still be cut off by its parent, so its right edge is
        // compared with the width of the row.
        EXPECT_LE(b->geometry().right(), row->width()) << b->text().toStdString();
    }
    // The status under the buttons: at most three lines, cut with an ellipsis.
    auto* status = ppp->findChild<ZuvElidedLabel*>(s("pdv-evidence-status-PPP"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->maximumLines(), 3);
    EXPECT_EQ(status->text(), ppp->status());
    EXPECT_GE(status->geometry().top(), row->geometry().bottom()) << "under the buttons";
    EXPECT_LE(status->height(), 3 * status->fontMetrics().lineSpacing() + status->contentsMargins().top() + status->contentsMargins().bottom());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(page, s("vat_ppp_buttons_wrapped"));
}

TEST_F(PdvSefPageTest, AReturnInItsTabsItsAnalyticsAndTheAdministration)
{
    auto* page = show(new PdvPreliminaryPage(options(), m_window.get()));
    PdvEvidencePanel* ppp = page->panel();
    ASSERT_TRUE(waitUntil([&] { return loaded(ppp) && ppp->grid()->displayedCount() == 2; }));
    EXPECT_EQ(ppp->selectedId(), s("1017")) << "the highest listed";
    // The periods read as dates do everywhere, not as the service's ISO text.
    for (int r = 0; r < ppp->grid()->displayedCount(); ++r)
        for (int c : {1, 2}) {
            const QString shown = ppp->grid()->cellText(r, c);
            EXPECT_TRUE(QRegularExpression(s("^\\d{2}\\.\\d{2}\\.\\d{4}$")).match(shown).hasMatch()) << shown.toStdString();
        }
    press(button(ppp, "Otvori izabranu prijavu"));
    QWidget* form = shown("pdv-saved-form");
    ASSERT_NE(form, nullptr) << ppp->status().toStdString();
    auto* tabs = form->findChild<QTabWidget*>(s("pdv-saved-tabs"));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), s("Prilog 2"));
    // The selected tab stands in the table colour "inactive", the others on the bar's ground, as drawn.
    const QColor inactive = AppAppearanceController::instance().tableColor(s("inactive"));
    // Draws the tab bar and reads one pixel 4 px in from the tab's left edge, halfway down, where
    // it should meet the tab's ground and not its border or its text.
    const auto tabGround = [&](int index) {
        const QImage bar = tabs->tabBar()->grab().toImage();
        const QRect r = tabs->tabBar()->tabRect(index);
        return bar.pixelColor(r.left() + 4, r.center().y());
    };
    ASSERT_TRUE(waitUntil([&] { return tabs->tabBar()->isVisible() && tabGround(tabs->currentIndex()) == inactive; }))
        << tabGround(tabs->currentIndex()).name().toStdString();
    for (int i = 0; i < tabs->count(); ++i)
        if (i != tabs->currentIndex())
            EXPECT_NE(tabGround(i), inactive) << i;
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    // The page changes at once with the key but the colours only with the next drawing, so the
    // wait asks for the new index and for both tabs' grounds.
    ASSERT_TRUE(waitUntil([&] { return tabs->currentIndex() == 1 && tabGround(1) == inactive && tabGround(0) != inactive; }));
    QTest::keyClick(tabs->tabBar(), Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return tabs->currentIndex() == 0; }));
    auto* p2 = form->findChild<PdvPrescribedView*>(s("pdv-saved-p2-rows"));
    ASSERT_EQ(p2->form().positions().size(), 4);
    // Amounts are read by position and column. A position of the form without an amount reads
    // 0.00, whereas Appendix 1, which has no totals, gives an empty text for 1.7.
    EXPECT_EQ(p2->cellText(s("1"), s("AMOUNT")), s("12 000.00"));
    EXPECT_EQ(p2->cellText(s("2"), s("AMOUNT")), s("0.00"));
    auto* ppp1 = form->findChild<PdvPrescribedView*>(s("pdv-saved-ppp-rows"));
    EXPECT_EQ(ppp1->cellText(s("1.2"), s("O20")), s("3 932 126.05"));
    EXPECT_EQ(ppp1->cellText(s("6v"), s("AMOUNT")), s("0.00"));
    auto* p1 = form->findChild<PdvPrescribedView*>(s("pdv-saved-p1-rows"));
    EXPECT_EQ(p1->form().positions().first().position, s("1.1"));
    EXPECT_EQ(p1->cellText(s("1.7"), s("O20")), QString()) << "Appendix 1 has no totals";
    // Wider than its 980 px the form takes the whole width, with nothing to scroll sideways.
    ASSERT_TRUE(waitUntil([&] { return p1->viewport()->width() > 980 && !p1->horizontalScrollBar()->isVisible(); }));
    zuv::test::saveScreenshot(form->window(), s("vat_sef_return_forms"));

    // The analytics of position 1.2 (one step down, Enter), exported and read back by Python.
    p1->setFocus();
    // The first position of the form is 1.1 at index 0, so one step down selects index 1, which is
    // 1.2. The file name offered for the export further down carries that number.
    QTest::keyClick(p1, Qt::Key_Down);
    EXPECT_EQ(p1->selected(), 1);
    QTest::keyClick(p1, Qt::Key_Return);
    QWidget* analytics = shown("pdv-position-analytics");
    ASSERT_NE(analytics, nullptr) << form->findChild<QLabel*>(s("pdv-saved-status"))->text().toStdString();
    auto* rows = analytics->findChild<ZuvTable*>(s("pdv-analytics-rows"));
    ASSERT_NE(rows, nullptr) << "the rows stand in the suite's grid";
    // The sent e-invoices and the summary record's sales of the first member, then the second's.
    ASSERT_EQ(rows->displayedCount(), 5) << "the rows of 1.2 from each member of the ZIP";
    EXPECT_EQ(rows->cellText(0, 1), s("IF-201/2026"));
    EXPECT_EQ(rows->cellText(4, 8), s("2 500.50"));
    const QList<double> widths = rows->columnWidths();
    ASSERT_GE(widths.size(), 5);
    EXPECT_EQ(widths[0], 85);
    EXPECT_EQ(widths[1], 170);
    EXPECT_EQ(widths[2], 140);
    EXPECT_EQ(widths[3], 190);
    EXPECT_EQ(widths[4], 140);
    // An amount stands at the right of its cell: the painted text ends near the cell's right edge.
    {
        const QRect cell = rows->cellRect(4, 8);
        const QImage painted = rows->viewport()->grab().toImage();
        // The ground is sampled in the lower left of the cell, away from the text, and a column of
        // pixels counts as inked when one of them differs from it.
        const QColor ground = painted.pixelColor(cell.left() + 2, cell.bottom() - 2);
        const auto inked = [&](int x) {
            for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                if (painted.pixelColor(x, y) != ground)
                    return true;
            return false;
        };
        // Stays at -1 when nothing is painted, and the check below then fails as well. In a cell
        // 120 wide that starts at 0 the first ink has to lie beyond 40.
        int firstInk = -1;
        for (int x = cell.left() + 1; x < cell.right() && firstInk < 0; ++x)
            if (inked(x))
                firstInk = x;
        EXPECT_GT(firstInk, cell.left() + cell.width() / 3) << "amount painted from the left";
    }
    EXPECT_EQ(button(analytics, "Sačuvaj izvorni fajl"), nullptr) << "only for the whole file";
    zuv::test::saveScreenshot(analytics->window(), s("vat_sef_analytics"));
    const QString csv = m_home.filePath(s("analitika.csv"));
    // Replaces the file dialog: the export asks this function where to save and gets the path
    // back. The path is captured by value because the hook stays set after this block.
    pdvSetAnalyticsSaveTarget([csv](const QString& suggested) {
        EXPECT_EQ(suggested, s("PPP_1017_1.2.csv"));
        return csv;
    });
    press(analytics->findChild<QPushButton*>(s("pdv-analytics-csv")));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(csv); }));
    QProcess python;
    // Six rows are the header and the five shown rows, and r[5][1] is the document number of the
    // last one. Its semicolon is text and splits nothing, as the reader parts fields at commas.
    // "utf-8-sig" takes off the byte order mark, if there is one, before the header.
    python.start(s("python3"), {s("-c"), s("import csv,sys; r=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''))); print(len(r), r[5][1])"), csv});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("6 IR-9/26; deo"));
    // A failed export shows in the dialog.
    pdvSetAnalyticsSaveTarget([this](const QString&) { return m_home.filePath(s("nema/takvog/foldera/a.csv")); });
    // The folder in the path does not exist, so the file cannot be opened. The status is read
    // without a wait, because the saving is done when the key press returns.
    press(analytics->findChild<QPushButton*>(s("pdv-analytics-csv")));
    EXPECT_TRUE(analytics->findChild<QLabel*>(s("pdv-analytics-status"))->text().startsWith(s("CSV nije sačuvan: ")));
    // Esc on the rows closes the dialog.
    QPointer<QWidget> open(analytics);
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));

    // The tab's one download button asks SEF again and shows the whole file's analytics.
    const QList<QPushButton*> downloads = form->findChildren<QPushButton*>(s("pdv-saved-download-analytics"));
    ASSERT_EQ(downloads.size(), 1) << "only Appendix 1 has analytics";
    EXPECT_EQ(downloads[0]->text(), s("Preuzmi kompletnu analitiku"));
    EXPECT_EQ(button(form, "Cela analitika"), nullptr);
    {
        // The pool's threads are held while the press is made, so the request cannot answer
        // before the waiting state is read (a quick answer skips it altogether).
        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore started;
        QSemaphore held;
        // One task is started for each thread the pool may have, and each holds its thread until
        // the semaphore lets it go. While all of them wait, other work given to the pool stays in
        // the queue.
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([&] {
                started.release();
                held.acquire();
            });
        // Set up before the assertion below, so the threads are freed also when that one ends the
        // test. Without the release they would wait for good, and so would whatever the pool is
        // given later.
        const auto release = qScopeGuard([&] { held.release(threads); });
        // Taking as many permits as there are threads proves that all the blocking tasks are
        // running, not just queued, before the button is pressed.
        ASSERT_TRUE(started.tryAcquire(threads, 30000));
        press(downloads[0]);
        EXPECT_EQ(downloads[0]->parentWidget()->findChild<QLabel*>(s("pdv-saved-status"))->text(), s("Preuzimanje analitike Priloga 1…"));
        EXPECT_FALSE(downloads[0]->isEnabled());
    }
    QWidget* whole = shown("pdv-position-analytics");
    ASSERT_NE(whole, nullptr) << form->findChild<QLabel*>(s("pdv-saved-status"))->text().toStdString();
    EXPECT_NE(button(whole, "Sačuvaj izvorni fajl"), nullptr) << "the whole file";
    close("pdv-position-analytics");
    // The button has to come back after the dialog is closed, so the analytics can be asked for
    // again from the same form.
    ASSERT_TRUE(waitUntil([&] { return downloads[0]->isEnabled(); }));
    close("pdv-saved-form");

    // Sent to the administration once; the button stays off.
    ASSERT_TRUE(waitUntil([&] { return !ppp->loading(); }));
    QPushButton* admin = button(ppp, "Pošalji izabranu administraciji");
    press(admin);
    answer("Da");
    ASSERT_NE(shown("pdv-sef-record"), nullptr) << ppp->status().toStdString();
    close("pdv-sef-record");
    // The list is loaded again after the sending, so the row is looked up anew by its id on each
    // try. Column 5 then tells that the return was sent, which is also what keeps the button off.
    ASSERT_TRUE(waitUntil([&] { return loaded(ppp) && ppp->grid()->cellText(row(ppp->grid(), 0, s("1017")), 5).startsWith(s("Poslato ")); }));
    EXPECT_FALSE(admin->isEnabled());
}

TEST_F(PdvSefPageTest, TheReturnXmlWithErrorsOnItsThirdPageThenSavedAndArchived)
{
    auto* page = show(new PdvPreliminaryPage(options(), m_window.get()));
    PdvEvidencePanel* ppp = page->panel();
    ASSERT_TRUE(waitUntil([&] { return loaded(ppp) && ppp->selectedId() == u"1017"; }));
    press(button(ppp, "Izvoz PPPDV2027 XML"));
    QWidget* editor = shown("pdv-xml2027");
    ASSERT_NE(editor, nullptr);
    auto* confirm = editor->findChild<QPushButton*>(s("pdv-xml-confirm"));
    auto* pageLabel = editor->findChild<QLabel*>(s("pdv-xml-page"));
    // Every total of the form is a field too: the pages are as many as the server's fields fill,
    // three at least once they are loaded.
    static const QRegularExpression count(s("^Strana 1 / (\\d+)\\."));
    // Yields 0 as long as the label does not match, since an empty capture is no number. The wait
    // below thus covers the loading time too.
    const auto pagesShown = [&] { return count.match(pageLabel->text()).captured(1).toInt(); };
    ASSERT_TRUE(waitUntil([&] { return pagesShown() >= 3; })) << pageLabel->text().toStdString();
    const int pages = pagesShown();
    EXPECT_FALSE(confirm->isEnabled()) << "only on the last page";
    // Starts at 1 because the first page is already shown: three pages take two presses. The
    // confirming button is off until the last of them.
    for (int i = 1; i < pages; ++i)
        press(button(editor, "Sledeća strana"));
    ASSERT_TRUE(confirm->isEnabled());
    press(confirm);
    ASSERT_TRUE(waitUntil([&] { return !editor->findChildren<QLabel*>(s("pdv-xml-error")).isEmpty(); }));
    // Both places of "%1" get the same number, for example "Strana 3 / 3.". The errors therefore
    // show while the last page is open.
    EXPECT_TRUE(pageLabel->text().startsWith(s("Strana %1 / %1.").arg(pages))) << pageLabel->text().toStdString();
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>(s("pdv-xml-status"))->toPlainText(),
              s("Odgovorno lice: obavezan podatak.\nDatum podnošenja (GGGG-MM-DD): obavezan podatak."));
    zuv::test::saveScreenshot(editor->window(), s("vat_xml2027_errors"));
    auto* date = editor->findChild<QLineEdit*>(s("pdv-xml-field-DatumPodnosenja"));
    date->setFocus();
    QTest::keyClicks(date, "2026-04-20");
    auto* person = editor->findChild<QLineEdit*>(s("pdv-xml-field-OdgovornoLice"));
    person->setFocus();
    // The angle brackets and the ampersand have a meaning of their own in XML. The file passes
    // xmllint further down only if they were written as escapes.
    QTest::keyClicks(person, "Petar <Petrovic> & sin");
    const QString chosen = m_home.filePath(s("izbor.xml"));
    QString offered;
    // The chooser notes the path it is offered and returns another one, so both can be checked. It
    // refers to the test's local variables and may be called only while this body runs; TearDown
    // removes it.
    pdvSetPppdvChoosers([&](const QString& suggested) {
        offered = suggested;
        return chosen;
    }, {});
    press(confirm);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(chosen); }));
    EXPECT_TRUE(offered.contains(s("/XML_PDV/2026/00123/PPPDV2027_")) && offered.endsWith(s("_2026-03-31_1017.xml"))) << offered.toStdString();
    // The archived copy takes its name from the file the program offered, not from "izbor.xml"
    // that the user chose.
    const QString archived = QDir(pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 3, 31))).filePath(QFileInfo(offered).fileName());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(archived); }));
    QProcess lint;
    // "--noout" only checks the files and prints no XML. Both are given in one call, and the exit
    // code is 0 only when both could be parsed.
    lint.start(s("xmllint"), {s("--noout"), chosen, archived});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// Needs neither server nor window, so it uses no fixture.
TEST(PdvPppdv2027, PagesAndTheServersFileName)
{
    // Twelve fields fill a page and a started page counts whole: 13 fields take 2 pages, and 1300
    // / 12 = 108.3 takes 109. No fields at all still give one page.
    const std::pair<int, int> pages[] = {{0, 1}, {1, 1}, {12, 1}, {13, 2}, {25, 3}, {1300, 109}};
    for (const auto& [fields, expected] : pages)
        EXPECT_EQ(pdvPppdvPages(fields), expected) << fields;
    EXPECT_EQ(pdvBareXmlName(s("PPPDV2027_1_2.xml")), s("PPPDV2027_1_2.xml"));
    EXPECT_EQ(pdvBareXmlName(s("prijava")), s("prijava.xml"));
    // Refused are names with a slash or backslash, with a drive, with a dot in front, and the
    // empty one. A plain name passes, and one without an extension gets ".xml" added, as checked
    // above.
    for (const char* refused : {"../a.xml", "a/b.xml", "a\\b.xml", "/etc/a.xml", "C:a.xml", "", "..xml", ".skriven.xml"}) {
        try {
            pdvBareXmlName(s(refused));
            // Reached only when the call did not throw. The loop goes on afterwards, so one run
            // reports all the names that were wrongly accepted.
            ADD_FAILURE() << refused;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), s("Server je predložio neispravan naziv XML datoteke.")) << refused;
        }
    }
}

} // namespace

namespace {

// A choice whose option the server labels at length stands on one line, cut with an ellipsis,
// inside the page at every width: it never widens the fields past their scroll area.
TEST_F(PdvSefPageTest, ALongChoiceLabelIsCutInsideItsField)
{
    const QString label = s("Poreski punomoćnik koji podnosi prijavu u ime i za račun poreskog obveznika na osnovu ovlašćenja");
    // A complete answer with a single field. Its options are pairs of value and label, and the
    // value "2" picks the second pair, so the box has to show the long label and not the value.
    const QJsonObject reply{{"ok", true},
                            {"revision", "1"},
                            {"source_hash", "h"},
                            {"fields", QJsonArray{QJsonObject{{"path", "Uloga"}, {"label", "Svojstvo podnosioca"}, {"value", "2"}, {"editable", true},
                                                              {"required", true}, {"options", QJsonArray{QJsonArray{"1", "Poreski obveznik"},
                                                                                                         QJsonArray{"2", label}}}}}}};
    // The fault mechanism serves here to give a prepared answer with status 200 in place of the
    // server's own. It has to be set before the editor is opened, because the editor asks for its
    // fields then.
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/xml2027"}, {"status", 200},
                          {"body", QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))}})
                  .status,
              200);
    QWidget* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSubmitter(editor));
    QComboBox* choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        choice = editor->findChild<QComboBox*>(s("pdv-xml-field-Uloga"));
        return choice && choice->isVisible() && choice->isEnabled();
    }));
    EXPECT_EQ(choice->currentText(), label);
    auto* fields = editor->findChild<QScrollArea*>(s("pdv-xml-fields"));
    // Compares the size the box asks for as well as the size it has. A hint wider than the
    // viewport could push the layout apart later even if the box happens to fit now.
    const auto fits = [&] {
        const QRect at(choice->mapTo(fields->viewport(), QPoint(0, 0)), choice->size());
        return at.right() < fields->viewport()->width() && choice->sizeHint().width() < fields->viewport()->width();
    };
    // 0 leaves the editor at the width it opened with, and 560 then forces the narrow arrangement.
    for (int width : {0, 560}) {
        if (width)
            editor->setFixedWidth(width);
        ASSERT_TRUE(waitUntil([&] { return fits(); })) << width << ": " << choice->width() << " of " << fields->viewport()->width();
        auto* elided = qobject_cast<ZuvElidedComboBox*>(choice);
        ASSERT_NE(elided, nullptr) << "the closed field cuts its text with an ellipsis";
        EXPECT_TRUE(elided->listAtFieldWidth()) << "and so does its list";
    }
    zuv::test::saveScreenshot(editor, s("vat_submitter_long_choice"));
}

TEST_F(PdvSefPageTest, TheSubmitterIsSavedOnlyWhenValidAndSaysSoOnlyThen)
{
    QWidget* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSubmitter(editor));
    auto* confirm = editor->findChild<QPushButton*>(s("pdv-xml-confirm"));
    // The button comes on once the fields are loaded, as the submitter's data has one page and
    // therefore no earlier page to pass.
    ASSERT_TRUE(waitUntil([&] { return confirm->isEnabled(); }));
    EXPECT_EQ(button(editor, "Sledeća strana"), nullptr) << "one page";
    {
        // From 620 px of room each label stands in a column 310 wide left of its field; below, above it.
        auto* fields = editor->findChild<QScrollArea*>(s("pdv-xml-fields"));
        auto* label = editor->findChild<QLabel*>(s("pdv-xml-label-Mesto"));
        auto* edit = editor->findChild<QLineEdit*>(s("pdv-xml-field-Mesto"));
        ASSERT_TRUE(fields && label && edit);
        // Positions are taken relative to the editor, so a label and its field can be compared
        // whichever widgets they lie in.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(editor, QPoint(0, 0)), w->size()); };
        ASSERT_TRUE(waitUntil([&] { return fields->viewport()->width() >= 620 && label->width() == 310 && at(label).right() < at(edit).left(); }))
            << fields->viewport()->width() << " " << label->width();
        EXPECT_LE(std::abs(at(label).top() - at(edit).top()), 8) << "beside";
        zuv::test::saveScreenshot(editor->window(), s("vat_submitter_wide"));
        QWidget* dialog = editor->window();
        const QSize wide = dialog->size();
        editor->setFixedWidth(560);
        ASSERT_TRUE(waitUntil([&] { return fields->viewport()->width() < 620 && at(label).bottom() <= at(edit).top(); }))
            << fields->viewport()->width();
        EXPECT_LE(std::abs(at(label).left() - at(edit).left()), 2) << "above, on the same left edge";
        EXPECT_GT(label->width(), 310) << "the label takes the line";
        zuv::test::saveScreenshot(editor, s("vat_submitter_narrow"));
        // setFixedWidth sets the least and the greatest width alike. Both have to be lifted, or
        // the dialog could not give the editor its old width back.
        editor->setMinimumWidth(0);
        editor->setMaximumWidth(QWIDGETSIZE_MAX);
        dialog->resize(wide);
        ASSERT_TRUE(waitUntil([&] { return fields->viewport()->width() >= 620 && at(label).right() < at(edit).left(); }));
    }
    // Selects what the field holds before typing, so the new text replaces a saved value or an
    // earlier attempt instead of being added to it.
    const auto type = [&](const char* path, const char* text) {
        auto* edit = editor->findChild<QLineEdit*>(s("pdv-xml-field-") + s(path));
        ASSERT_NE(edit, nullptr) << path;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type("Mesto", "Beograd");
    type("Adresa", "Glavna 1");
    type("Email", "nije-adresa");
    type("OdgovornoLice", "Petar Petrovic");
    type("JMBG", "123");
    // Two entries are wrong at this point: the address has no "@" and the number has 3 digits
    // instead of 13. Both errors are reported together, and the right entries are not saved on
    // their own.
    press(confirm);
    auto* status = editor->findChild<QPlainTextEdit*>(s("pdv-xml-status"));
    ASSERT_TRUE(waitUntil([&] { return !editor->findChildren<QLabel*>(s("pdv-xml-error")).isEmpty(); }));
    EXPECT_EQ(status->toPlainText(), s("E-pošta nije ispravna.\nJMBG ima 13 cifara.")) << "nothing was saved, so it does not say so";
    // Only the two refused fields are typed again; the others have to keep their values from the
    // first attempt.
    type("Email", "pdv@demo.rs");
    type("JMBG", "0101990710011");
    QPointer<QWidget> open(editor);
    press(confirm);
    // The dialog closes by itself only after a save. If it stays open, the status text goes into
    // the failure message and tells why.
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << status->toPlainText().toStdString();
    // Reads the data back from the server and not from the closed dialog. After two presses of the
    // button the revision is 1, so only the valid attempt was stored.
    const auto profile = test::firmPost(s_server->url(), s("/fin/pdv/xml2027"),
                                        {{"date_from", "2026-01-01"}, {"date_to", "2026-03-31"}, {"operation", "profile"}}, s_token);
    EXPECT_EQ(profile.body.value(s("revision")).toString(), s("1"));
}

} // namespace
