// The "eOtpremnice" window as an operator meets it: real widgets offscreen over the real
// zuv_server and the real local database; questions answered through the page's hooks, the
// progress dialog pressed like a user would.

#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_firm_settings.h"
#include "zeva/zeva_settings_form.h"
#include "zeva/zeva_test_support.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"

#include "app/local_db/local_db.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "erac/window/service_key_status_banner.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "app/desktop/zuv_module_services.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

namespace {

// Every test gets a fresh server process, an opened local database and a shown window. The page's
// questions go through process-wide hooks that SetUp points at this fixture: what was asked lands
// in m_asked and m_texts, and the replies come from m_answers and m_pick. Tests set the replies
// before the step that asks and then poll with waitUntil, because the page's work is made of
// coroutines that need the event loop.
class ZevaTabsPageTest : public ::testing::Test
{
protected:
    // The page leaves the test's window at its size unless a test asks for the page's own.
    ZuvScopedOverride m_sizes = ZevaTabsPage::setSizesMainWindow(false);
    // The server has to run before session() is called, since the session is built from it, and
    // the hooks have to stand before a page is opened, because the first load may already ask its
    // question. When the server does not start, ASSERT_TRUE leaves SetUp at once and the test body
    // is not run.
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        zeva::test::openLocalDb(session());
        // The question is recorded before the answer is given, so a test that waits for m_asked to
        // fill knows that the page has asked, but not that it has finished acting on the answer.
        // The lambda holds the fixture's address, which is why TearDown has to take the hook away
        // again.
        ZevaTabsPage::questions().confirm = [this](QWidget*, QString title, QString text, QString no, QString yes) -> QCoro::Task<bool> {
            m_asked.append(title);
            m_texts.append(text);
            // Answers are used up from the front, and an empty list means "no". With m_answers =
            // {true} the first question is accepted and a second one declined; a test that sets
            // nothing therefore declines the offer of the missing period.
            const bool answer = m_answers.isEmpty() ? false : m_answers.takeFirst();
            (void)no;
            (void)yes;
            co_return answer;
        };
        ZevaTabsPage::questions().pickWarehouse = [this](QWidget*, QString current, QList<QPair<QString, QString>> items)
            -> QCoro::Task<std::optional<QString>> {
            // What the picker was opened with is kept for the checks: the warehouse it starts on
            // and its entries. m_pickerItems still being empty later proves that the picker was
            // not opened at all.
            m_pickerStart = current;
            m_pickerItems = items;
            // A copy: the task would move the fixture's answer out, and a second pick would be empty.
            const std::optional<QString> pick = m_pick;
            co_return pick;
        };
        // The layout is made here and stays empty until open() puts a page into it. The services
        // are provided on the window before that, so a page built in it can find the key warning's
        // builder.
        m_window = test::shownWindow(QSize(1300, 820));
        new QVBoxLayout(m_window.get());
        ZuvModuleServices modules;
        modules.serviceKeyBanner = serviceKeyStatusBannerBuilder();
        (new ZuvServices(m_window.get()))->provide(std::move(modules));
    }
    // The order matters: let the page's runs end, delete the page, then the window, then take back
    // the hooks and close the database. Closing the database earlier would pull it away from a run
    // that is still writing.
    void TearDown() override
    {
        // The page's own checks end before the database they write goes away.
        if (m_page) {
            // A test may have deleted the page itself, in which case the QPointer is null and
            // there is nothing to wait for. EXPECT rather than ASSERT lets the rest of the
            // clean-up go on even when a run does not end in time.
            EXPECT_TRUE(waitUntil([this] { return !m_page->autoCheckRunning() && !m_page->syncing(); }));
        }
        delete m_page;
        m_window.reset();
        // The hooks outlive a single test but hold this fixture's address, so they are emptied
        // before the fixture is destroyed. A later question would otherwise write into members
        // that no longer exist.
        ZevaTabsPage::questions() = {};
        // The local database is one shared instance, so the close is waited for; the next test's
        // SetUp then opens it from a closed state.
        LocalDb::instance().close().waitForFinished();
    }

    // Builds a new session on each call from the running server, so a test can change its copy,
    // such as the operator's rights or the firm's name, without touching the others. Operator 00
    // is the default.
    AppSession session(const QString& oper = QStringLiteral("00")) const { return zeva::test::demoSession(*m_server, oper); }

    // Waits for the end of the first loading and no longer. The question about the missing period
    // and the automatic check may still be to come, so tests that depend on them wait for m_asked
    // or autoCheckRunning() themselves. Opening a second page replaces m_page, so the earlier page
    // is deleted first.
    ZevaTabsPage* open(const AppSession& s)
    {
        m_page = new ZevaTabsPage(s);
        m_window->layout()->addWidget(m_page);
        m_page->show();
        EXPECT_TRUE(waitUntil([this] { return !m_page->loading(); }));
        return m_page;
    }

    // Looks the document up in the rows the box holds at that moment, so a filter in force also
    // limits what can be found. The row is returned as a copy and does not follow later reloads;
    // an unknown number gives a default-built row.
    ZevaRow rowNumbered(const QString& box, const QString& broj) const
    {
        for (const ZevaRow& r : m_page->rows(box))
            if (r.broj == broj)
                return r;
        return {};
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    test::TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    // Turns null by itself when the page is deleted, whether by a test or together with its
    // window. TearDown relies on this both for its wait and for its delete, which does nothing on
    // a null pointer.
    QPointer<ZevaTabsPage> m_page;
    QStringList m_asked;
    QStringList m_texts;
    QList<bool> m_answers;
    QString m_pickerStart;
    QList<QPair<QString, QString>> m_pickerItems;
    // No value and an empty string are different answers: without a value nothing was picked,
    // while QString() is the choice of "- Nedodeljeno -", which takes the document's warehouse
    // away.
    std::optional<QString> m_pick;
};

} // namespace

namespace {

// Whether a button shows this mark of the icon set, as drawn.
bool drawnWith(QAbstractButton* button, ZuvIcon icon)
{
    // Both icons are drawn at the button's own size and compared pixel by pixel, so a mark in
    // another colour does not match even if its shape is the same. The null check comes first, so
    // that a button without an icon cannot match a mark that draws as an empty picture.
    const QSize size = button->iconSize();
    return !button->icon().isNull() && button->icon().pixmap(size).toImage() == zuvIcon(icon).pixmap(size).toImage();
}

// The full run's "Zaustavi" once its progress is shown.
QPushButton* shownStopButton()
{
    // All widgets of the application are searched, so it does not matter whether the progress is
    // shown inside the window or in one of its own. Once pressed, the button reads
    // "Zaustavljam..." and is no longer found here, and null means that the progress is not shown
    // yet.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == u"Zaustavi")
            return b;
    return nullptr;
}

} // namespace

// The offer is declined here because no answer is queued, so the boxes show what the local
// database holds after the first load: 11 documents in IO and 3 in UP. The later checks of the
// list and its filters build on those counts.
TEST_F(ZevaTabsPageTest, OpensTheFourBoxesAndOffersTheMissingPeriod)
{
    ZevaTabsPage* page = open(session());
    // open() returns when the loading ends, which can be before the question is put, so the
    // question is waited for before its texts are read.
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    EXPECT_EQ(m_asked.first(), QStringLiteral("Provera ažurnosti eOtpremnica"));
    EXPECT_TRUE(m_texts.first().startsWith(QStringLiteral("Poslednja uspešna SEF provera je ")));
    EXPECT_TRUE(m_texts.first().contains(QStringLiteral("Nedostaje period ")));
    EXPECT_TRUE(page->envReady());
    EXPECT_TRUE(page->isDemo());
    EXPECT_TRUE(page->errorText().isEmpty()) << page->errorText().toStdString();
    ASSERT_EQ(page->tabs()->count(), 4);
    const QStringList titles{"Izlazne otpremnice", "Ulazne otpremnice", "Izlazne prijemnice", "Ulazne prijemnice"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->tabs()->tabText(i), titles[i]);
    EXPECT_EQ(page->boxTitle(QStringLiteral("IO")), QStringLiteral("Izlazne otpremnice (11)"));
    EXPECT_EQ(page->boxTitle(QStringLiteral("UP")), QStringLiteral("Ulazne prijemnice (3)"));

    ZuvTable* grid = page->grid(QStringLiteral("IO"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->displayedCount(), 11);
    EXPECT_EQ(grid->cellText(0, 0), QStringLiteral("01/00041-2026")) << "newest first";
    EXPECT_EQ(grid->cellText(0, 5), QStringLiteral("Poslato"));
    EXPECT_EQ(grid->cellText(0, 7).trimmed(), QStringLiteral("Nedodeljeno"));
    ASSERT_TRUE(grid->config().columns.at(7).cellMark);
    EXPECT_TRUE(grid->config().columns.at(7).cellMarkAtEnd);
    // The mark is a function of the row, so it is tried here with a made-up row that holds nothing
    // but a warehouse text. That checks the rule of the column without depending on which document
    // stands first.
    EXPECT_EQ(grid->config().columns.at(7).cellMark(ZuvTableRow{{QStringLiteral("magacin"), QStringLiteral("x")}}), ZuvIcon::ArrowDropDown);
    EXPECT_TRUE(grid->cellText(1, 7).startsWith(QStringLiteral("2 - Maloprodaja Centar")));
    // Only the main warehouse's documents, then only those without one.
    QComboBox* filter = page->warehouseFilter(QStringLiteral("IO"));
    ASSERT_EQ(filter->itemText(0), QStringLiteral("Svi magacini"));
    EXPECT_EQ(filter->size(), QSize(320, 38)) << "the compact filter, as shown";
    test::runTask(page->changeMainMagacin(QStringLiteral("1")));
    EXPECT_EQ(page->rows(QStringLiteral("IO")).size(), 4);
    test::runTask(page->changeOnlyUnassigned(true));
    EXPECT_EQ(page->rows(QStringLiteral("IO")).size(), 4);
    // The choice was made once for the page, yet it is read from the tick box of another box, UO:
    // the boxes share the filter and their controls have to show the same state.
    EXPECT_TRUE(page->unassignedFilter(QStringLiteral("UO"))->isChecked());
    // Both filters are lifted again, so that the picture at the end shows the whole register.
    test::runTask(page->changeOnlyUnassigned(false));
    test::runTask(page->changeMainMagacin(QString()));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_register"));
}

// Opened, the keyboard is in the first box's list; Ctrl+PgDn, Ctrl+Tab, Ctrl+PgUp and
// Ctrl+Shift+Tab change the box from there, and Escape goes back.
TEST_F(ZevaTabsPageTest, TheKeyboardStartsInTheListChangesBoxesAndGoesBack)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    // The keyboard may be held by a part inside the list rather than by the list itself, so the
    // parents of the focused widget are followed upwards until the list is met or the chain ends.
    const auto focusIn = [](QWidget* w) {
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (f == w)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return focusIn(page->grid(QStringLiteral("IO"))); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // The tab numbers follow on from one another, starting at 0: 1, 2, back to 1, back to 0, and
    // then Ctrl+PgUp on the first box wraps round to the last one, 3. Changing the order of the
    // steps changes the expected numbers.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    } steps[] = {{Qt::Key_PageDown, Qt::ControlModifier, 1},
                 {Qt::Key_Tab, Qt::ControlModifier, 2},
                 {Qt::Key_PageUp, Qt::ControlModifier, 1},
                 {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
                 {Qt::Key_PageUp, Qt::ControlModifier, 3}};
    for (const auto& step : steps) {
        // Asked again at every step, because changing the box can move the keyboard to another
        // list. A key sent to the widget of the previous step would go to a box that is no longer
        // shown.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, step.key, step.modifiers);
        EXPECT_EQ(page->tabs()->currentIndex(), step.tab);
    }
    // Here the key goes to the tab bar itself and not to a list, and from box 3 it wraps forward
    // to box 0. The keys thus work from both places.
    QTest::keyClick(page->tabs()->tabBar(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    ASSERT_TRUE(page->backButton());
    EXPECT_EQ(page->backButton()->text(), QStringLiteral("Vrati se unazad"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !page->isVisible(); }));
}

// Shift+Tab from the list reaches the boxes' tab bar, whose current tab then wears the operator's
// selected-button colour (the program's look as it comes), so a keyboard user sees where the keys are.
TEST_F(ZevaTabsPageTest, TheTabBarWithTheKeysMarksItsCurrentBox)
{
    // The look is shared by the whole application, so the palette is taken before the theme is
    // applied and the guard puts everything back on every way out, a failed ASSERT included.
    // Without it the following tests would be drawn in this test's colours.
    AppAppearanceController& appearance = AppAppearanceController::instance();
    const QPalette palette = QApplication::palette();
    appearance.save(AppAppearanceValues::defaults());
    AppAppearanceTheme::apply(appearance);
    const auto restore = qScopeGuard([&] {
        appearance.reset();
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
    });
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    QTabBar* bar = page->tabs()->tabBar();
    ASSERT_TRUE(waitUntil([&] {
        QWidget* keys = QApplication::focusWidget();
        QWidget* list = page->grid(QStringLiteral("IO"));
        return keys && (keys == list || list->isAncestorOf(keys));
    }));
    // At most 20 presses, so that a tab bar which cannot be reached fails the check below rather
    // than looping for ever. The focused widget is read anew for each press, as each one moves the
    // keyboard on.
    for (int step = 0; step < 20 && QApplication::focusWidget() != bar; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), bar) << "Shift+Tab reaches the tab bar";
    QApplication::processEvents();
    const QColor selected = appearance.effectiveSelectedButtonColor();
    // Gives the part of a tab's area drawn in the selected-button colour, from 0 to 1. A pixel
    // counts when its differences in red, green and blue add up to 24 or less: 8 off in each
    // channel is 24 and counts, 9 off in each is 27 and does not. Four pixels are left out at each
    // edge to keep the border out, and the divisor is at least 1 for an empty rectangle.
    const auto share = [&](int index) {
        const QImage look = bar->grab().toImage();
        const QRect tab = bar->tabRect(index).adjusted(4, 4, -4, -4);
        int near = 0;
        for (int y = tab.top(); y <= tab.bottom(); ++y)
            for (int x = tab.left(); x <= tab.right(); ++x) {
                const QColor c = look.pixelColor(x, y);
                near += std::abs(c.red() - selected.red()) + std::abs(c.green() - selected.green()) + std::abs(c.blue() - selected.blue()) <= 24;
            }
        return double(near) / std::max(1, tab.width() * tab.height());
    };
    // The bar for the marked tab is far below 1 because its text and smoothed edges are not in the
    // selected colour. The neighbour is allowed 5 percent for chance matches; the remainder in its
    // index leads from the last tab to the first.
    EXPECT_GT(share(bar->currentIndex()), 0.3) << "the current box shows the keys";
    EXPECT_LT(share((bar->currentIndex() + 1) % bar->count()), 0.05) << "another box does not";
    test::saveScreenshot(page, QStringLiteral("zeva_tab_bar_focused"));
}

// The server answers with success but with an environment the page does not accept, so it is the
// content of the answer that has to be refused. The page then counts as not ready, shows the
// reason and leaves the boxes empty.
TEST_F(ZevaTabsPageTest, AWrongEnvironmentEmptiesTheBoxes)
{
    // Set before the page is opened, because the environment is asked for during the first load.
    // It needs no clearing, as the server process belongs to this test alone.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/context"), 200, R"({"ok":true,"eserv":"X"})");
    ZevaTabsPage* page = open(session());
    EXPECT_FALSE(page->envReady());
    EXPECT_EQ(page->errorText(), QStringLiteral("Provera ZEVA okruženja: Neispravno ZEVA okruženje."));
    EXPECT_EQ(page->emptyText(QStringLiteral("IO")), QStringLiteral("Nema lokalnih podataka za BOX=IO"));
    EXPECT_TRUE(m_asked.isEmpty()) << "no offer before the environment is confirmed";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_register_wrong_environment"));
}

// The same opening as in the test of the four boxes, but with the offer accepted: the run for the
// missing period starts from the question itself, without any further step by the operator.
TEST_F(ZevaTabsPageTest, TheOfferedRunBringsTheMissingDaysIntoTheBoxes)
{
    m_answers = {true};
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    // The question is recorded before the run starts, so its end is recognised by the status line.
    // That text is set with the run's counters, which are compared in full below.
    ASSERT_TRUE(waitUntil([&] { return page->statusText().startsWith(QStringLiteral("SEF→ZUV")); }));
    EXPECT_FALSE(page->syncing());
    // The counters have to agree with each other: of 3 items 2 are written and 1 is skipped, and
    // the 2 written are 2 new and 0 changed. The second half reports the copy to the local
    // database, and its last timestamp is read from the repository since it differs from run to
    // run.
    EXPECT_EQ(page->statusText(),
              QStringLiteral("SEF→ZUV OK: stavki=3, upisano=2, novo=2, izmena=0, preskočeno=1, greške=0 | "
                             "Potpun ZEVA snimak ZUV→lokalno: primljeno 24, lokalno 24, DT_LAST=")
                  + page->repository().getMaxDtLast().result());
    EXPECT_EQ(page->boxTitle(QStringLiteral("UO")), QStringLiteral("Ulazne otpremnice (7)"));
    // Without a new download of the documents the ones already known keep their status.
    EXPECT_EQ(rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00041-2026")).statusLabel, QStringLiteral("Poslato"));
    // A completed run marks the register as up to date for the day. This is what keeps the next
    // opening from offering the period again.
    EXPECT_TRUE(page->repository().getSyncState().result().value(QStringLiteral("up_to_date_today")).toBool());
}

// Needs two openings over the same local database: the first accepts the offer and brings the
// register up to date, the second then has nothing to ask. Without a question in between, the list
// has to get the keyboard by itself.
TEST_F(ZevaTabsPageTest, OpenedAgainWithNothingToAskTheKeyboardIsInTheListOnceItsRowsCome)
{
    m_answers = {true};
    open(session());
    ASSERT_TRUE(waitUntil([&] { return m_page->statusText().startsWith(QStringLiteral("SEF→ZUV")) && !m_page->syncing(); }));
    // The first page is deleted only after its check has ended, so that the second opening finds
    // finished data and no run of the first page is cut off halfway.
    ASSERT_TRUE(waitUntil([&] { return !m_page->autoCheckRunning(); }));
    delete m_page;

    // Up to date: no question, and the list takes the keyboard from the tabs when it is built.
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (f == page->grid(QStringLiteral("IO")))
                return true;
        return false;
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // The list of questions was not cleared between the openings, so a count of 1 means that the
    // second page asked nothing.
    EXPECT_EQ(m_asked.size(), 1) << m_asked.join(u'|').toStdString();
}

// Follows a long run from its start to the press of "Zaustavi". A stop is a normal end: it is
// reported in the status line, leaves no error text and does not count as having brought the
// register up to date.
TEST_F(ZevaTabsPageTest, AFullRunStopsWhenAsked)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    // The returned task is not kept. The run starts with the call and goes on by itself in the
    // event loop, which is why the test follows it through syncing() and the dialog.
    page->fullReload(true, QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("Puna sinhronizacija eOtpremnica"));
    QProgressBar* bar = nullptr;
    // The progress bar is looked for in the test's window first and then in every top-level
    // window. Waiting for a value above 0 makes sure that the run has really moved before it is
    // stopped, and not merely that its dialog is open.
    ASSERT_TRUE(waitUntil([&] {
        bar = m_window->findChild<QProgressBar*>();
        if (!bar)
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((bar = w->findChild<QProgressBar*>()))
                    break;
        return bar && bar->value() > 0;
    }));
    EXPECT_TRUE(page->syncing());
    // The bar sits somewhere inside the dialog, so the parents are climbed until one also contains
    // a push button. That is the first ancestor from which "Zaustavi" can be reached.
    QWidget* dialog = bar->parentWidget();
    while (dialog && !dialog->findChild<QPushButton*>())
        dialog = dialog->parentWidget();
    ASSERT_TRUE(dialog);
    QPushButton* stop = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"Zaustavi")
            stop = b;
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->icon().isNull()) << "the stop icon";
    test::saveScreenshot(dialog->window(), QStringLiteral("zeva_sync_progress"));
    stop->click();
    // Checked straight after the click, without letting the event loop run: the button has to
    // answer at once and be disabled, although the run itself ends later, after the step it is in.
    EXPECT_EQ(stop->text(), QStringLiteral("Zaustavljam..."));
    EXPECT_TRUE(stop->icon().isNull()) << "a stop under way shows its words alone";
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->syncing(); }));
    EXPECT_EQ(page->statusText(), QStringLiteral("Puna sinhronizacija je prekinuta na zahtev korisnika."));
    EXPECT_TRUE(page->errorText().isEmpty());
    // Had the stopped run counted as complete, the next opening would not offer the days it left
    // out.
    EXPECT_FALSE(page->repository().getSyncState().result().value(QStringLiteral("up_to_date_today")).toBool());
}

// Goes through the rules for changing a document's warehouse in three cases: a processed document
// is refused to operator 01, an unassigned one may be given a warehouse by that same operator, and
// operator 00 may change the processed one after an extra question.
TEST_F(ZevaTabsPageTest, AProcessedDocumentsWarehouseIsOperator00s)
{
    {
        // The right is changed in the server's own database, and the inner block closes that
        // connection before the page starts to talk to the server. The session below gets the same
        // value, so that both sides see the same operator.
        sql::Database central(m_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET apl = 'Rro' WHERE oper_id = '01'"), {});
    }
    AppSession clerk = session(QStringLiteral("01"));
    clerk.operApl = QStringLiteral("Rro");
    ZevaTabsPage* page = open(clerk);
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    // The offer of the missing period has been recorded by now. It is cleared so that the checks
    // below see nothing but the questions about the warehouse.
    m_asked.clear();
    const ZevaRow accepted = rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00032-2026"));
    ASSERT_EQ(accepted.statusLabel, QStringLiteral("Prihvaćeno"));
    // The refusal comes before anything is asked: the message is set while both the list of
    // questions and the picker's entries stay empty.
    test::runTask(page->changeRowWarehouse(QStringLiteral("IO"), accepted));
    EXPECT_EQ(page->lastMessage(),
              QStringLiteral("Magacin nije moguće promeniti jer je dokument već obrađen. Izmenu može uraditi samo operater 00."));
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_TRUE(m_pickerItems.isEmpty());

    // A document without a warehouse: anybody, with the picker and the confirmation.
    const ZevaRow unassigned = rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00033-2026"));
    // The pick and the "yes" are both needed, since operator 01 picks first and is then asked to
    // confirm. With the pick alone the empty answer list would decline the confirmation and
    // nothing would be stored.
    m_pick = QStringLiteral("3");
    m_answers = {true};
    test::runTask(page->changeRowWarehouse(QStringLiteral("IO"), unassigned));
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("Potvrda magacina")});
    EXPECT_EQ(m_texts.last(), QStringLiteral("Dokument: 01/00033-2026\n\nTrenutno: Nedodeljeno\nNovo: 3 - Maloprodaja Liman\n\n"
                                             "Da li želite da upišete ovaj magacin?"));
    EXPECT_EQ(m_pickerItems.first().second, QStringLiteral("- Nedodeljeno -"));
    EXPECT_EQ(page->lastMessage(), QStringLiteral("Magacin je dodeljen: 3 - Maloprodaja Liman"));
    EXPECT_EQ(rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00033-2026")).sifoj, QStringLiteral("3"));
    delete m_page;

    // Operator 00: the extra question, then the picker, no second confirmation.
    m_asked.clear();
    page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); })) << "the offer of the missing period comes first";
    m_asked.clear();
    // One "yes" is enough here, because operator 00 is asked before the picker and not after it.
    // If a second question were put, it would be declined and the warehouse would stay as it was.
    m_answers = {true};
    m_pick = QString();
    test::runTask(page->changeRowWarehouse(QStringLiteral("IO"), rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00032-2026"))));
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("Potvrda izmene magacina")});
    // The picker opens on the warehouse the document has now, "1", and not on the first entry, so
    // confirming without a change would keep it.
    EXPECT_EQ(m_pickerStart, QStringLiteral("1"));
    EXPECT_EQ(page->lastMessage(), QStringLiteral("Magacin je vraćen na nedodeljeno."));
    EXPECT_EQ(rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00032-2026")).sifoj, QString());
}

// Runs the same synchronisation as the accepted offer, but with the download of the documents
// repeated. The difference shows in one document that is otherwise skipped and here gets a new
// status.
TEST_F(ZevaTabsPageTest, SettingsChooseThePeriodAndARunThatFetchesTheDocumentsAgain)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning(); }));
    // The period is the one the local database suggests, so the run covers the same days as the
    // offer at opening. The dates are stored as ISO text and have to be parsed in that form.
    const QVariantMap state = page->repository().getSyncState().result();
    page->setSyncPeriod(QDate::fromString(state.value(QStringLiteral("date_from")).toString(), Qt::ISODate),
                        QDate::fromString(state.value(QStringLiteral("date_to")).toString(), Qt::ISODate));
    auto* form = new ZevaSettingsForm(page);
    m_window->layout()->addWidget(form);
    form->show();
    EXPECT_EQ(form->fromButton()->text(), page->syncFrom().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(form->toButton()->text(), page->syncTo().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(form->statusText(), page->statusText());
    // The tick goes straight to the page, without a save button in between, and the full run below
    // reads it from there.
    form->redownload()->setChecked(true);
    EXPECT_TRUE(page->redownloadXml());
    bool full = false;
    // The form does not run anything itself: its button calls onFull and leaves the run to whoever
    // opened it. The test therefore only notes the call here and starts the run on its own
    // afterwards.
    form->onFull = [&] { full = true; };
    form->syncButton()->click();
    EXPECT_TRUE(full);
    test::saveScreenshot(form, QStringLiteral("zeva_settings"));
    delete form;

    test::runTask(page->fullReload(false, page->syncFrom(), page->syncTo(), QStringLiteral("Puna sinhronizacija eOtpremnica")));
    // Compared with the run without a new download, 3 items are again found but all 3 are written:
    // 2 new and 1 changed, with 0 skipped. The changed one is 01/00041-2026, which goes from
    // "Poslato" to "Prihvaćeno".
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("SEF→ZUV OK: stavki=3, upisano=3, novo=2, izmena=1, preskočeno=0")))
        << page->statusText().toStdString();
    EXPECT_EQ(rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00041-2026")).statusLabel, QStringLiteral("Prihvaćeno"));
}

// A page can be closed while one of its runs waits for the server. The run has to notice this when
// the answer comes and stop there, which is seen by the local table staying empty.
TEST_F(ZevaTabsPageTest, APageClosedDuringItsCheckDownloadsNothingMore)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); })) << "the offer of the missing period, declined: no check of its own";
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    // Counts the rows in the local database directly and not through the page, because the count
    // is needed again after the page has gone.
    const auto storedRows = [] {
        return LocalDb::instance().run([](sql::Database& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM zeva_cache")).toInt(); }).result();
    };
    // Emptying the table makes any later download visible: had the rows stayed, a count after the
    // run could not tell old ones from new ones. The removal is waited for so that it cannot
    // overlap with the check.
    LocalDb::instance()
        .run([](sql::Database& db) {
            db.execute(QStringLiteral("DELETE FROM zeva_cache"));
            return 0;
        })
        .waitForFinished();
    ASSERT_EQ(storedRows(), 0);
    // The state system's answer is held back while the window is closed.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/sync-status"), 200, R"({"ok":true})",
                           "application/json", 800, 1);
    // The task is kept so that it can be followed beyond the life of the page. It runs up to its
    // first wait during the call, so the running flag is already set on the next line.
    QCoro::Task<void> check = page->checkZevaChangesAndSync();
    EXPECT_TRUE(page->autoCheckRunning());
    // The page goes while the answer is held back for 800 ms, so the check wakes up with its owner
    // gone. Running the task to its end then gives it every chance to carry on if it did not look.
    delete m_page;
    test::runTask(std::move(check));
    EXPECT_EQ(storedRows(), 0) << "the closed page's check went on to download the register";
    server::test::clearFaults(m_server->url());
}

// Two parts: the header's details, opened and read line by line, and the choice of "Tip:", which
// narrows all boxes together. Both are worked with the Space key on a focused control, as a
// keyboard user would.
TEST_F(ZevaTabsPageTest, TheHeaderOpensItsDetailsAndTipChoosesExternalOrInternalNotes)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    auto* toggle = page->findChild<QToolButton*>(QStringLiteral("zevaHeaderToggle"));
    auto* info = page->findChild<QWidget*>(QStringLiteral("zevaHeaderInfo"));
    ASSERT_TRUE(toggle && info);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Prikaži podatke"));
    EXPECT_FALSE(info->isVisible());
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Sakrij podatke"));
    // Four lines in two groups that wrap as the width runs out, each line one line, cut with an
    // ellipsis when its room ends, whole here.
    test::settle();
    QStringList lines;
    for (int i = 0; i < 4; ++i) {
        auto* line = info->findChild<ZuvElidedLabel*>(QStringLiteral("zevaHeaderLine%1").arg(i));
        ASSERT_TRUE(line && line->isVisible()) << i;
        EXPECT_EQ(line->maximumLines(), 1) << i;
        EXPECT_FALSE(line->isCut()) << line->text().toStdString();
        lines.append(line->text());
    }
    EXPECT_EQ(lines, page->headerInfoLines());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Operater: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("  (00)")));
    EXPECT_EQ(lines[1], QStringLiteral("Registrovano na ") + session().displayUserName() + QStringLiteral(" (PIB: ")
                            + session().displayUserPib() + u')');
    EXPECT_EQ(lines[2], QStringLiteral("Server url: ") + session().displayWorkServerUrl());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("SEF url: https://")));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_register_header"));

    // "Tip:" applies to every box: the external notes, then the internal ones, then all again.
    const QList<ZevaRow> all = page->rows(QStringLiteral("IO"));
    const auto countOf = [&](const QString& ei) {
        return std::count_if(all.begin(), all.end(), [&](const ZevaRow& r) { return r.ei == ei; });
    };
    // With no external document at all the filter could not be told from an empty list, so there
    // has to be at least one.
    ASSERT_GT(countOf(QStringLiteral("E")), 0);
    auto* tipBox = page->findChild<QGroupBox*>(QStringLiteral("zevaTipIO"));
    ASSERT_TRUE(tipBox);
    QList<QRadioButton*> radios = tipBox->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_EQ(radios[0]->text(), QStringLiteral("Sve"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("Eksterne"));
    EXPECT_EQ(radios[2]->text(), QStringLiteral("Interne"));
    EXPECT_TRUE(radios[0]->isChecked());
    const struct
    {
        int radio;
        QString ei;
    } cases[]{{1, QStringLiteral("E")}, {2, QStringLiteral("I")}};
    for (const auto& c : cases) {
        radios[c.radio]->setFocus();
        QTest::keyClick(radios[c.radio], Qt::Key_Space);
        // The boxes are filled again after the choice, so the new size is waited for before the
        // rows are looked at one by one.
        ASSERT_TRUE(waitUntil([&] { return page->rows(QStringLiteral("IO")).size() == countOf(c.ei); })) << c.ei.toStdString();
        for (const ZevaRow& r : page->rows(QStringLiteral("IO")))
            EXPECT_EQ(r.ei, c.ei);
        EXPECT_EQ(page->tipIndex(), c.radio);
        EXPECT_TRUE(radios[c.radio]->isChecked());
        EXPECT_FALSE(radios[0]->isChecked());
        // The same choice shows in the other boxes.
        EXPECT_TRUE(page->findChild<QGroupBox*>(QStringLiteral("zevaTipUO"))->findChildren<QRadioButton*>()[c.radio]->isChecked());
    }
    radios[0]->setFocus();
    QTest::keyClick(radios[0], Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return page->rows(QStringLiteral("IO")).size() == all.size(); }));
}

// The ban is checked at both levels: the buttons are hidden in the boxes, and calling their
// actions directly is refused with a reason. The second check matters because an action can be
// reached by other ways than its button.
TEST_F(ZevaTabsPageTest, AReadOnlySessionMakesNoNotes)
{
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    ZevaTabsPage* page = open(readOnly);
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    // isHidden() asks whether the button itself was hidden. The buttons of the three boxes behind
    // the current one are not visible in any case, so isVisible() would prove nothing about them.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == u"Nova otpremnica" || b->text() == u"Pripremljene otpremnice")
            EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
    test::runTask(page->newZevaDocument());
    EXPECT_EQ(page->errorText(), QStringLiteral("Operater ima samo pregled za ovu firmu. Kreiranje i izmena eOtpremnica nisu dozvoljeni."));
    test::runTask(page->openPreparedDocuments());
    EXPECT_EQ(page->errorText(), QStringLiteral("Operater ima samo pregled za ovu firmu. Slanje pripremljene eOtpremnice nije dozvoljeno."));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("zevaError"))->isVisible());
}

// "Podešavanja": a dialog of 680 x 430 whose bar stands from the start; "Zatvori" gives the page
// its keys back without a run.
TEST_F(ZevaTabsPageTest, TheSettingsDialogIsOfItsSizeWithItsBarShown)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    // The task stays open as long as the dialog does, so it is kept here and run to its end after
    // "Zatvori". Waiting for it at this point would block the test, since nobody would be left to
    // press the button.
    auto shown = page->openSettingsDialog();
    ZevaSettingsForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<ZevaSettingsForm*>()) && form->isVisible(); }));
    test::settle();
    // A scroll area puts its content into a viewport, so the form's parent is the viewport and the
    // area is one step further up.
    auto* area = qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->size(), QSize(680, 430));
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->isVisible(); })) << "the bar stands also while all fits";
    EXPECT_TRUE(form->firmSettingsButton() && form->firmSettingsButton()->isVisible());
    // "Zadnji sync" stands in its 145-wide column, the page's text beside it.
    auto* lastSync = form->findChild<QLabel*>(QStringLiteral("zevaLastSyncLabel"));
    ASSERT_NE(lastSync, nullptr);
    EXPECT_EQ(lastSync->width(), 145);
    EXPECT_EQ(lastSync->font().weight(), QFont::DemiBold);
    // The value has no name of its own, so it is found by its text, which has to be the page's
    // trimmed status line.
    QLabel* statusShown = nullptr;
    for (QLabel* l : form->findChildren<QLabel*>())
        statusShown = l->text() == page->statusText().trimmed() ? l : statusShown;
    ASSERT_NE(statusShown, nullptr);
    // Both positions are converted to the form's coordinates, because the two labels may have
    // different parents. The same height means one line, and since a column 145 wide covers x to x
    // + 144, the value has to begin beyond that.
    EXPECT_EQ(statusShown->mapTo(form, QPoint()).y(), lastSync->mapTo(form, QPoint()).y());
    EXPECT_GT(statusShown->mapTo(form, QPoint()).x(), lastSync->mapTo(form, QPoint()).x() + 144);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_settings_dialog"));
    QPushButton* close = zeva::test::buttonWithText(m_window.get(), QStringLiteral("Zatvori"));
    ASSERT_NE(close, nullptr);
    close->click();
    test::runTask(std::move(shown));
    EXPECT_FALSE(m_window->findChild<ZevaSettingsForm*>() && m_window->findChild<ZevaSettingsForm*>()->isVisible());
}

// For any operator but 00 the button and its box are not built at all, which is why null is
// expected and not a hidden widget. Calling the dialog directly is refused as well, with a message
// and without a form.
TEST_F(ZevaTabsPageTest, OnlyOperator00ReachesTheFirmsItemColumns)
{
    ZevaTabsPage* page = open(session(QStringLiteral("05")));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    auto* form = new ZevaSettingsForm(page);
    EXPECT_EQ(form->firmSettingsButton(), nullptr);
    EXPECT_EQ(form->findChild<QFrame*>(QStringLiteral("zevaFirmSettingsBox")), nullptr);
    delete form;
    test::runTask(page->openZevaFirmSettingsDialog());
    EXPECT_EQ(page->lastMessage(), QStringLiteral("Podešavanja firme su dostupna samo operateru 00."));
    EXPECT_FALSE(page->firmSettingsForm());
}

// Follows the firm's setting all the way round: stored on the server with the older keys, read
// into the form, edited by keys, refused once at saving and then stored with the English keys.
TEST_F(ZevaTabsPageTest, TheFirmsItemColumnsAreReadEditedByKeysAndSaved)
{
    const server::ApiClient api(m_server->url());
    // A setting stored with the older keys reads like the English ones.
    api.setSetting(session().firmId(), session().posGod, session().token,
                   QJsonObject{{"sifra_kupca", true},
                               {"sifra_kupca_source", "matbr"},
                               {"kolone", QJsonArray{QJsonObject{{"naziv", "Serija"}, {"izvor", "partija"}, {"duzina", 12}}}}})
        .waitForFinished();
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    auto* settings = new ZevaSettingsForm(page);
    ASSERT_TRUE(settings->firmSettingsButton());
    EXPECT_EQ(settings->firmSettingsButton()->text(), QStringLiteral("Posebne kolone artikala"));
    bool asked = false;
    // As with the full run, the form only reports the press. The dialog itself is opened through
    // the page further down.
    settings->onFirmSettings = [&] { asked = true; };
    settings->firmSettingsButton()->setFocus();
    QTest::keyClick(settings->firmSettingsButton(), Qt::Key_Space);
    EXPECT_TRUE(asked);
    delete settings;

    page->openZevaFirmSettingsDialog();
    ZevaFirmSettingsForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = page->firmSettingsForm()) && form->isVisible(); }));
    EXPECT_TRUE(form->buyerCode()->isChecked());
    EXPECT_EQ(form->buyerCodeSource()->text(), QStringLiteral("matbr"));
    EXPECT_TRUE(form->buyerCodeSource()->isEnabled());
    ASSERT_EQ(form->columnLines(), 1);
    EXPECT_EQ(form->columnField(0, 0)->text(), QStringLiteral("Serija"));
    EXPECT_EQ(form->columnField(0, 2)->text(), QStringLiteral("12"));
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Snimi"));
    auto* area = qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->size(), QSize(720, 500));
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->isVisible(); }));
    EXPECT_GE(form->columnField(0, 0)->width(), 150) << "the column lines take the area's width";
    // Each line's own delete, under the delete mark.
    QPushButton* drop = form->deleteButton(0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->toolTip(), QStringLiteral("Obriši kolonu"));
    EXPECT_TRUE(drawnWith(drop, ZuvIcon::Delete));

    // Two new lines: one named with a length of 0, one left without a name.
    for (int i = 0; i < 2; ++i) {
        // The button is focused again in each pass, because adding a line moves the keyboard into
        // that line's name field.
        form->addButton()->setFocus();
        QTest::keyClick(form->addButton(), Qt::Key_Space);
    }
    ASSERT_EQ(form->columnLines(), 3);
    EXPECT_TRUE(form->columnField(2, 0)->isVisible()) << "the new line is on screen";
    EXPECT_EQ(form->window()->focusWidget(), form->columnField(2, 0)) << "a new line is ready for its name";
    // The spaces around the name are typed on purpose: the stored name further down is "Rok", so
    // they are cut off at saving.
    QTest::keyClicks(form->columnField(1, 0), QStringLiteral("  Rok "));
    QTest::keyClicks(form->columnField(1, 1), QStringLiteral("datum"));
    // A new line comes with a length already filled in, so the text is selected first and the
    // typed 0 replaces it. A length of 0 is not kept; it is stored as 20.
    form->columnField(1, 2)->selectAll();
    QTest::keyClicks(form->columnField(1, 2), QStringLiteral("0"));
    // The buyer-code source is kept while the box is not ticked.
    form->buyerCode()->setFocus();
    // Unticking only disables the source field, it does not empty it. The stored setting below
    // accordingly has buyer_code false and still "matbr" as the source.
    QTest::keyClick(form->buyerCode(), Qt::Key_Space);
    EXPECT_FALSE(form->buyerCodeSource()->isEnabled());
    test::saveScreenshot(form->window(), QStringLiteral("zeva_firm_settings"));
    // The column headings stand on a grey line that is painted apart from the form around it.
    auto* header = form->findChild<QWidget*>(QStringLiteral("zevaFirmSettingsHeader"));
    ASSERT_NE(header, nullptr);
    // The header's colour is read one pixel inside its corner, clear of the headings' text, and
    // the form's two pixels above the header. A difference of more than 10 in lightness shows that
    // the line is really painted and not just transparent.
    const QImage headerPixels = header->grab().toImage();
    const QColor line = headerPixels.pixelColor(1, 1);
    const QImage around = form->grab().toImage();
    const QColor formBackground = around.pixelColor(1, header->mapTo(form, QPoint()).y() - 2);
    EXPECT_LT(line.lightness(), 225) << line.name().toStdString();
    EXPECT_GT(std::abs(line.lightness() - formBackground.lightness()), 10)
        << line.name().toStdString() << " on " << formBackground.name().toStdString();

    // A refused write keeps the entries and lets the operator try again.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/settings/set"), 500, R"({"detail":"Baza nije dostupna."})",
                           "application/json", 0, 1);
    form->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !form->errorText().isEmpty() && !form->working(); }));
    EXPECT_TRUE(form->errorText().contains(QStringLiteral("Baza nije dostupna."))) << form->errorText().toStdString();
    // Of the three lines the one without a name is gone, although the write itself was refused:
    // the form is tidied before the request is sent. The two named ones stay for the next attempt.
    EXPECT_EQ(form->columnLines(), 2) << "the unnamed line is dropped at saving";
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Snimi"));
    EXPECT_TRUE(form->saveButton()->isEnabled());

    // The fault was set for a single request, so the same button now gets through with the entries
    // as they were left.
    form->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->lastMessage() == QStringLiteral("Podešavanja eOtpremnica su snimljena."); }));
    // Read back from the server and not from the form, so this shows what was really stored. The
    // older keys have to be gone, otherwise the setting would hold two answers to the same
    // question.
    const QJsonObject stored = api.getSetting(session().firmId(), session().posGod, session().token).result().value("vrednost").toObject();
    EXPECT_EQ(stored.value("buyer_code"), QJsonValue(false));
    EXPECT_EQ(stored.value("buyer_code_source").toString(), QStringLiteral("matbr"));
    EXPECT_FALSE(stored.contains("kolone"));
    EXPECT_FALSE(stored.contains("sifra_kupca"));
    const QJsonArray columns = stored.value("columns").toArray();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].toObject(), (QJsonObject{{"name", "Serija"}, {"source", "partija"}, {"length", 12}}));
    // Both corrections made at saving are seen in this line: "  Rok " became "Rok" and the length
    // 0 became 20.
    EXPECT_EQ(columns[1].toObject(), (QJsonObject{{"name", "Rok"}, {"source", "datum"}, {"length", 20}}));
    server::test::clearFaults(m_server->url());
}

namespace {

// Writes one setting of the "zeva" part through the server's own interface, in the name of the
// session's operator, and waits for the reply. A failed ASSERT in here leaves only this helper;
// the calling test goes on, marked as failed.
void postZevaSetting(const ZuvServerProcess& server, const AppSession& session, const char* key, const QString& value)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/settings/set?firm_id=%1&pos_god=%2").arg(session.firmId(), session.displayPosGod()));
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", session.bearerToken().toUtf8()}};
    r.body = QJsonDocument(QJsonObject{{"apl", "zeva"}, {"kljuc", key}, {"vrednost", value}}).toJson(QJsonDocument::Compact);
    ASSERT_EQ(server::HttpClient::perform(r).status, 200) << key;
}

} // namespace

TEST_F(ZevaTabsPageTest, TheKeyWarningShowsAboveTheBoxesOnlyWhenTheKeyBelongsToAnotherCompany)
{
    const AppSession s = session();
    ZevaTabsPage* page = open(s);
    // The strip is the e-invoice window's, given to the window as in the program.
    auto* banner = page->findChild<ServiceKeyStatusBanner*>();
    ASSERT_NE(banner, nullptr);
    // The strip makes its first check by itself when the page opens. The counter shows that a
    // check was made, and loading() that its answer has arrived; either one alone could be true
    // too early.
    ASSERT_TRUE(waitUntil([&] { return banner->checks() >= 1 && !banner->loading(); }));
    EXPECT_FALSE(banner->isVisible()) << "no key company is known yet";

    QString firmPib;
    {
        // The firm's number is read from the server's database, so the "own key" case below stays
        // right if the demo data change. The block closes the connection before the settings are
        // written.
        sql::Database central(m_server->centralDatabase());
        firmPib = central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {s.firmId()}).trimmed();
    }
    ASSERT_FALSE(firmPib.isEmpty());
    // The cases alternate between shown and hidden, so each one has to change what the one before
    // it left. A strip that did not react to a refresh would fail at the next case.
    const struct
    {
        QString keyPib;
        bool shown;
    } cases[] = {
        {QStringLiteral("109999999"), true}, // another company's key
        {firmPib, false},                    // the firm's own key
        {QStringLiteral("108888888"), true},
        {QString(), false},                  // nothing known about the key
    };
    for (const auto& c : cases) {
        postZevaSetting(*m_server, s, "api_key_company_pib", c.keyPib);
        // The counter is taken before the refresh, so the wait ends with this very check. Waiting
        // for the visibility alone could be satisfied by what the previous case left on screen.
        const int before = banner->checks();
        banner->refresh();
        ASSERT_TRUE(waitUntil([&] { return banner->checks() == before + 1 && !banner->loading(); })) << c.keyPib.toStdString();
        EXPECT_EQ(banner->isVisible(), c.shown) << c.keyPib.toStdString();
        if (c.shown) {
            EXPECT_EQ(banner->text(), QStringLiteral("API ključ za eOtpremnice pripada drugoj firmi (PIB %1), a ne firmi PIB %2. "
                                                     "Proverite API ključ u osnovnim podacima firme.")
                                          .arg(c.keyPib, firmPib));
            EXPECT_LT(banner->geometry().bottom(), page->tabs()->geometry().top()) << "the warning stands above the boxes";
            EXPECT_EQ(banner->width(), page->tabs()->width());
        }
    }

    // Shown again; the same session and service change nothing, another service asks anew.
    postZevaSetting(*m_server, s, "api_key_company_pib", QStringLiteral("109999999"));
    banner->refresh();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_register_key_warning"));
    ASSERT_TRUE(waitUntil([&] { return !banner->loading(); }));
    // Asking for the same session and service must not lead to a new check, which the unchanged
    // counter shows. With another service the strip is hidden straight away, before the new answer
    // is in, because the old warning says nothing about that service.
    const int checks = banner->checks();
    banner->reconfigure(s, QStringLiteral("ZEVA"));
    EXPECT_EQ(banner->checks(), checks);
    EXPECT_TRUE(banner->isVisible());
    banner->reconfigure(s, QStringLiteral("ERAC"));
    EXPECT_FALSE(banner->isVisible()) << "what was shown goes at once";
    ASSERT_TRUE(waitUntil([&] { return banner->checks() == checks + 1 && !banner->loading(); }));
    EXPECT_FALSE(banner->isVisible()) << "the firm's e-invoice key is not known to be another company's";
}

// The list's own scrollbar: 14 wide at the grid's right edge, from under the header to above the
// sideways scrollbar, in place of the grid's gutter; it follows the rows and a press moves them.
TEST_F(ZevaTabsPageTest, TheListsFixedScrollbarStandsBesideTheRowsAndMovesThem)
{
    ZevaTabsPage* page = open(session());
    ZuvTable* grid = page->grid(QStringLiteral("IO"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->displayedCount() > 3; }));
    auto* bar = grid->findChild<ZuvFixedScrollBar*>(QStringLiteral("zevaScrollBarIO"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->style(), ZuvFixedScrollBar::Style::List);
    EXPECT_EQ(bar->position(), grid->verticalScrollBar());
    // The grid brings a gutter of its own for scrolling. It has to be hidden, or two scrollbars
    // would stand side by side at the same edge.
    for (ZuvScrollGutter* gutter : grid->findChildren<ZuvScrollGutter*>())
        EXPECT_FALSE(gutter->isVisible()) << "the grid's own gutter gives way";
    // Below the rows the sideways bar stands with its track, also while the columns fit.
    EXPECT_TRUE(waitUntil([&] { return grid->horizontalScrollBar()->isVisible(); }));
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "as opened, grid " << grid->width() << " window " << m_window->width();
    // Columns that fill the width fit it exactly: the bar has nothing to move, at any width.
    for (const int w : {1300, 1333, 1417, 1501, 1666}) {
        // Several odd widths are tried, since sharing out a width among columns can leave a pixel
        // over and make the sideways bar movable. The wait first lets the layout reach the new
        // size, so that the old one is not measured.
        m_window->resize(w, 720);
        ASSERT_TRUE(waitUntil([&] { return grid->width() > w - 200 && grid->width() < w; })) << w;
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "at a window " << w << " wide, grid " << grid->width();
    }
    // Rows taller than the grid: the thumb shows, and a press at the bottom goes to the last row.
    m_window->resize(1300, 420);
    ASSERT_TRUE(waitUntil([&] { return grid->verticalScrollBar()->maximum() > 0; }));
    // The bar starts 30 below the top to leave the header free and ends 14 above the bottom for
    // the sideways bar, which makes 44 together. In a grid 300 high it is 256 high and reaches
    // from 30 to 286.
    EXPECT_TRUE(waitUntil([&] { return bar->geometry() == QRect(grid->width() - 14, 30, 14, grid->height() - 44); }))
        << bar->x() << "," << bar->y() << " " << bar->width() << "x" << bar->height() << " in " << grid->width() << "x" << grid->height();
    ASSERT_TRUE(bar->thumbNow().shown);
    // The press is on the bar's last pixel, half-way across its width of 14. The rows have to end
    // at their last position and the thumb at the end of its travel.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    EXPECT_DOUBLE_EQ(bar->thumbNow().top, bar->thumbNow().travel);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_register_scrollbar"));
}

// A key that chooses a document out of view glides the list to it over 120 ms, easing out.
TEST_F(ZevaTabsPageTest, TheListGlidesToARowAKeyChoosesOutOfView)
{
    // Made low before the page opens, so that the 11 documents do not fit and the last one is out
    // of view.
    m_window->resize(1300, 420);
    ZevaTabsPage* page = open(session());
    ZuvTable* grid = page->grid(QStringLiteral("IO"));
    ASSERT_TRUE(grid);
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->displayedCount() > 3 && bar->maximum() > 0; })) << bar->maximum();
    grid->setFocus();
    grid->selectShownRow(0);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 0; }));
    QTest::keyClick(grid, Qt::Key_End);
    // Looked up straight after the key, with no event loop in between, so the animation has begun
    // but not finished. That is why the list's position is still below the target here; had the
    // list jumped, it would be there already.
    auto* glide = bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"));
    ASSERT_TRUE(glide) << "the list jumped";
    EXPECT_EQ(glide->duration(), 120);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_LT(bar->value(), glide->endValue().toInt()) << "the list jumped";
    ASSERT_TRUE(waitUntil([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(grid->selectedIndex(), grid->displayedCount() - 1);
}

// The header carries the product logo, the firm as FGLOBAL registers it (the session's until
// then), and the operator's e-mail read from the operators' list when the session has none.
TEST_F(ZevaTabsPageTest, TheHeaderShowsTheLogoTheFirmFromFglobalAndTheOperatorsEmail)
{
    // The session is given a wrong name and number on purpose. If the header went on showing them,
    // the comparison below would fail, so it proves that the firm's data came from the server.
    AppSession s = session();
    s.storedFirmName = QStringLiteral("Naziv iz prijave");
    s.storedFirmPib = QStringLiteral("999");
    ZevaTabsPage* page = open(s);
    auto* logo = page->findChild<QLabel*>(QStringLiteral("zevaLogo"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("ZUV logo"));
    EXPECT_EQ(logo->size(), QSize(108, 48));
    EXPECT_FALSE(logo->pixmap().isNull());
    auto* firm = page->findChild<QLabel*>(QStringLiteral("zevaFirmLine"));
    ASSERT_TRUE(firm);
    ASSERT_TRUE(waitUntil([&] { return firm->text().startsWith(QStringLiteral("Firma: Demo Trgovina")); })) << firm->text().toStdString();
    EXPECT_EQ(firm->text(), QStringLiteral("Firma: Demo Trgovina d.o.o., PIB: 101234569, Godina: 2026"));
    // One line that gives way with an ellipsis rather than widening the window; whole where it has
    // the room.
    auto* elided = qobject_cast<ZuvElidedLabel*>(firm);
    ASSERT_TRUE(elided) << "the firm line is cut with an ellipsis when its room ends";
    // The label may be made narrower than its text, so a long firm name does not set the least
    // width of the window. With room enough it still has to show the whole text.
    EXPECT_LT(firm->minimumSizeHint().width(), firm->fontMetrics().horizontalAdvance(firm->text()));
    EXPECT_FALSE(elided->isCut());
    EXPECT_EQ(elided->shownText(), firm->text());
    ASSERT_TRUE(waitUntil([&] { return page->headerInfoLines().first().contains(QStringLiteral("email: demo@example.invalid")); }))
        << page->headerInfoLines().first().toStdString();
    // The e-mail arrives apart from the first load, so the check that may still be running is
    // waited for before the test ends.
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
}

// A new note saved as a draft comes back to the register with its word in the status line.
TEST_F(ZevaTabsPageTest, ANoteSavedFromTheRegisterSaysWhereItWent)
{
    ZuvWidgetRules::ensureInstalled(); // Enter presses the focused button, as in the program
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    // This task lasts as long as the editor is open and is ready when the operator has saved or
    // left. It is kept in order to see the return to the register.
    QCoro::Task<void> making = page->newZevaDocument();
    ZevaEditor* editor = nullptr;
    // The editor is ready for use when its loading is over and the number of the note has been
    // filled in. Saving before that would send a draft without a number.
    ASSERT_TRUE(waitUntil([&] {
        editor = m_window->findChild<ZevaEditor*>();
        return editor && editor->isVisible() && !editor->loading() && !editor->field(QStringLiteral("broj_otpremnice"))->text().isEmpty();
    }));
    // A draft holds at least one line, as a note that is sent does.
    editor->addGoodsRow(QStringLiteral("1002"), QStringLiteral("Kifla"), QStringLiteral("KGM"), QStringLiteral("2.500"));
    editor->saveButton()->setFocus();
    QTest::keyClick(editor->saveButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return making.isReady(); })) << page->statusText().toStdString();
    EXPECT_EQ(page->statusText(), QStringLiteral("eOtpremnica je sačuvana u Pripremljene otpremnice."));
}

// Over the register, the editor's Ctrl+PgDn and Ctrl+Tab turn the editor's own tabs, never the
// register's boxes behind it; the keyboard stays in the editor's dialog, which is what keeps the
// desktop from taking Ctrl+Tab to switch windows.
TEST_F(ZevaTabsPageTest, TheEditorsTabKeysTurnItsOwnTabsNotTheRegistersBehindIt)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    // Remembered before the editor opens; each key pressed in the editor is afterwards checked
    // against it to see that the register behind has not moved.
    const int box = page->tabs()->currentIndex();
    QCoro::Task<void> making = page->newZevaDocument();
    ZevaEditor* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = m_window->findChild<ZevaEditor*>();
        // It is not enough that the editor is visible: the keys below go to whatever has the
        // focus, so the focus has to be inside the editor first.
        return editor && editor->isVisible() && QApplication::focusWidget() && editor->isAncestorOf(QApplication::focusWidget());
    }));
    EXPECT_TRUE(ZuvDialogSurface::of(QApplication::focusWidget()));
    // A reload of the register that ends while the editor is open leaves the keyboard in the editor.
    test::runTask(page->syncTodayAndReload());
    ASSERT_TRUE(QApplication::focusWidget() && editor->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(editor->tabs()->currentIndex(), 0);
    // The editor's tabs go from 0 to 1, then to 2 and back to 1, by three different keys. The
    // register's box is compared after each press, because a key handled in both places would turn
    // both.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(editor->tabs()->currentIndex(), 1);
    EXPECT_EQ(page->tabs()->currentIndex(), box) << "the register's box stays";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(editor->tabs()->currentIndex(), 2);
    EXPECT_EQ(page->tabs()->currentIndex(), box);
    ASSERT_TRUE(editor->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(editor->tabs()->currentIndex(), 1);
    EXPECT_EQ(page->tabs()->currentIndex(), box);
    editor->cancel();
    ASSERT_TRUE(waitUntil([&] { return making.isReady(); }));
    // Back on the register, its own keys turn its boxes again.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    // The remainder leads from the last box to the first, so the expected box is right wherever
    // the register stood at the start.
    EXPECT_EQ(page->tabs()->currentIndex(), (box + 1) % page->tabs()->count());
}

// A box's panel as drawn: its actions 190 x 34 with their marks and whole texts; while the register
// synchronises, the title line turns its busy mark and "Sinhronizacija", the search button and
// "Podešavanja" wait; with a filter the search button clears it under the filter-off mark.
TEST_F(ZevaTabsPageTest, TheBoxesActionsCarryTheirMarksAndWaitWhileTheRegisterSynchronises)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty() && !page->autoCheckRunning() && !page->syncing(); }));
    const auto button = [page](const char* name) { return page->findChild<QPushButton*>(QLatin1String(name)); };
    QPushButton* sync = button("zevaSyncIO");
    QPushButton* search = button("zevaSearchIO");
    QPushButton* settings = button("zevaSettingsIO");
    auto* busy = page->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaBusyIO"));
    ASSERT_TRUE(sync && search && settings && busy);
    EXPECT_TRUE(drawnWith(sync, ZuvIcon::Sync));
    EXPECT_EQ(search->text(), QStringLiteral("Pretraga / Filter"));
    EXPECT_TRUE(drawnWith(search, ZuvIcon::Search));
    EXPECT_TRUE(drawnWith(page->backButton(), ZuvIcon::Back));
    EXPECT_FALSE(busy->isVisible());
    QList<QWidget*> panel;
    for (const char* name : {"zevaSearchIO", "zevaDetailsIO", "zevaNewNoteIO", "zevaPreparedIO", "zevaSettingsIO"}) {
        QPushButton* b = button(name);
        ASSERT_TRUE(b && b->isVisible()) << name;
        EXPECT_EQ(b->size(), QSize(190, 34)) << name;
        panel.append(b);
    }
    EXPECT_EQ(page->backButton()->size(), QSize(190, 34));
    panel.append(page->backButton());
    // The check for cut or badly readable texts is repeated until it finds nothing, since the
    // layout may need a few rounds of events to settle. When the time runs out, the message lists
    // what is still wrong.
    EXPECT_TRUE(waitUntil([&] { return test::readabilityFaults(page, panel).isEmpty(); }))
        << test::readabilityFaults(page, panel).join(u'\n').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_box_panel"));

    page->fullReload(true, QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("Puna sinhronizacija eOtpremnica"));
    ASSERT_TRUE(waitUntil([&] { return page->syncing() && busy->isVisible() && busy->isAnimating(); }));
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(settings->isEnabled());
    // Looking at a document and going back do not interfere with a synchronisation, so these two
    // stay usable while the buttons that would start or change something wait.
    EXPECT_TRUE(button("zevaDetailsIO")->isEnabled());
    EXPECT_TRUE(page->backButton()->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_box_syncing"));
    QPushButton* stop = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (stop = shownStopButton()) != nullptr; }));
    // The run covers a whole year and is of no further interest once the waiting state has been
    // seen, so it is stopped rather than waited out. The stop also has to bring the buttons back,
    // which is checked next.
    stop->click();
    ASSERT_TRUE(waitUntil([&] { return !page->syncing(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(sync->isEnabled() && search->isEnabled() && settings->isEnabled());

    // One criterion is enough to make the box count as filtered, and the search button changes its
    // text and mark at once to offer the way back.
    test::runTask(page->applySearch(QStringLiteral("IO"), {{}, {QStringLiteral("Uspešno")}, {}, {}}));
    EXPECT_EQ(search->text(), QStringLiteral("Poništi filter"));
    EXPECT_TRUE(drawnWith(search, ZuvIcon::FilterOff));
    EXPECT_TRUE(test::readabilityFaults(page, {search}).isEmpty());
}

// The list's own keys: Page Down and Page Up move ten rows whatever the list's height, a held
// Arrow Down moves one row only, and only the main Enter opens the chosen document.
TEST_F(ZevaTabsPageTest, TheListPagesByTenRowsHeldArrowsStepOnceAndOnlyTheMainEnterOpens)
{
    // Low enough that fewer than ten rows are in view. A Page Down that moved by the visible page
    // would then stop short of row 10 and be told apart from the fixed ten rows.
    m_window->resize(1300, 560);
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty() && !page->autoCheckRunning() && !page->syncing(); }));
    ZuvTable* grid = page->grid(QStringLiteral("IO"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->displayedCount() == page->rows(QStringLiteral("IO")).size(); }));
    const int n = grid->displayedCount();
    // With 11 documents or more, ten rows down from row 0 is row 10 and still inside the list, so
    // the first step is not cut off at the end.
    ASSERT_GE(n, 11);
    test::settle();
    ASSERT_LT(grid->height(), 32 + 10 * 30) << "a list lower than ten rows tells ten from its page";
    grid->setFocus();
    test::press(Qt::Key_Home);
    ASSERT_EQ(grid->selectedIndex(), 0);
    // The steps build on one another from row 0: Page Down to 10, Page Up back to 0, Down to 1.
    // Held Down and held Page Down leave it at 1, a fresh Down goes to 2, and Page Up from 2 stops
    // at 0 because there are no ten rows above.
    const struct
    {
        Qt::Key key;
        bool held;
        int expected;
    } steps[] = {{Qt::Key_PageDown, false, std::min(10, n - 1)},
                 {Qt::Key_PageUp, false, 0},
                 {Qt::Key_Down, false, 1},
                 {Qt::Key_Down, true, 1},
                 {Qt::Key_Down, true, 1},
                 {Qt::Key_PageDown, true, 1},
                 {Qt::Key_Down, false, 2},
                 {Qt::Key_PageUp, false, 0}};
    for (const auto& step : steps) {
        test::press(step.key, Qt::NoModifier, step.held);
        EXPECT_EQ(grid->selectedIndex(), step.expected) << QKeySequence(step.key).toString().toStdString() << (step.held ? " held" : "");
    }
    // The keypad's Enter opens nothing; the main one opens the document's detail.
    test::press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << "the keypad's Enter opened something";
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) != nullptr; }));
    // The dialog is looked up again and closed without a result, and the test waits until it has
    // gone, so that TearDown does not delete the page under an open dialog.
    ZuvDialogSurface::topmost(m_window.get())->finish(false);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr && !page->syncing(); }));
}

// The bottom panel of a box as drawn: 126 high, its type choices 150 wide each, each taken by a
// press anywhere on it, beside the label too; they stay usable while the register synchronises.
TEST_F(ZevaTabsPageTest, TheBottomPanelHoldsItsTypeChoicesAtTheirWidthTakenByAPressAnywhere)
{
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty() && !page->autoCheckRunning() && !page->syncing(); }));
    auto* panel = page->findChild<QWidget*>(QStringLiteral("zevaBottomIO"));
    auto* tipBox = page->findChild<QGroupBox*>(QStringLiteral("zevaTipIO"));
    ASSERT_TRUE(panel && tipBox);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->height() > 0; }));
    const QList<QRadioButton*> radios = tipBox->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    // The group of type choices and the six buttons make seven parts. Each is checked against all
    // that follow it, which gives 21 pairs at each width.
    QList<QWidget*> shown{tipBox};
    for (const char* name : {"zevaSearchIO", "zevaDetailsIO", "zevaNewNoteIO", "zevaPreparedIO", "zevaSettingsIO", "zevaBackIO"})
        shown.append(page->findChild<QPushButton*>(QLatin1String(name)));
    // At the page's own width the choices are 150 each; at its smallest they give way before
    // anything overlaps. Either way every action stands whole inside the panel, none over another.
    for (const int width : {1500, 1250}) {
        m_window->resize(width, 860);
        ASSERT_TRUE(waitUntil([&] { return m_window->width() == width; }))
            << width << ": " << m_window->width() << " min " << m_window->minimumSizeHint().width() << " page " << page->width();
        test::settle();
        EXPECT_EQ(panel->height(), 126) << width;
        if (width == 1500) {
            for (QRadioButton* radio : radios)
                EXPECT_EQ(radio->width(), 150) << radio->text().toStdString();
            EXPECT_TRUE(test::readabilityFaults(page, {radios.begin(), radios.end()}).isEmpty())
                << test::readabilityFaults(page, {radios.begin(), radios.end()}).join(u'\n').toStdString();
        } else {
            // Narrower, each still holds its mark and its whole label.
            for (QRadioButton* radio : radios)
                EXPECT_GE(radio->width(), radio->minimumSizeHint().width()) << radio->text().toStdString();
        }
        for (int i = 0; i < shown.size(); ++i) {
            // Positions are converted to the panel's coordinates, as the parts have different
            // parents and their own geometry could not be compared. The same rectangle serves for
            // both checks: inside the panel, and clear of the others.
            const QRect a(shown[i]->mapTo(panel, QPoint()), shown[i]->size());
            EXPECT_TRUE(panel->rect().contains(a)) << width << " " << shown[i]->objectName().toStdString();
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(a.intersects(QRect(shown[j]->mapTo(panel, QPoint()), shown[j]->size())))
                    << width << " " << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        }
        EXPECT_LE(page->mapTo(m_window.get(), QPoint(page->width(), 0)).x(), width) << "the page fits its window";
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_box_bottom_panel_") + QString::number(width));
    }

    // A press at the right end of "Interne", past its label, chooses it.
    QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(radios[2]->width() - 4, radios[2]->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return page->tipIndex() == 2 && radios[2]->isChecked(); }));
    page->fullReload(true, QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("Puna sinhronizacija eOtpremnica"));
    ASSERT_TRUE(waitUntil([&] { return page->syncing(); }));
    for (QRadioButton* radio : radios)
        EXPECT_TRUE(radio->isEnabled()) << radio->text().toStdString();
    QPushButton* stop = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (stop = shownStopButton()) != nullptr; }));
    // Stopped here so that TearDown does not have to sit through a run over a whole year.
    stop->click();
    ASSERT_TRUE(waitUntil([&] { return !page->syncing(); }));
}

// Opened in a window of its own, the page gives it its size: at least 1250 x 720 and 1500 x 860
// within the screen, centred; left by "Vrati se unazad" with Ctrl held, the size it had is kept
// under the page's name for the next opening, and without Ctrl it is not.
TEST_F(ZevaTabsPageTest, TheWindowTakesThePagesOwnSizeAndKeepsTheOneLeftWithCtrl)
{
    // The fixture keeps the page from sizing its window; this test needs exactly that, so it
    // replaces the override held in the member.
    m_sizes = ZevaTabsPage::setSizesMainWindow(true);
    AppSession s = session();
    // A device name of its own keeps the remembered size apart from that of other tests. What an
    // earlier run may have left is cleared before the first opening, otherwise the window would
    // not come up at the page's own size.
    s.deviceId = QStringLiteral("zeva-window-device");
    const ZuvDesktopSession desktop = zuvDesktopSession(s);
    (void)TableWindowPreferences::clear(desktop, QStringLiteral("_ZevaTabsPageState"), {}, QStringLiteral("window"));
    // The page becomes a window of its own here, although it belongs to the test's window. m_page
    // is not set, so TearDown does not wait for it; that is why the runs are waited for in this
    // helper.
    const auto openWindow = [&] {
        auto* page = new ZevaTabsPage(s);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setParent(m_window.get(), Qt::Window);
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->loading() && !page->autoCheckRunning() && !page->syncing(); }));
        return QPointer<ZevaTabsPage>(page);
    };
    // Ctrl is given both as a key held down and as a part of the click, so the page sees it
    // whichever of the two it asks. After the way back the page may be hidden or already deleted
    // by its own close; the delete copes with both, since the pointer is then null.
    const auto leave = [](QPointer<ZevaTabsPage>& page, Qt::KeyboardModifiers held) {
        if (held)
            QTest::keyPress(page.data(), Qt::Key_Control);
        QTest::mouseClick(page->backButton(), Qt::LeftButton, held);
        if (held)
            QTest::keyRelease(page.data(), Qt::Key_Control);
        ASSERT_TRUE(waitUntil([&] { return !page || !page->isVisible(); }));
        delete page.data();
    };
    QPointer<ZevaTabsPage> page = openWindow();
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    const QRect free = page->screen()->availableGeometry();
    const QSize frame = page->frameGeometry().size() - page->size();
    // The expected size is worked out like the page's: 1500 x 860 fitted to the desktop, then held
    // within the free screen less the window's frame. With 1280 x 800 free and a frame of 10 x 30,
    // it can be at most 1270 x 770.
    const QSize large = TableWindowPreferences::fit(QSizeF(1500, 860), available).toSize().boundedTo(free.size() - frame);
    EXPECT_TRUE(waitUntil([&] { return page->size() == large; })) << page->width() << "x" << page->height();
    EXPECT_GE(page->minimumWidth(), std::min(1250, large.width()));
    EXPECT_TRUE(free.contains(page->frameGeometry())) << page->x() << "," << page->y();
    test::saveScreenshot(page, QStringLiteral("zeva_window_large"));

    // Without Ctrl nothing is remembered; with it the size the user gave the window: smaller than the
    // page's own, never below what its content needs.
    page->setMinimumSize(0, 0);
    page->resize(700, 500);
    // Only the height is waited for, because the content may not let the width go down to 700.
    // What the window really got is taken as the given size on the next line.
    ASSERT_TRUE(waitUntil([&] { return page->height() == 500; })) << page->width() << "x" << page->height();
    const QSize given = page->size();
    ASSERT_NE(given, large);
    // Left without Ctrl, so nothing may be stored. The next opening then has to come up at the
    // page's own size again, although the window was last seen smaller.
    leave(page, Qt::NoModifier);
    EXPECT_FALSE(TableWindowPreferences::loadSize(desktop, QStringLiteral("_ZevaTabsPageState"), {}, {}, QStringLiteral("window")));
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->size() == large; })) << page->width() << "x" << page->height();
    page->setMinimumSize(0, 0);
    page->resize(given);
    ASSERT_TRUE(waitUntil([&] { return page->size() == given; }));
    // Wider than the desktop's margins allow, yet inside the screen: the user's own full width.
    const QSize wide(free.width() - frame.width(), given.height());
    // The width has to exceed the desktop's margins, or the test would not show that a size the
    // user chose is kept as it is and not trimmed to them.
    ASSERT_GT(wide.width(), available.width());
    page->setMinimumSize(1, 1);
    page->resize(wide);
    ASSERT_TRUE(waitUntil([&] { return page->size() == wide; })) << page->width() << "x" << page->height();
    leave(page, Qt::ControlModifier);
    EXPECT_EQ(TableWindowPreferences::loadSize(desktop, QStringLiteral("_ZevaTabsPageState"), {}, {}, QStringLiteral("window")),
              std::optional<QSizeF>(QSizeF(wide)));
    // Reopened, the window takes the kept size, not the page's own.
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->size() == wide; }))
        << page->width() << "x" << page->height() << " kept " << wide.width() << "x" << wide.height();
    delete page.data();
    (void)TableWindowPreferences::clear(desktop, QStringLiteral("_ZevaTabsPageState"), {}, QStringLiteral("window"));
}

// The question of the missing period as the operator meets it at opening: "Ne sada" and "Pokreni",
// the latter under the synchronisation mark; "Ne sada" by its key leaves the register as it was.
TEST_F(ZevaTabsPageTest, TheMissingPeriodQuestionRunsUnderTheSynchronisationMark)
{
    // Without the hook the page puts up its real dialog, whose buttons the test then finds by
    // their texts. Nothing is recorded in m_asked in this case.
    ZevaTabsPage::questions().confirm = nullptr;
    ZevaTabsPage* page = open(session());
    // The button disappears together with its dialog. The guarded pointer lets the wait after "Ne
    // sada" accept either state, hidden or deleted.
    QPointer<QPushButton> run;
    ASSERT_TRUE(waitUntil([&] { return (run = zeva::test::buttonWithText(m_window.get(), QStringLiteral("Pokreni"))) && run->isVisible(); }));
    QPushButton* later = zeva::test::buttonWithText(m_window.get(), QStringLiteral("Ne sada"));
    ASSERT_NE(later, nullptr);
    ASSERT_FALSE(run->icon().isNull());
    // The mark's glyph; its colour follows the button's label (white, or the focus mark's text).
    EXPECT_EQ(zuvIconGlyph(run->icon()), std::optional<ZuvIcon>(ZuvIcon::Sync));
    EXPECT_TRUE(later->icon().isNull());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_missing_period_question"));
    later->setFocus();
    QTest::keyClick(later, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !run || !run->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning() && !page->syncing(); }));
    EXPECT_EQ(page->boxTitle(QStringLiteral("IO")), QStringLiteral("Izlazne otpremnice (11)"));
}

// The warehouse picker as the operator meets it: the title, the field under its label at its
// width, "- Nedodeljeno -" first for a document without a warehouse; "Odustani" by its key changes
// nothing, a warehouse chosen by the arrow key and "Zapamti" reach the confirmation.
TEST_F(ZevaTabsPageTest, TheWarehousePickerOffersTheWarehousesUnderItsLabel)
{
    // Only the picker is the real dialog here. The confirmation still goes through the fixture's
    // hook, so it can be counted in m_asked and answered from m_answers.
    ZevaTabsPage::questions().pickWarehouse = nullptr;
    ZevaTabsPage* page = open(session());
    ASSERT_TRUE(waitUntil([&] { return !m_asked.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning(); }));
    m_asked.clear();
    // The two passes differ in more than their width: at 1300 the picker is left by "Odustani", at
    // 640 a warehouse is chosen and the confirmation declined. Neither stores anything, so the
    // second pass finds the same document still unassigned.
    for (const int width : {1300, 640}) {
        m_window->resize(width, 820);
        const ZevaRow unassigned = rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00033-2026"));
        ASSERT_EQ(unassigned.sifoj, QString());
        QCoro::Task<void> changing = page->changeRowWarehouse(QStringLiteral("IO"), unassigned);
        QPointer<ZuvConfirmDialog> dialog;
        // Among the confirm dialogs in the window the right one is known by its visible title. The
        // search is repeated because the dialog is built and shown a little after the call.
        ASSERT_TRUE(waitUntil([&] {
            for (ZuvConfirmDialog* d : m_window->findChildren<ZuvConfirmDialog*>())
                if (d->isVisible())
                    for (QLabel* l : d->findChildren<QLabel*>())
                        if (l->isVisible() && l->text() == QStringLiteral("Magacin dokumenta"))
                            dialog = d;
            return dialog != nullptr;
        }));
        auto* combo = dialog->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(waitUntil([&] { return combo->isVisible() && combo->hasFocus(); })) << "the field takes the keys";
        // The field keeps its width of 420 in the window of 640 too, where there is much less room
        // for the dialog.
        EXPECT_GE(combo->width(), 420);
        EXPECT_EQ(combo->currentText(), QStringLiteral("- Nedodeljeno -"));
        ASSERT_GE(combo->count(), 2);
        EXPECT_EQ(combo->itemText(combo->findData(QStringLiteral("3"))), QStringLiteral("3 - Maloprodaja Liman"));
        bool labelled = false;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            labelled = labelled || (l->isVisible() && l->text() == QStringLiteral("Magacin"));
        EXPECT_TRUE(labelled);
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_warehouse_picker_%1").arg(width));
        if (width == 1300) {
            QPushButton* cancel = zeva::test::buttonWithText(dialog, QStringLiteral("Odustani"));
            ASSERT_NE(cancel, nullptr);
            cancel->setFocus();
            QTest::keyClick(cancel, Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return changing.isReady(); }));
            EXPECT_TRUE(m_asked.isEmpty()) << "no confirmation after Odustani";
            EXPECT_EQ(rowNumbered(QStringLiteral("IO"), QStringLiteral("01/00033-2026")).sifoj, QString());
            continue;
        }
        // Goes down one entry at a time until warehouse 3 is reached, and stops at the last entry
        // if it is not there. The check that follows then fails, where an open-ended loop would
        // hang.
        while (combo->itemData(combo->currentIndex()).toString() != QStringLiteral("3") && combo->currentIndex() + 1 < combo->count())
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), QStringLiteral("3 - Maloprodaja Liman"));
        // The confirmation is declined on purpose: the test wants to see that it is reached with
        // the right text, not to change the document.
        m_answers = {false};
        QPushButton* keep = zeva::test::buttonWithText(dialog, QStringLiteral("Zapamti"));
        ASSERT_NE(keep, nullptr);
        keep->setFocus();
        QTest::keyClick(keep, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return changing.isReady(); }));
        EXPECT_EQ(m_asked, QStringList{QStringLiteral("Potvrda magacina")});
        EXPECT_EQ(m_texts.last(), QStringLiteral("Dokument: 01/00033-2026\n\nTrenutno: Nedodeljeno\nNovo: 3 - Maloprodaja Liman\n\n"
                                                 "Da li želite da upišete ovaj magacin?"));
    }
}
