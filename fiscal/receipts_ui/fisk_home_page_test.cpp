// The receipts page as the demo operator meets it: real widgets offscreen over the real zuv_server
// and the real local database, clicks and keys sent, texts read back.

#include "fiscal/receipts_ui/fisk_home_page.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_date_picker_dialog.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_single_document.h"

#include "fiscal/receipts/fisk_receipt_saved.h"
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "fiscal/receipts_ui/fisk_test_support.h"
#include "app/server/api_client.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QProcess>
#include <QTabWidget>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <tuple>

namespace zuv {
namespace {

using test::dialogButton;
using test::shownNamed;
using test::waitUntil;
using test::ZuvServerProcess;

// Drives one page object per test through clicks, key events and direct calls, and judges it by
// its accessors, its named labels and pixels grabbed from its widgets. The fixture's open()
// returns once the first load has ended, so a test starts from a filled page. Loads, dialogs and
// focus changes finish in the event loop, which is why steps that depend on them wait with
// waitUntil. The server is shared by the tests of a suite, so faults set on it are cleared again
// in the test that set them. Receipts are told apart by their PFR, and the four constants here
// name the four rows the demo session lists.
const QString kPosted = QStringLiteral("X7K2M9P4-X7K2M9P4-1021");
const QString kOpen = QStringLiteral("Q3W8E5R1-Q3W8E5R1-2210");
const QString kRefund = QStringLiteral("Q3W8E5R1-Q3W8E5R1-2231");
// The demo's oldest receipt, kept with its XML.
const QString kWithXml = QStringLiteral("K4L7N2P8-K4L7N2P8-3105");

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the content, and indexOf() on it gives the row a receipt should have in the table.
QStringList pfrs(const QList<FiskReceipt>& rows)
{
    QStringList out;
    for (const FiskReceipt& r : rows)
        out.append(r.pfr());
    return out;
}

// Runs a tool to its end, waiting up to 60 seconds, and returns its whole standard output followed
// by its standard error, read as UTF-8. With both in one text, a failed expectation that prints it
// also shows what the tool complained about. The exit code is handed back on request; callers that
// judge by the text leave the pointer null.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Puts the page into the base fixture's window. Tests that need the page somewhere else, such as
// inside an inner window, set m_page themselves and still get the same clean-up.
class FiskHomePageTest : public test::FiskScreenTest
{
protected:
    // The page goes first, while everything the base fixture takes down is still there. The
    // pointer is null when a test opened no page or when the page was already deleted, and
    // deleting null does nothing.
    void TearDown() override
    {
        delete m_page;
        FiskScreenTest::TearDown();
    }

    // Opens the local database for the given session, then builds the page and waits for it to
    // fill. It never calls load(): the page starts its first load by itself, and the wait ends
    // when at least one load has been counted and none is running. Since the count starts at zero,
    // waiting for busy() alone could succeed before that load had begun.
    FiskHomePage* open(const AppSession& s = session())
    {
        openLocalDb(s);
        m_page = new FiskHomePage(s, false);
        m_window->setLayout(new QVBoxLayout);
        m_window->layout()->addWidget(m_page);
        m_page->show();
        // The page's own message is printed on a timeout, because a load that failed leaves its
        // reason there.
        EXPECT_TRUE(waitUntil([this] { return m_page->loadCount() >= 1 && !m_page->busy(); })) << m_page->message().toStdString();
        return m_page;
    }

    // Tab from the list to "Očitaj novi račun", Enter.
    static void readByKeys(FiskHomePage* page)
    {
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, so that the test stops too.
        QPushButton* read = page->button(QStringLiteral("Očitaj novi račun"));
        ASSERT_NE(read, nullptr);
        // Each Tab goes to whatever has the focus at that moment, so the walk follows the real tab
        // order. Some widget must have the focus beforehand, which is why callers wait for the
        // list to get it. Ten steps bound the loop should the button be out of reach.
        for (int i = 0; i < 10 && QApplication::focusWidget() != read; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), read);
        QTest::keyClick(read, Qt::Key_Return);
    }

    // Becomes null when the page is deleted by whatever owns it, the layout having made it a child
    // of the window, so TearDown() cannot delete it twice.
    QPointer<FiskHomePage> m_page;
};

// Walks one page through no filter, a refused filter, a filter that fits two receipts, one that
// fits none, and back to no filter.
TEST_F(FiskHomePageTest, ListsTheFirmsReceiptsNewestFirstAndNarrowsThemByTheFilter)
{
    FiskHomePage* page = open();
    EXPECT_EQ(page->message(), QString());
    EXPECT_EQ(pfrs(page->shown()), (QStringList{kRefund, kOpen, kPosted, kWithXml}));
    // The page opens with the keyboard on its list, not on the way back.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Nobody has clicked yet: the page chooses the first row, the newest receipt, by itself once
    // the list is filled.
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->selected()->pfr(), kRefund);
    QLabel* summary = page->findChild<QLabel*>(QStringLiteral("fiskFilterSummary"));
    // Without a filter the line gives the total. With one it changes to shown out of total, as in
    // "2 od 4" further down.
    EXPECT_EQ(summary->text(), QStringLiteral("Filter: nije postavljen  |  Ukupno računa: 4"));
    EXPECT_FALSE(page->button(QStringLiteral("Poništi"))->isEnabled());

    // A period that ends before it starts is refused in the dialog, which stays open.
    test::click(page->button(QStringLiteral("Pretraga / Filter")));
    QLineEdit* from = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (from = shownNamed<QLineEdit>(QStringLiteral("fiskFilterFrom"))) != nullptr; }));
    // The two days are written in different forms on purpose. The short 1.6.26 has to be read as
    // 01.06.2026, one day before 02.06.2026, for the period to count as reversed and give this
    // very message.
    from->setText(QStringLiteral("02.06.2026"));
    shownNamed<QLineEdit>(QStringLiteral("fiskFilterTo"))->setText(QStringLiteral("1.6.26"));
    test::click(dialogButton(QStringLiteral("Pretraga")));
    QLabel* error = shownNamed<QLabel>(QStringLiteral("fiskFilterError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Period nije ispravan: datum od je veći od datuma do."));

    // The same open dialog is corrected, so the field pointers are still valid. An empty end
    // leaves the period open, which the summary writes as three dots after the start.
    from->setText(QStringLiteral("1.2.26"));
    shownNamed<QLineEdit>(QStringLiteral("fiskFilterTo"))->setText(QString());
    shownNamed<QLineEdit>(QStringLiteral("fiskFilterName"))->setText(QStringLiteral("rešenja"));
    test::click(dialogButton(QStringLiteral("Pretraga")));
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskFilterDialog")) == nullptr; }));
    // The start of 01.02.2026 drops the posted receipt, dated 14.01.2026, and the oldest one
    // before it. The two that stay keep their newest-first order.
    EXPECT_EQ(pfrs(page->shown()), (QStringList{kRefund, kOpen}));
    EXPECT_EQ(summary->text(), QStringLiteral("Filter: Period: 01.02.2026 - ... | Naziv: rešenja  |  Prikazano: 2 od 4"));
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_filter"));

    // Set directly, without the dialog, to a value that matches no receipt. An empty list must
    // also give up the chosen receipt, and its text speaks of the filter, unlike the text for a
    // firm that has no receipts at all.
    page->setFilter(FiskFilter{{}, {}, QStringLiteral("999"), {}});
    EXPECT_TRUE(page->shown().isEmpty());
    EXPECT_FALSE(page->selected());
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("fiskEmpty"))->text(), QStringLiteral("Nema fiskalnih računa za zadati filter."));
    // Clearing narrows nothing away any more: the four receipts come back from the rows the page
    // still holds.
    test::click(page->button(QStringLiteral("Poništi")));
    EXPECT_EQ(page->shown().size(), 4);
}

// Opens the reading dialog and leaves it without reading anything, by keys alone, to see where the
// keyboard ends up.
TEST_F(FiskHomePageTest, AfterReadingANewReceiptTheKeyboardIsBackOnTheList)
{
    FiskHomePage* page = open();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }));
    ASSERT_NO_FATAL_FAILURE(readByKeys(page));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownNamed(QStringLiteral("fiskReadDialog"))) != nullptr; }));
    // The dialog being visible is not enough: the Tabs below go to the focus widget, and until the
    // focus has moved inside they would walk the page behind the dialog.
    ASSERT_TRUE(waitUntil([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }));
    // "Izlaz" by Tab and Enter: the list has the keyboard again.
    QPushButton* leave = test::dialogButton(QStringLiteral("Izlaz"));
    ASSERT_NE(leave, nullptr);
    for (int i = 0; i < 12 && QApplication::focusWidget() != leave; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), leave);
    QTest::keyClick(leave, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskReadDialog")) == nullptr; }));
    // Waited for rather than read at once, as the focus may return a little after the dialog has
    // gone from the screen.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The page with a verification site of its own, so that a receipt can be read by its link.
class FiskHomePageReadingTest : public FiskHomePageTest
{
protected:
    // The base comes first because it brings up the server whose data directory the site is
    // started with. These functions are static, so this one hides the base's and has to call it by
    // name.
    static void SetUpTestSuite()
    {
        FiskScreenTest::SetUpTestSuite();
        test::FiskOwnVerificationSite::start(s_server->dataDir());
    }
    // The reverse of the start: the site stops before the base takes down the server it was
    // started for.
    static void TearDownTestSuite()
    {
        test::FiskOwnVerificationSite::stop();
        FiskScreenTest::TearDownTestSuite();
    }
    // The site runs for the whole suite, but pointing at it is repeated for each test, after the
    // base fixture's own set-up.
    void SetUp() override
    {
        FiskHomePageTest::SetUp();
        test::FiskOwnVerificationSite::pointAt();
    }
};

// A receipt read by its link and saved with "Snimi" is the list's choice afterwards, the keyboard
// back on the list.
TEST_F(FiskHomePageReadingTest, TheReceiptJustSavedIsTheChoiceOfTheList)
{
    // The PFR of the receipt that the site serves under the link used below.
    const QString pfr = QStringLiteral("AB12CD34-AB12CD34-3101");
    FiskHomePage* page = open();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }));
    ASSERT_TRUE(page->selected());
    // Another receipt must be chosen beforehand, or the check after saving would pass without the
    // save having chosen anything.
    ASSERT_NE(page->selected()->pfr(), pfr);
    ASSERT_NO_FATAL_FAILURE(readByKeys(page));
    FiskReadDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownNamed<FiskReadDialog>(QStringLiteral("fiskReadDialog"))) != nullptr; }));
    QLineEdit* field = dialog->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    // A scanner types into whichever field has the focus. The dialog has to give it to the link
    // field by itself, so the test waits for that and does not set it.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The link typed as keys and ended with Enter is what a scanner in keyboard mode sends.
    QTest::keyClicks(field, test::FiskOwnVerificationSite::site()->link(QStringLiteral("pp-demo")));
    QTest::keyClick(field, Qt::Key_Return);
    // Both conditions are needed: the data show that the receipt was verified, and the idle dialog
    // that nothing still holds back saving.
    ASSERT_TRUE(waitUntil([&] { return dialog->verifiedData().has_value() && !dialog->busy(); })) << dialog->errorText().toStdString();
    QPushButton* save = dialog->actionButton(QStringLiteral("Snimi"));
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
    // Clicked: an Enter this soon after the scan would count as the scanner's own line end.
    test::click(save);
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskReadDialog")) == nullptr; }));
    // The waits follow the order of events: the dialog closes, the page loads the new receipt into
    // its list, and then the choice moves to it. Looking at the choice earlier would find the old
    // one.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && pfrs(page->shown()).contains(pfr); }));
    ASSERT_TRUE(waitUntil([&] { return page->selected() && page->selected()->pfr() == pfr; }))
        << (page->selected() ? page->selected()->pfr().toStdString() : std::string("none"));
    // The page's chosen receipt and the table's highlighted row are kept separately, so it is
    // checked that both point at the same receipt.
    EXPECT_EQ(page->table()->selectedIndex(), int(pfrs(page->shown()).indexOf(pfr)));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_saved_receipt_chosen"));
    // The receipt went to the server, which outlives this test. It is deleted there directly, not
    // through the page, so that it does not stay behind for a test that counts the demo's
    // receipts. The call is waited for, as the test ends here.
    server::ApiClient(s_server->url()).fiskDelete(ZuvServerProcess::demoFirmId(), pfr, QStringLiteral("2026"), session().token).waitForFinished();
}

// The keyboard date picker on screen, or none.
QDialog* shownDatePicker()
{
    // Looks through every widget of the application, so the caller need not know the picker's
    // parent. The visibility check passes over a picker that has been closed but not yet
    // destroyed.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvKeyboardDatePicker*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The period's days are typed over the date mask and picked with F2, by keys.
TEST_F(FiskHomePageTest, ThePeriodIsTypedOverTheDateMaskAndPickedWithF2)
{
    FiskHomePage* page = open();
    test::click(page->button(QStringLiteral("Pretraga / Filter")));
    QLineEdit* from = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (from = shownNamed<QLineEdit>(QStringLiteral("fiskFilterFrom"))) != nullptr; }));
    from->setFocus();
    QTest::keyClicks(from, QStringLiteral("05062026"));
    EXPECT_EQ(from->text(), QStringLiteral("05.06.2026")) << "the digits fill the mask, the dots are stepped over";
    QTest::keyClicks(from, QStringLiteral("x"));
    EXPECT_EQ(from->text(), QStringLiteral("05.06.2026")) << "a letter is refused";

    QLineEdit* to = shownNamed<QLineEdit>(QStringLiteral("fiskFilterTo"));
    to->setText(QStringLiteral("30.06.2026"));
    to->setFocus();
    QTest::keyClick(to, Qt::Key_F2);
    QDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = shownDatePicker()) != nullptr; }));
    // One day to the right of 30.06.2026 crosses the end of the month. A picker that opened on
    // today's date, or that stopped at the month's last day, would not give 01.07.2026.
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Return);
    // Waits for any change and not for the right day, so that a wrong day is reported by the
    // comparison below instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return to->text() != u"30.06.2026"; }));
    EXPECT_EQ(to->text(), QStringLiteral("01.07.2026")) << "the day after the one the field held";
    // The picker offers the days from 1 January 2020 to 1 January 2100 only.
    for (const auto& [held, key, wanted] : {std::tuple{"01.01.2020", Qt::Key_Left, "01.01.2020"}, std::tuple{"01.01.2100", Qt::Key_Right, "01.01.2100"},
                                            std::tuple{"02.01.2020", Qt::Key_Left, "01.01.2020"}}) {
        // In the first two rounds the held day is a limit itself and the step beyond it must not
        // move. The third steps from 02.01.2020 to 01.01.2020, which shows that the limit is still
        // a day that can be picked.
        to->setText(QString::fromLatin1(held));
        to->setFocus();
        QTest::keyClick(to, Qt::Key_F2);
        ASSERT_TRUE(waitUntil([&] { return (picker = shownDatePicker()) != nullptr; })) << held;
        auto* days = qobject_cast<ZuvKeyboardDatePicker*>(picker);
        ASSERT_TRUE(days);
        // Needed because two of the rounds expect the same text that was put in: without this
        // check they would pass even if the picker had opened on another day and handed nothing
        // back.
        ASSERT_EQ(days->selectedDate(), QDate::fromString(QString::fromLatin1(held), QStringLiteral("dd.MM.yyyy"))) << held;
        QTest::keyClick(picker, key);
        QTest::keyClick(picker, Qt::Key_Return);
        // The picker must be gone before the next round, or shownDatePicker() could find this one
        // again and the keys would go to it.
        ASSERT_TRUE(waitUntil([&] { return shownDatePicker() == nullptr; })) << held;
        EXPECT_TRUE(waitUntil([&] { return to->text() == QString::fromLatin1(wanted); })) << held << " gave " << to->text().toStdString();
    }
    // Leaves the filter dialog without applying the days typed for the test.
    test::click(dialogButton(QStringLiteral("Odustani")));
}

// Beside each period field a calendar button ("Odaberi datum") picks the day into that field.
TEST_F(FiskHomePageTest, TheCalendarButtonBesideAPeriodFieldPicksItsDay)
{
    FiskHomePage* page = open();
    test::click(page->button(QStringLiteral("Pretraga / Filter")));
    QLineEdit* from = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (from = shownNamed<QLineEdit>(QStringLiteral("fiskFilterFrom"))) != nullptr; }));
    from->setText(QStringLiteral("10.06.2026"));
    // Both buttons are checked for their look and tip; the picking itself is tried below on the
    // start field.
    for (const char* name : {"fiskFilterFromCalendar", "fiskFilterToCalendar"}) {
        auto* calendar = shownNamed<QToolButton>(QString::fromLatin1(name));
        ASSERT_NE(calendar, nullptr) << name;
        EXPECT_EQ(calendar->toolTip(), QStringLiteral("Odaberi datum"));
        // The set's calendar, painted, where a character drew an empty box.
        EXPECT_TRUE(calendar->text().isEmpty()) << name;
        EXPECT_TRUE(test::showsIcon(calendar, ZuvIcon::Calendar)) << name;
        EXPECT_TRUE(test::paintsItsIcon(calendar)) << name;
    }
    test::saveScreenshot(from->window(), QStringLiteral("fisk_filter_calendar"));
    test::click(shownNamed<QToolButton>(QStringLiteral("fiskFilterFromCalendar")));
    QDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = shownDatePicker()) != nullptr; }));
    // One day to the left of the 10.06.2026 held by the field gives 09.06.2026, so the picker
    // opened from this button begins at the field's own day and writes back into the same field.
    QTest::keyClick(picker, Qt::Key_Left);
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return from->text() == u"09.06.2026"; })) << from->text().toStdString();
    test::click(dialogButton(QStringLiteral("Odustani")));
}

// A wheel turn over a receipt moves the selection by one row instead of scrolling; at the last
// row it stays there.
TEST_F(FiskHomePageTest, TheWheelOverAReceiptMovesTheSelection)
{
    // The choice starts on the first of four rows, which leaves three rows to go down.
    FiskHomePage* page = open();
    ZuvTable* table = page->table();
    ASSERT_TRUE(page->selected());
    ASSERT_EQ(page->selected()->pfr(), kRefund);
    // The rectangle is in the coordinates of the viewport, which is also the widget the wheel
    // event is sent to.
    const QPoint overRow = table->cellRect(0, 1).center();
    // Sends one wheel notch, 120 units of angle and no pixel distance, and tells whether the table
    // accepted it. An accepted event is one the table used itself and did not leave to a parent to
    // scroll by. A negative delta moves down the list.
    const auto turn = [&](int delta) {
        QWheelEvent wheel(overRow, table->viewport()->mapToGlobal(overRow), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        return wheel.isAccepted();
    };
    EXPECT_TRUE(turn(-120));
    ASSERT_TRUE(waitUntil([&] { return page->selected() && page->selected()->pfr() == kOpen; }));
    EXPECT_TRUE(turn(120));
    ASSERT_TRUE(waitUntil([&] { return page->selected() && page->selected()->pfr() == kRefund; }));
    // Three notches reach the last row, so the other three of the six meet the end of the list,
    // where the choice has to stay without wrapping to the top.
    for (int i = 0; i < 6; ++i)
        turn(-120);
    ASSERT_TRUE(waitUntil([&] { return page->selected() && page->selected()->pfr() == kWithXml; }));
    EXPECT_EQ(QApplication::focusWidget(), table);
}

// The header scrolls away with the receipts: at the last receipt the top of the list shows rows,
// and the first receipt chosen again stands at the top with the header still out of view.
TEST_F(FiskHomePageTest, TheHeaderScrollsAwayWithTheReceipts)
{
    // Low enough that four receipts under the header do not fit.
    m_window->resize(1300, 340);
    FiskHomePage* page = open();
    ZuvTable* table = page->table();
    QScrollBar* bar = table->verticalScrollBar();
    // The range has to be larger than the header, or the header could not leave the view
    // completely and the checks below would mean nothing. The failure text gives the sizes needed
    // to see why the list did not scroll.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > table->headerHeight(); }))
        << "the list must scroll: " << table->displayedCount() << " rows in " << table->viewport()->height() << " " << m_window->height();
    // Position 0 is the one with the header in view. It is set explicitly because the list may
    // stand elsewhere, just as Home below leaves it one header height further down.
    bar->setValue(0);
    // Takes the colour of one pixel near the top of the viewport, halfway across. That is enough
    // to tell the header from a row, as the colour of the header is read first and the later ones
    // are compared with it.
    const auto topStrip = [&] {
        const QImage shown = table->viewport()->grab().toImage();
        return QColor(shown.pixel(shown.width() / 2, 2));
    };
    const QColor header = topStrip();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_NE(topStrip(), header) << "the header stayed at the top";
    // The last receipt ends where the list does.
    EXPECT_EQ(table->cellRect(table->displayedCount() - 1, 0).bottom() + 1, table->viewport()->height());
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_header_scrolled_away"));
    QTest::keyClick(table, Qt::Key_Home);
    // Home does not go to position 0 but to the header's height. There row 0 has its top at 0 and
    // the header lies just above the visible part.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == table->headerHeight(); }));
    EXPECT_EQ(table->cellRect(0, 0).top(), 0);
    EXPECT_NE(topStrip(), header);
    // The header is scrolled out and not hidden: moving the bar back to 0 shows it again.
    bar->setValue(0);
    EXPECT_EQ(topStrip(), header);
}

TEST_F(FiskHomePageTest, APostedReceiptCannotBeDeletedAndAnUnpostedOneIsAfterTheQuestion)
{
    FiskHomePage* page = open();
    QPushButton* remove = page->button(QStringLiteral("Obriši račun"));
    page->selectPfr(kPosted);
    EXPECT_FALSE(remove->isEnabled());
    // The button exists just where posting is offered. Where it does, a posted receipt leaves it
    // enabled, unlike the delete button.
    EXPECT_TRUE(page->button(QStringLiteral("eKnjiženje")) == nullptr || page->button(QStringLiteral("eKnjiženje"))->isEnabled());

    page->selectPfr(kOpen);
    ASSERT_TRUE(remove->isEnabled());
    test::click(remove);
    QPushButton* no = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (no = dialogButton(QStringLiteral("Ne"))) != nullptr; }));
    test::click(no);
    // The question has to be gone before delete is pressed again, or the second click would meet
    // the first dialog while it is closing.
    ASSERT_TRUE(waitUntil([] { return dialogButton(QStringLiteral("Ne")) == nullptr; }));
    EXPECT_EQ(page->shown().size(), 4);

    test::click(remove);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = dialogButton(QStringLiteral("Da, obriši"))) != nullptr; }));
    test::click(yes);
    // The text and the idle page are awaited together, since the list compared next is settled
    // when the deletion has ended.
    ASSERT_TRUE(waitUntil([&] { return page->message().startsWith(QStringLiteral("Račun ")) && !page->busy(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Račun ") + kOpen + QStringLiteral(" je obrisan."));
    EXPECT_EQ(pfrs(page->shown()), (QStringList{kRefund, kPosted, kWithXml}));
    // Gone on the server too: a synchronisation does not bring it back.
    test::click(page->button(QStringLiteral("Osveži")));
    ASSERT_TRUE(waitUntil([&] { return page->loadCount() >= 2 && !page->busy(); }));
    EXPECT_EQ(pfrs(page->shown()), (QStringList{kRefund, kPosted, kWithXml}));
}

// In a window lower than the receipt asks for, the viewer's buttons stay inside the window, below
// the receipt.
TEST_F(FiskHomePageTest, TheReceiptViewerKeepsItsButtonsInsideASmallWindow)
{
    FiskHomePage* page = open();
    m_window->resize(1000, 620);
    // The viewer is opened after the window has its small size, so it has to fit from the start.
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(1000, 620); }));
    page->selectPfr(kPosted);
    test::click(page->button(QStringLiteral("Uvid u dokument")));
    FiskReceiptSourceDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownNamed<FiskReceiptSourceDialog>(QStringLiteral("fiskReceiptViewer"))) != nullptr; }));
    QPushButton* exit = nullptr;
    // The button is looked for inside the viewer and not in the whole application, so another
    // dialog's "Izlaz" cannot be taken for it.
    for (QPushButton* b : viewer->findChildren<QPushButton*>())
        if (b->text() == u"Izlaz")
            exit = b;
    ASSERT_NE(exit, nullptr);
    // Gives a widget's rectangle in the window's coordinates. The button and the receipt sit at
    // different depths in the viewer, so their own positions could not be compared with each
    // other.
    const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(m_window.get(), QPoint()), w->size()); };
    // Waited for, because the layout may still be settling when the viewer first becomes visible.
    // On failure the button's place and the window's height are printed.
    EXPECT_TRUE(waitUntil([&] { return m_window->rect().contains(inWindow(exit)); }))
        << inWindow(exit).y() << "+" << exit->height() << " in " << m_window->height();
    EXPECT_LE(inWindow(viewer->view()).bottom(), inWindow(exit).top()) << "the buttons lie over the receipt";
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_viewer_small_window"));
    exit->click();
    EXPECT_TRUE(waitUntil([] { return shownNamed<FiskReceiptSourceDialog>(QStringLiteral("fiskReceiptViewer")) == nullptr; }));
}

// A stored receipt's box is 1100 wide and 850 high where the window has the room, never less than
// 120 high; data just verified get 960 x 640.
TEST(FiskReceiptViewBox, FollowsTheWindowsHeight)
{
    struct Case
    {
        int windowHeight;
        bool justVerified;
        QSize box;
    };
    // The height follows the window less 160: 900 gives 740, and 1010 gives exactly the full 850,
    // which 1200 does not exceed. At 200 only 40 would be left, so the lower limit of 120 applies.
    // The last case repeats 900 with just-verified data, whose 960 x 640 does not come from that
    // sum.
    const Case cases[] = {{1200, false, {1100, 850}}, {1010, false, {1100, 850}}, {900, false, {1100, 740}},
                          {200, false, {1100, 120}},  {900, true, {960, 640}}};
    for (const Case& c : cases) {
        // Each case gets a fresh window, 1400 wide throughout, so the height and the flag are all
        // that differ. It is never shown, since its size is enough.
        QWidget window;
        window.resize(1400, c.windowHeight);
        EXPECT_EQ(fiskReceiptViewBox(c.justVerified, &window), c.box) << c.windowHeight << " " << c.justVerified;
    }
    // The box shown while loading has a size even without a window to measure.
    EXPECT_EQ(fiskReceiptLoadingBox(nullptr), QSize(980, 650));
}

// Takes one stored receipt the whole way: the viewer's tabs, the PDF it makes, and the code read
// back from the printed page as an image.
TEST_F(FiskHomePageTest, AStoredReceiptOpensInItsThreeTabsAndPrintsOnA4WithItsQrCode)
{
    FiskHomePage* page = open();
    page->selectPfr(kPosted);
    test::click(page->button(QStringLiteral("Uvid u dokument")));
    FiskReceiptSourceDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownNamed<FiskReceiptSourceDialog>(QStringLiteral("fiskReceiptViewer"))) != nullptr; }));
    QTabWidget* tabs = viewer->view()->tabs();
    QPushButton* printButton = viewer->findChild<QPushButton*>(QStringLiteral("fiskReceiptPrint"));
    EXPECT_TRUE(test::showsIcon(printButton, ZuvIcon::Pdf));
    // An outlined action: its frame is painted in the action colour, left and right of the label.
    test::settle();
    // A focused button may be drawn with a frame of its own, which could be mistaken for the
    // outline looked for here.
    ASSERT_FALSE(printButton->hasFocus());
    const QImage face = printButton->grab().toImage();
    // Compares a pixel at half height, away from the corners, with the action colour. The
    // differences of red, green and blue are added up and must stay below 90, which lets through
    // an edge softened by smoothing but not the button's background.
    const auto framed = [&](int x) {
        const QColor c = face.pixelColor(x, face.height() / 2);
        return std::abs(c.red() - 0x1f) + std::abs(c.green() - 0x5f) + std::abs(c.blue() - 0xa8) < 90;
    };
    // Either of the two outermost columns may hold the frame, depending on how the line falls on
    // the pixels.
    EXPECT_TRUE(framed(0) || framed(1));
    EXPECT_TRUE(framed(face.width() - 1) || framed(face.width() - 2));
    test::saveScreenshot(viewer->window(), QStringLiteral("fisk_stored_receipt_viewer"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Generalije"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Žurnal"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("XML"));
    const QStringList general = labelTexts(tabs->widget(0));
    EXPECT_TRUE(general.contains(QStringLiteral("Agro Bačka d.o.o."))) << general.join(u'|').toStdString();
    EXPECT_TRUE(general.contains(QStringLiteral("108200006")));
    // On this tab the amount is grouped by thousands. The journal writes the same amount as
    // 3480.00, which is the form looked for in the printed text below.
    EXPECT_TRUE(general.contains(QStringLiteral("3 480.00")));
    EXPECT_TRUE(general.contains(QStringLiteral("PROMET")));
    EXPECT_TRUE(general.contains(QStringLiteral("PRODAJA")));
    EXPECT_TRUE(general.contains(QStringLiteral("14.01.2026 09:12:40"))) << "the day with the time: " << general.join(u'|').toStdString();
    test::saveScreenshot(viewer, QStringLiteral("fisk_viewer_general"));
    tabs->setCurrentIndex(1);
    test::settle();
    // The journal is shown in two labels with the QR picture between them: everything up to the
    // closing line, and the closing line itself.
    QLabel* before = viewer->findChild<QLabel*>(QStringLiteral("fiskJournalBefore"));
    QLabel* after = viewer->findChild<QLabel*>(QStringLiteral("fiskJournalAfter"));
    EXPECT_TRUE(before->text().startsWith(QStringLiteral("============ FISKALNI RAČUN")));
    EXPECT_EQ(after->text(), QStringLiteral("======== KRAJ FISKALNOG RAČUNA ========="));
    EXPECT_FALSE(viewer->findChild<QLabel*>(QStringLiteral("fiskJournalQr"))->pixmap().isNull());
    test::saveScreenshot(viewer, QStringLiteral("fisk_viewer_journal"));
    tabs->setCurrentIndex(2);
    test::settle();
    // The receipt is stored (kept as its verified data alone): the tab does not ask to save it.
    EXPECT_EQ(viewer->findChild<QLabel*>(QStringLiteral("fiskXml"))->text(), QStringLiteral("Račun je sačuvan bez XML-a."));
    test::saveScreenshot(viewer, QStringLiteral("fisk_viewer_xml"));

    QByteArray printed;
    QString name;
    // Catches the finished PDF in place of the real printing for the rest of this test. The lambda
    // writes into the two variables above, which are declared before the override and so live
    // longer than it does.
    const ZuvScopedOverride printer = FiskPdfPrinter::set([&](QWidget*, QByteArray pdf, QString documentName) -> QCoro::Task<void> {
        printed = pdf;
        name = documentName;
        co_return;
    });
    test::click(dialogButton(QStringLiteral("PDF / Štampa")));
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(name, QStringLiteral("Fiskalni račun ") + kPosted + QStringLiteral(".pdf"));
    // The directory gets a unique name and is removed with everything in it when the object goes
    // out of scope.
    QTemporaryDir dir(test::buildDir() + QStringLiteral("/fisk_print_XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("receipt.pdf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(printed);
    // Closed before the tools run, so that the whole document is on the disk when they open the
    // file.
    out.close();
    int code = -1;
    // Checks that the file is a well-formed PDF before its fonts, text and picture are looked at.
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    const QString fonts = run(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSansMono-Regular"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSans-Bold"))) << "the title in Noto Sans Bold: " << fonts.toStdString();
    // The dash sends the text to standard output, where run() picks it up, and the layout option
    // keeps the lines in the order they have on the page.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Ukupan iznos: 3480.00"))) << text.toStdString();
    // The total stands above the closing line. Had the closing line not been found, its index
    // would be -1 and the comparison would fail as well.
    EXPECT_LT(text.indexOf(QStringLiteral("Ukupan iznos")), text.indexOf(QStringLiteral("KRAJ FISKALNOG")));
    // Draws the page at 150 dots per inch. The single-file option leaves the page number out of
    // the name, so the result is page.png, as opened below.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"), file,
                                     dir.filePath(QStringLiteral("page"))});
    QFile png(dir.filePath(QStringLiteral("page.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The code is read from the drawn page and not from the picture put into the PDF. This shows
    // that it is large and sharp enough to be scanned as printed, and that it leads to this
    // receipt.
    EXPECT_EQ(fiskDecodeVerificationLinkFromBytes(png.readAll()), QStringLiteral("https://suf.purs.gov.rs/v/?vl=") + kPosted);
    test::click(dialogButton(QStringLiteral("Izlaz")));
    EXPECT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskReceiptViewer")) == nullptr; }));
}

TEST_F(FiskHomePageTest, TheServerRefusesToDeleteAPostedReceiptThatTheWorkstationThinksIsOpen)
{
    FiskHomePage* page = open();
    // The workstation's copy lost the posting links; the server still has them.
    QFuture<void> forget = LocalDb::instance().run([](sql::Database& db) {
        // Without its raw data the local row carries no posting links, so the page takes the
        // receipt for an unposted one.
        db.execute(QStringLiteral("UPDATE fisk SET raw_json = '{}' WHERE pfr = ?"), {kPosted});
    });
    forget.waitForFinished();
    // Reads the local rows again without the server, as a synchronisation could bring the posting
    // links back.
    page->load(false);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    page->selectPfr(kPosted);
    const qsizetype before = page->shown().size();
    QPushButton* remove = page->button(QStringLiteral("Obriši račun"));
    // Shows that the page was really misled. If the button were grey, the server's refusal could
    // not be reached from here.
    ASSERT_TRUE(remove->isEnabled());
    test::click(remove);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = dialogButton(QStringLiteral("Da, obriši"))) != nullptr; }));
    test::click(yes);
    ASSERT_TRUE(waitUntil([&] { return !page->message().isEmpty() && !page->busy(); }));
    // The message names the call and the status and then gives the server's own reason.
    EXPECT_EQ(page->message(), QStringLiteral("/fisk/delete HTTP 409: Račun je proknjižen i ne može se obrisati."));
    // A refused deletion must not take the row out of the local list either.
    EXPECT_EQ(page->shown().size(), before);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("fiskStatus"))->text(), page->message());
}

TEST_F(FiskHomePageTest, AYearWithoutReceiptsSaysSoAndAFailedSynchronisationKeepsTheLocalRows)
{
    AppSession empty = session();
    // The same firm in a year for which the demo holds no receipts.
    empty.posGod = QStringLiteral("2025");
    FiskHomePage* page = open(empty);
    EXPECT_TRUE(page->shown().isEmpty());
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("fiskEmpty"))->text(), QStringLiteral("Nema fiskalnih računa za izabranu firmu."));
    // Without a list the keyboard waits on reading the first receipt.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->button(QStringLiteral("Očitaj novi račun")); }));
    EXPECT_FALSE(page->button(QStringLiteral("Obriši račun"))->isEnabled());
    // The button can be pressed without a choice; the answer is a line of text instead of a
    // viewer.
    test::click(page->button(QStringLiteral("Uvid u dokument")));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("fiskInfo"))->text(), QStringLiteral("Nije izabran fiskalni račun."));
    // The page goes before the database it reads, and the database is closed before open() opens
    // it for the other session. The close is waited for, so the two do not overlap.
    delete m_page;
    LocalDb::instance().close().waitForFinished();

    page = open();
    const qsizetype listed = page->shown().size();
    // Without at least one row, the comparison at the end would hold for an emptied list too.
    ASSERT_GT(listed, 0);
    // The synchronisation's first visible effect is the error: the server answers this call with
    // status 500, and the page is to show the detail text from the answer while leaving the rows
    // it already has.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/erac-state"), 500, R"({"detail":"Baza je zauzeta."})");
    test::click(page->button(QStringLiteral("Osveži")));
    ASSERT_TRUE(waitUntil([&] { return !page->message().isEmpty() && !page->busy(); }));
    // Cleared before the results are judged, so that a failed check does not leave the fault on
    // the shared server.
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(page->message(), QStringLiteral("Baza je zauzeta."));
    EXPECT_EQ(page->shown().size(), listed);
}

TEST_F(FiskHomePageTest, ASavedReceiptOfItsOwnFirmReloadsThePageAndOneOfAnotherFirmDoesNot)
{
    FiskHomePage* page = open();
    const int loads = page->loadCount();
    // A copy of the page's own session with just the firm changed. The second one differs in the
    // year alone, so each notice shows that one difference is enough for the page to ignore it.
    AppSession other = page->session();
    other.storedFirmId = QStringLiteral("00999");
    FiskReceiptSaved::announce(other, other.firmId(), other.workServerUrl);
    AppSession otherYear = page->session();
    otherYear.posGod = QStringLiteral("2025");
    FiskReceiptSaved::announce(otherYear, otherYear.firmId(), otherYear.workServerUrl);
    // Gives both notices time to take effect. The count would miss a load that has started but not
    // ended, which is why busy() is checked as well.
    test::settle();
    EXPECT_EQ(page->loadCount(), loads);
    EXPECT_FALSE(page->busy());

    // Two notices while a load runs: one load follows it, not two. The server holds that load's
    // call (a loaded machine could otherwise end the whole load before the notices come).
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/erac-state"), 500, R"({"detail":"kasno"})",
                           "application/json", 1000);
    // The task is not awaited: load() runs up to its first wait before it returns, so the page is
    // already busy on the next line and both notices arrive during the load.
    page->load(true);
    ASSERT_TRUE(page->busy());
    FiskReceiptSaved::announce(page->session(), page->session().firmId(), page->session().workServerUrl);
    FiskReceiptSaved::announce(page->session(), page->session().firmId(), page->session().workServerUrl);
    // If the count stood at 1, the delayed load makes it 2 and the one that follows makes it 3. A
    // load per notice would make it 4, and the wait after this is there to catch that.
    ASSERT_TRUE(waitUntil([&] { return page->loadCount() >= loads + 2 && !page->busy(); }));
    server::test::clearFaults(s_server->url());
    QTest::qWait(300); // a fixed time on purpose: no third load may start within it
    EXPECT_EQ(page->loadCount(), loads + 2);
    EXPECT_TRUE(page->message().isEmpty()) << "the follow-up load is a whole one: " << page->message().toStdString();
}

// The buttons as a reader meets them: row by row, left to right.
QStringList readingOrder(QWidget* page)
{
    // Takes the visible buttons whose parent's name marks it as part of the button area. The two
    // buttons of the filter box are left out that way.
    QList<QPushButton*> shown;
    for (QPushButton* b : page->findChildren<QPushButton*>(QString(), Qt::FindChildrenRecursively))
        if (b->isVisible() && b->parentWidget() && b->parentWidget()->objectName().startsWith(QStringLiteral("fiskButton")))
            shown.append(b);
    // Positions are mapped to the page, since buttons may have different parents. Two buttons
    // count as one row when their tops are equal, and are then ordered by their left edges.
    std::sort(shown.begin(), shown.end(), [page](QPushButton* a, QPushButton* b) {
        const QPoint pa = a->mapTo(page, QPoint());
        const QPoint pb = b->mapTo(page, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList out;
    for (QPushButton* b : shown)
        out.append(b->text());
    return out;
}

// Tab from the list goes round the whole page as it reads: "eKnjiženje" among the buttons after
// "Uvid u dokument", the way back the last button; Shift+Tab passes them in the opposite order.
TEST_F(FiskHomePageTest, TabFromTheListReachesEKnjizenjeBeforeTheWayBack)
{
    FiskHomePage* page = open();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->table(); }));
    // The expected order includes this button, so the test makes sense only where posting is
    // offered.
    ASSERT_NE(page->button(QStringLiteral("eKnjiženje")), nullptr);
    const QStringList wanted{"Obriši račun", "Očitaj novi račun", "Uvid u dokument", "eKnjiženje", "Osveži", "Vrati se unazad"};
    // Leaves out the stops that are not among the six actions, such as the filter's buttons, so
    // the comparison is about the order of the actions alone.
    const auto buttonsOf = [&](const QStringList& road) {
        QStringList out;
        for (const QString& stop : road)
            if (wanted.contains(stop))
                out << stop;
        return out;
    };
    const QStringList road = test::tabRoad(page);
    EXPECT_EQ(buttonsOf(road), wanted) << road.join(u',').toStdString();
    ASSERT_EQ(QApplication::focusWidget(), page->table()) << "the round comes back to the list";
    QStringList back;
    // Starts from the list, where the forward round ended. The loop stops when the list is reached
    // again, and 30 steps bound it if that never happens.
    for (int step = 0; step < 30; ++step) {
        // Qt reports Shift+Tab as a key of its own, Backtab, together with the Shift modifier.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (QApplication::focusWidget() == page->table())
            break;
        // Each button is put in front of the earlier ones, so a walk that runs backwards comes out
        // in reading order and can be compared with the same list.
        if (b)
            back.prepend(b->text());
    }
    EXPECT_EQ(buttonsOf(back), wanted) << back.join(u',').toStdString();
}

TEST_F(FiskHomePageTest, TheLogoBarAndTheWideRowGiveWayToTheCompactLayoutUnder650Pixels)
{
    FiskHomePage* page = open();
    test::settle();
    QWidget* bar = page->findChild<QWidget*>(QStringLiteral("fiskAppBar"));
    QLabel* logo = page->findChild<QLabel*>(QStringLiteral("fiskLogo"));
    ASSERT_TRUE(bar && logo);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("ZUV logo"));
    EXPECT_EQ(logo->size(), QSize(76, 42));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("fiskTitle"))->text(), QStringLiteral("Fiskalni računi"));
    EXPECT_FALSE(page->compactLayout());
    EXPECT_EQ(page->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(page->layout()->spacing(), 8);
    // Wide: delete at the left edge, the way back at the right, the rest centred between them.
    EXPECT_EQ(readingOrder(page),
              (QStringList{"Obriši račun", "Očitaj novi račun", "Uvid u dokument", "eKnjiženje", "Osveži", "Vrati se unazad"}));
    QPushButton* remove = page->button(QStringLiteral("Obriši račun"));
    QPushButton* back = page->button(QStringLiteral("Vrati se unazad"));
    // 12 is the page's margin, so the button stands right at the edge of the content. The next
    // check does the same for the right-hand side.
    EXPECT_EQ(remove->mapTo(page, QPoint()).x(), 12);
    EXPECT_EQ(back->mapTo(page, QPoint()).x() + back->width(), page->width() - 12);
    QPushButton* read = page->button(QStringLiteral("Očitaj novi račun"));
    QPushButton* refresh = page->button(QStringLiteral("Osveži"));
    // Measures the gap on either side of the middle group. A group centred on the page, and not
    // between the outer buttons, has gaps that differ by exactly the difference of the outer
    // buttons' widths: with 120 and 150 that would be 30. The tolerance allows for that and two
    // pixels of rounding.
    const int left = read->mapTo(page, QPoint()).x() - (remove->mapTo(page, QPoint()).x() + remove->width());
    const int right = back->mapTo(page, QPoint()).x() - (refresh->mapTo(page, QPoint()).x() + refresh->width());
    EXPECT_LE(std::abs(left - right), 2 + std::abs(remove->width() - back->width())) << left << " " << right;
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_wide_logo_bar"));
    // Tab walks the buttons as they read, "eKnjiženje" among them, the way back last.
    const auto tabWalk = [&] {
        // Takes the expected walk from the buttons' places on the screen, without the disabled
        // ones, which Tab passes over. Used in both layouts, it shows that the tab order follows
        // the buttons when they are moved.
        QStringList reachable;
        for (const QString& text : readingOrder(page))
            if (page->button(text)->isEnabled())
                reachable.append(text);
        page->button(reachable.first())->setFocus();
        QStringList walked{reachable.first()};
        for (int i = 1; i < reachable.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* at = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // A stop on something other than a button is written down too, so a detour breaks the
            // comparison and can be seen in the failure text.
            walked.append(at ? at->text() : QStringLiteral("<not a button>"));
        }
        EXPECT_EQ(walked, reachable) << walked.join(QStringLiteral(", ")).toStdString();
    };
    tabWalk();

    // A long failure, then the window narrowed to a phone's width.
    const QString detail = QStringLiteral("Server ne odgovara. ").repeated(30).trimmed();
    // The server's answer carries the sentence thirty times over, far more than a narrow status
    // line can hold.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/erac-state"), 500,
                           QStringLiteral(R"({"detail":"%1"})").arg(detail).toUtf8());
    m_window->resize(600, 860);
    test::settle();
    EXPECT_TRUE(page->compactLayout());
    EXPECT_EQ(page->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(page->layout()->spacing(), 6);
    EXPECT_EQ(logo->size(), QSize(64, 36));
    // The refresh is started in the compact layout, so the status line has to be fitted to the
    // narrow width as the message arrives.
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->message().isEmpty() && !page->busy(); }));
    server::test::clearFaults(s_server->url());
    test::settle();
    // The page keeps the message whole. Shortening concerns the label alone: at most four lines
    // ending in an ellipsis, with the full text in its tool tip.
    EXPECT_EQ(page->message(), detail);
    QLabel* status = page->findChild<QLabel*>(QStringLiteral("fiskStatus"));
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("…"))) << status->text().toStdString();
    EXPECT_LE(status->height(), 4 * status->fontMetrics().lineSpacing() + 4);
    EXPECT_EQ(status->toolTip(), detail);
    // The six buttons wrap in their order, three to a row here, each 172 wide.
    EXPECT_EQ(readingOrder(page),
              (QStringList{"Obriši račun", "Očitaj novi račun", "Uvid u dokument", "eKnjiženje", "Osveži", "Vrati se unazad"}));
    // Three buttons of 172 take 516 pixels and fit into the window's 600; a fourth would need 688.
    // So six of them make two rows.
    for (const QString& text : readingOrder(page))
        EXPECT_EQ(page->button(text)->width(), 172) << text.toStdString();
    EXPECT_GT(back->mapTo(page, QPoint()).y(), remove->mapTo(page, QPoint()).y());
    // The fourth button begins the second row and the sixth ends it, hence the same height on the
    // page.
    EXPECT_EQ(page->button(QStringLiteral("eKnjiženje"))->mapTo(page, QPoint()).y(), back->mapTo(page, QPoint()).y());
    tabWalk();
    // The filter box: its summary over its two buttons, which stand at the right.
    QPushButton* filter = page->button(QStringLiteral("Pretraga / Filter"));
    QLabel* summary = page->findChild<QLabel*>(QStringLiteral("fiskFilterSummary"));
    EXPECT_GT(filter->mapTo(page, QPoint()).y(), summary->mapTo(page, QPoint()).y());
    EXPECT_GT(filter->mapTo(page, QPoint()).x(), page->width() / 2 - filter->width());
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_compact"));

    // Wide again: the row comes back and the status line shows the whole text.
    m_window->resize(1300, 860);
    test::settle();
    EXPECT_FALSE(page->compactLayout());
    // The cut text cannot be extended again, so the label has to be filled anew from the kept
    // message when the width changes.
    EXPECT_EQ(status->text(), detail);
    EXPECT_EQ(logo->size(), QSize(76, 42));
    EXPECT_EQ(page->button(QStringLiteral("Osveži"))->mapTo(page, QPoint()).y(), remove->mapTo(page, QPoint()).y());
}

TEST_F(FiskHomePageTest, JustAboveAndBelowTheCompactWidthEveryButtonStaysWhole)
{
    FiskHomePage* page = open();
    // Ten pixels on either side of the limit of 650. Here the wide row has the least room it ever
    // gets, and the compact one the most.
    for (const int width : {660, 640}) {
        // The page itself at that width: the test window's margins stand around it.
        m_window->resize(width + m_window->width() - page->width(), 760);
        test::settle();
        // Asserted, because the layout checks below mean nothing if the window did not give the
        // page the wanted width.
        ASSERT_EQ(page->width(), width);
        EXPECT_EQ(page->compactLayout(), width < 650);
        QList<QPair<QString, QRect>> seen;
        for (const QString& text : readingOrder(page)) {
            QPushButton* b = page->button(text);
            const QRect at(b->mapTo(page, QPoint()), b->size());
            EXPECT_TRUE(page->rect().contains(at)) << text.toStdString() << " at " << width;
            // The size hint is the width the button needs for its whole label and icon.
            EXPECT_GE(b->width(), b->sizeHint().width()) << text.toStdString() << " is cut at " << width;
            // Each button is compared with those already seen, so every pair is checked once for
            // overlapping.
            for (const auto& [other, rect] : seen)
                EXPECT_FALSE(at.intersects(rect)) << text.toStdString() << " covers " << other.toStdString();
            seen.append({text, at});
        }
        test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_%1").arg(width));
    }
}

// The dark ink of a picture, cut to its bounding box and scaled to `size`; null without ink.
QImage inkShape(const QImage& picture, QSize size, bool byAlpha)
{
    // Grows from an empty rectangle by one pixel at a time to the smallest box around all ink. Ink
    // is judged by opacity for an icon with a transparent ground, and by darkness for a picture
    // grabbed from the screen, where every pixel is opaque.
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (byAlpha ? qAlpha(picture.pixel(x, y)) > 128 : qGray(picture.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        return {};
    QImage shape(box.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const QRgb px = picture.pixel(box.left() + x, box.top() + y);
            const bool ink = byAlpha ? qAlpha(px) > 128 : qGray(px) < 128;
            shape.setPixel(x, y, ink ? 0 : 255);
        }
    // The proportions are not kept: both shapes are stretched to the same size so that they can be
    // compared pixel by pixel. The default fast scaling copies pixels without mixing them, so the
    // result stays black and white.
    return shape.scaled(size);
}

// Every action of the page carries its icon of the set, and the header and the filter box show the
// set's point-of-sale and filter marks; a posted receipt is marked by the set's check, not by a
// character of the text font.
TEST_F(FiskHomePageTest, TheActionsTheHeaderAndThePostedMarkShowTheIconSet)
{
    FiskHomePage* page = open();
    test::settle();
    const QList<std::pair<QString, ZuvIcon>> actions{{"Obriši račun", ZuvIcon::Delete},    {"Očitaj novi račun", ZuvIcon::QrCode},
                                                     {"Uvid u dokument", ZuvIcon::Visibility}, {"eKnjiženje", ZuvIcon::Bank},
                                                     {"Osveži", ZuvIcon::Refresh},          {"Vrati se unazad", ZuvIcon::Back}};
    for (const auto& [text, glyph] : actions) {
        QPushButton* b = page->button(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_TRUE(test::showsIcon(b, glyph)) << text.toStdString();
        EXPECT_TRUE(test::paintsItsIcon(b)) << text.toStdString();
        // One line: the text stands whole beside its icon.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text) + b->iconSize().width()) << text.toStdString();
    }
    for (const auto& [name, glyph] : {std::pair{"fiskSymbol", ZuvIcon::PointOfSale}, std::pair{"fiskFilterSymbol", ZuvIcon::Filter}}) {
        auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        const QPixmap shown = label->pixmap();
        // The mark's colour: that of its most opaque pixel.
        const QImage picture = shown.toImage();
        // Begins fully transparent, so any painted pixel replaces it. The most opaque one is used
        // because the glyph's smoothed edges do not carry the full colour.
        QColor ink(Qt::transparent);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).alpha() > ink.alpha())
                    ink = picture.pixelColor(x, y);
        // Drawn at the same logical size and pixel ratio as the label's picture, since the two are
        // compared without any tolerance.
        const QPixmap glyphPicture = zuvIcon(glyph, QColor(ink.rgb()))
                                         .pixmap(shown.deviceIndependentSize().toSize(), shown.devicePixelRatio());
        EXPECT_FALSE(shown.isNull()) << name;
        // The glyph's shape, whatever colour the mark is given.
        QImage a = shown.toImage().convertToFormat(QImage::Format_Alpha8);
        QImage b = glyphPicture.toImage().convertToFormat(QImage::Format_Alpha8);
        EXPECT_EQ(a, b) << name;
        // The checks above look at the picture the label holds; this one makes sure that the label
        // really paints it.
        EXPECT_FALSE(inkShape(label->grab().toImage(), QSize(8, 8), false).isNull()) << name;
    }

    auto* table = page->findChild<ZuvTable*>(QStringLiteral("fiskTable"));
    ASSERT_NE(table, nullptr);
    int posted = -1;
    int open = -1;
    for (int r = 0; r < table->displayedCount(); ++r) {
        // The rows are found by their number in column 1, so the test does not rest on where they
        // stand. The unposted receipt serves as the example of an empty mark.
        if (table->cellText(r, 1) == kPosted)
            posted = r;
        if (table->cellText(r, 1) == kWithXml)
            open = r;
    }
    ASSERT_GE(posted, 0);
    ASSERT_GE(open, 0);
    // The header row stands 36 high over rows of 42.
    EXPECT_EQ(table->headerHeight(), 36);
    // Row 0 begins right under the header, which also shows that the list stands at its very top
    // when the header is in view.
    EXPECT_EQ(table->cellRect(0, 0).top(), 36);
    EXPECT_EQ(table->cellRect(posted, 0).height(), 42);
    // The titles are set in medium weight: the ink of "Tip računa" as painted is nearer to the
    // title drawn at 500 than at bold.
    const auto inkOf = [](const QImage& picture) {
        // Counts the dark pixels. Heavier letters cover more of them, which makes the count a
        // measure of the font's weight.
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        return ink;
    };
    // Stays two pixels or more inside the header cell on every side, so that its border lines do
    // not count as ink.
    const QRect title(table->cellRect(0, 0).left() + 2, 2, table->cellRect(0, 0).width() - 4, 32);
    const int titleInk = inkOf(table->viewport()->grab(title).toImage());
    // Draws the same title in the table's own font at a given weight, black on white, at the size
    // and pixel ratio of the grabbed cell. The counts can then be compared directly.
    const auto inkAt = [&](int weight) {
        QImage picture(title.size() * table->devicePixelRatioF(), QImage::Format_RGB32);
        picture.setDevicePixelRatio(table->devicePixelRatioF());
        picture.fill(Qt::white);
        QPainter p(&picture);
        QFont f = table->font();
        f.setWeight(QFont::Weight(weight));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(4, 0), title.size()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tip računa"));
        // The painter has to be finished before the image's pixels are read.
        p.end();
        return inkOf(picture);
    };
    // The two distances are compared with each other and not with a fixed number, because the
    // exact count depends on how the fonts are drawn on the machine.
    EXPECT_LT(std::abs(titleInk - inkAt(QFont::Medium)), std::abs(titleInk - inkAt(QFont::Bold)))
        << titleInk << " " << inkAt(QFont::Medium) << " " << inkAt(QFont::Bold);
    // Moves the choice to a third receipt, so that neither of the two cells compared below has the
    // background of a selected row.
    page->selectPfr(kRefund);
    test::settle();
    EXPECT_EQ(table->cellText(posted, 4), zuvIconText(ZuvIcon::Check));
    // The cells are taken a little smaller than they are, to keep the grid lines out of the
    // picture. The unposted receipt's cell must then hold no ink at all.
    const QImage cell = table->viewport()->grab(table->cellRect(posted, 4).adjusted(1, 1, -2, -2)).toImage();
    const QImage empty = table->viewport()->grab(table->cellRect(open, 4).adjusted(1, 1, -2, -2)).toImage();
    EXPECT_TRUE(inkShape(empty, QSize(16, 16), false).isNull());
    const QImage shown = inkShape(cell, QSize(32, 32), false);
    ASSERT_FALSE(shown.isNull());
    // The reference is drawn large from the icon itself and judged by opacity, then brought to the
    // same 32 x 32 as the painted mark.
    const QImage drawn = inkShape(zuvIcon(ZuvIcon::Check).pixmap(QSize(96, 96)).toImage(), QSize(32, 32), true);
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            differing += (qGray(shown.pixel(x, y)) < 128) != (qGray(drawn.pixel(x, y)) < 128) ? 1 : 0;
    // One eighth of the 1024 pixels, 128, may differ. The mark in the cell is small, so enlarging
    // it makes its edges coarser than those of the reference.
    EXPECT_LE(differing, 32 * 32 / 8) << differing;
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_page_icons"));
}

// The 12 wide strip at the right of the list shows the position: with every receipt in sight, its
// thumb runs the whole strip, painted darker than the list beside it.
TEST_F(FiskHomePageTest, ThePositionStripShowsAFullThumbWhileEveryReceiptFits)
{
    FiskHomePage* page = open();
    test::settle();
    auto* table = page->findChild<ZuvTable*>(QStringLiteral("fiskTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->displayedCount(), 0);
    const QRect viewport = table->viewport()->geometry();
    // The right edge of a QRect is its last column, not the one after it. The last column of the
    // table less that of the viewport is therefore the number of columns between them.
    EXPECT_EQ(table->width() - 1 - viewport.right(), 12) << "the strip is 12 wide";
    const QImage shot = table->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    // Takes a point in widget coordinates and turns it into image pixels, as the grabbed picture
    // is larger on a screen with a higher pixel ratio.
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(int(x * scale), int(y * scale))); };
    const int middle = table->width() - 6;
    // The list's shade is taken low down and 40 pixels in from its right edge. The thumb has to be
    // darker than it by more than 40 grey levels.
    const int list = grey(viewport.right() - 40, viewport.bottom() - 10);
    // Near the top, in the middle and near the bottom: a thumb shorter than the strip would miss
    // at least one of these points.
    for (const int y : {viewport.top() + 12, viewport.center().y(), viewport.bottom() - 12})
        EXPECT_LT(grey(middle, y), list - 40) << "thumb at " << y;
    // Three pixels free on either side of the thumb.
    EXPECT_GT(grey(viewport.right() + 2, viewport.center().y()), grey(middle, viewport.center().y()) + 40);
}

// Enter and Delete in the list do nothing there; a double click opens the receipt.
TEST_F(FiskHomePageTest, EnterAndDeleteInTheListDoNothingAndADoubleClickOpensTheReceipt)
{
    FiskHomePage* page = open();
    page->selectPfr(kPosted);
    auto* table = page->findChild<ZuvTable*>(QStringLiteral("fiskTable"));
    ASSERT_NE(table, nullptr);
    table->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete}) {
        QTest::keyClick(table, key);
        test::settle();
        EXPECT_EQ(shownNamed(QStringLiteral("fiskReceiptViewer")), nullptr) << key;
        // No dialog of any kind may be open, so Delete did not ask its question either.
        EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << key;
    }
    EXPECT_EQ(page->selected()->pfr(), kPosted);
    // A held arrow moves by one row: its repeats are dropped.
    page->selectPfr(pfrs(page->shown()).first());
    test::settle();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(table, &press);
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an automatic repeat, which is how a held key
        // differs from one pressed again and again.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(table, &repeat);
    }
    test::settle();
    // One press and three repeats from the first row end on the second. Had the repeats counted,
    // the choice would be at the last of the four rows.
    EXPECT_EQ(page->selected()->pfr(), pfrs(page->shown()).at(1));
    // Chooses a receipt other than the one double-clicked below, so that the double click has to
    // move the choice as well as open the viewer.
    page->selectPfr(kPosted);
    test::settle();
    int row = -1;
    for (int r = 0; r < table->displayedCount(); ++r)
        if (table->cellText(r, 1) == kWithXml)
            row = r;
    ASSERT_GE(row, 0);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(row, 2).center());
    FiskReceiptSourceDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownNamed<FiskReceiptSourceDialog>(QStringLiteral("fiskReceiptViewer"))) != nullptr; }));
    EXPECT_EQ(page->selected()->pfr(), kWithXml);
    test::click(dialogButton(QStringLiteral("Izlaz")));
    EXPECT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskReceiptViewer")) == nullptr; }));
}

// "Osveži" by keys greys the page's buttons, itself among them, while the receipts are read again;
// the keyboard is back on it afterwards, so the next Enter refreshes once more.
TEST_F(FiskHomePageTest, TheRefreshLeavesTheKeysOnOsvezi)
{
    FiskHomePage* page = open();
    QPushButton* refresh = page->button(QStringLiteral("Osveži"));
    ASSERT_NE(refresh, nullptr);
    for (int i = 0; i < 12 && QApplication::focusWidget() != refresh; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), refresh);
    // The second round sends Enter to whatever has the focus, so it refreshes again only if the
    // first round gave the keyboard back to the button.
    for (int round = 0; round < 2; ++round) {
        const int loads = page->loadCount();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return page->loadCount() > loads && !page->busy(); })) << round << " " << page->message().toStdString();
        // Read without waiting: by the time the page is no longer busy, the focus must already be
        // back.
        EXPECT_EQ(QApplication::focusWidget(), refresh)
            << round << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

TEST_F(FiskHomePageTest, InsideADesktopInnerWindowThePageShowsNoLogoBar)
{
    // Does by hand what open() does, because the page has to stand inside another widget here and
    // not directly in the window.
    openLocalDb(session());
    // The desktop marks its inner windows with a workspace scope; the page finds it above itself.
    auto* inner = new QWidget(m_window.get());
    // Belongs to the inner widget and is deleted with it. It is in place before the page is put
    // there and shown, so the page can find it when it decides about the bar.
    new ZuvWorkspaceScope(inner);
    inner->setLayout(new QVBoxLayout);
    m_page = new FiskHomePage(session(), false);
    inner->layout()->addWidget(m_page);
    m_window->setLayout(new QVBoxLayout);
    m_window->layout()->addWidget(inner);
    inner->show();
    ASSERT_TRUE(waitUntil([this] { return m_page->loadCount() >= 1 && !m_page->busy(); }));
    EXPECT_FALSE(m_page->findChild<QWidget*>(QStringLiteral("fiskAppBar"))->isVisible());
    // The firm's name stays visible while the bar is hidden, so it must not be placed inside the
    // bar.
    EXPECT_TRUE(m_page->findChild<QLabel*>(QStringLiteral("fiskFirmName"))->isVisible());
    EXPECT_EQ(m_page->findChild<QLabel*>(QStringLiteral("fiskFirmName"))->text(), QStringLiteral("Demo Trgovina d.o.o."));
}

// A window the program forgot to give the posting: "eKnjiženje" is offered where the year's
// database is, and pressing it says in the status line what is missing.
TEST_F(FiskHomePageTest, EKnjizenjeInAWindowGivenNoPostingSaysWhatIsMissing)
{
    // Done before the page is built and shown, so the page meets a window without the posting from
    // the beginning. The button is still there and enabled, and the gap comes to light when it is
    // pressed.
    delete m_services;
    FiskHomePage* page = open();
    page->selectPfr(kPosted);
    QPushButton* post = page->button(QStringLiteral("eKnjiženje"));
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(post->isEnabled());
    post->setFocus();
    QTest::keyClick(post, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->message().contains(u"nedostaje"); })) << page->message().toStdString();
    EXPECT_EQ(page->message(), "Ova radnja nije dostupna u ovom prozoru (nedostaje: eKnjiženje).");
    EXPECT_EQ(shownNamed(QStringLiteral("autoPostingSingleDocument")), nullptr);
}

TEST_F(FiskHomePageTest, EKnjizenjePostsTheSelectedReceiptInThePostingWindowWhoseHeaderShowsIt)
{
    // The posting window is offered exactly where it may post: the finance or goods books and a
    // database of the year.
    struct Case
    {
        const char* letters;
        bool yearDatabase;
    };
    // The letters go into the session's operApl. The second case has no database of the year, so
    // no button is expected whatever its letters allow; the others depend on
    // canOpenDocumentPosting().
    for (const Case& c : {Case{"x", true}, Case{"Fx", false}, Case{"Rx", true}}) {
        AppSession s = session();
        s.operApl = QString::fromLatin1(c.letters);
        s.hasYearDatabase = c.yearDatabase;
        // Shown in the test's window, which has the posting as the program gives it.
        FiskHomePage probe(s, false, m_window.get());
        // Whether the button is offered is decided at the first showing, so the page has to be
        // shown before it is asked for.
        probe.show();
        // Where posting is not offered the button is missing altogether, not just greyed, so its
        // pointer is compared with null.
        EXPECT_EQ(probe.button(QStringLiteral("eKnjiženje")) != nullptr, c.yearDatabase && canOpenDocumentPosting(s)) << c.letters;
    }

    FiskHomePage* page = open();
    page->selectPfr(kPosted);
    QPushButton* post = page->button(QStringLiteral("eKnjiženje"));
    ASSERT_NE(post, nullptr);
    // A posted receipt cannot be deleted, but it may be posted again.
    EXPECT_FALSE(page->button(QStringLiteral("Obriši račun"))->isEnabled());
    ASSERT_TRUE(post->isEnabled());
    post->setFocus();
    QTest::keyClick(post, Qt::Key_Return);
    QWidget* single = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (single = shownNamed(QStringLiteral("autoPostingSingleDocument"))) != nullptr; }));
    auto* window = qobject_cast<AutoPostingApp*>(single);
    ASSERT_NE(window, nullptr);
    // The window appears before it has read its document; the checks below need a load that has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return window->loadCount() > 0 && !window->isBusy(); }));
    ASSERT_TRUE(window->singleDocument().has_value());
    // A copy, so the values stay as they were while the test goes on using the window.
    const QVariantMap document = window->singleDocument()->document;
    EXPECT_EQ(window->singleDocument()->source, QStringLiteral("FISK"));
    EXPECT_EQ(document.value("id").toString(), kPosted);
    EXPECT_EQ(document.value("eserv").toString(), QStringLiteral("UF"));
    EXPECT_EQ(document.value("pib").toString(), QStringLiteral("108200006"));
    EXPECT_EQ(document.value("partner").toString(), QStringLiteral("Agro Bačka d.o.o."));
    EXPECT_EQ(document.value("document_type").toString(), QStringLiteral("380"));
    // The receipt's file is on the workstation: nothing holds the posting back.
    EXPECT_TRUE(window->singleDocument()->localProblem.isEmpty()) << window->singleDocument()->localProblem.toStdString();
    QStringList texts;
    for (QLabel* l : single->findChildren<QLabel*>())
        texts.append(l->text());
    // The header names the receipt as eKnjiženje's own list does.
    EXPECT_FALSE(document.value("document").toString().isEmpty());
    // The name was checked not to be empty first, as otherwise the heading alone would satisfy
    // this.
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Dokument: <b>") + document.value("document").toString()))
        << texts.join(u'\n').toStdString();
    test::saveScreenshot(single->window(), QStringLiteral("fisk_posting_single_document"));

    // The header's preview shows this receipt in the viewer.
    QPushButton* preview = nullptr;
    // Looked for in the whole window that holds the posting widget, as the header's button need
    // not be a child of the widget itself.
    for (QPushButton* b : single->window()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Pregled fiskalnog računa"))
            preview = b;
    ASSERT_NE(preview, nullptr);
    test::click(preview);
    FiskReceiptSourceDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownNamed<FiskReceiptSourceDialog>(QStringLiteral("fiskReceiptViewer"))) != nullptr; }));
    EXPECT_TRUE(viewer->windowTitle().contains(kPosted) || labelTexts(viewer).join(u'|').contains(kPosted))
        << labelTexts(viewer).join(u'|').toStdString();
    // The viewer lies above the posting window and is closed first. Its disappearance is awaited,
    // so the next Esc meets the posting window alone.
    QTest::keyClick(viewer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskReceiptViewer")) == nullptr; }));

    // Esc leaves the posting window; the page is as it was.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("autoPostingSingleDocument")) == nullptr; }));
    // Leaving without posting changes neither the choice nor the status line.
    EXPECT_EQ(page->selected()->pfr(), kPosted);
    EXPECT_EQ(page->message(), QString());
}

// The journal's stored QR picture fits its 180 x 180 box: a larger one is made smaller with its
// proportions, a smaller one keeps its own size.
TEST(FiskJournalQr, TheStoredPictureIsOnlyEverMadeSmaller)
{
    struct Case {
        QSize picture;
        QSize shown;
    };
    // 60 x 60 is smaller than the box and stays as it is. 400 x 200 is scaled by 180/400, so both
    // sides shrink alike and give 180 x 90. 180 x 180 fits exactly and must not change.
    const Case cases[] = {{QSize(60, 60), QSize(60, 60)}, {QSize(400, 200), QSize(180, 90)}, {QSize(180, 180), QSize(180, 180)}};
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QByteArray png;
        // Writes the PNG into the byte array in memory. The buffer has to be opened for writing
        // before save() can use it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // Builds the least a journal needs: a text with its closing line, and the picture as a
        // data address in base 64, the form in which the receipt's data hold it.
        const QJsonObject data{{QStringLiteral("journal"), QStringLiteral("RAČUN\n======== KRAJ FISKALNOG RAČUNA ========")},
                               {QStringLiteral("verification_qr_code"),
                                QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())}};
        FiskReceiptHumanView view(data, true);
        view.resize(900, 700);
        view.show();
        // The journal is the second tab; its picture is not visible, and cannot be measured as
        // painted, until the tab is chosen.
        view.tabs()->setCurrentIndex(1);
        test::settle();
        auto* qr = view.findChild<QLabel*>(QStringLiteral("fiskJournalQr"));
        ASSERT_NE(qr, nullptr);
        ASSERT_TRUE(waitUntil([&] { return qr->isVisible(); }));
        // The dark square as painted in the box.
        const QImage shot = qr->grab().toImage();
        // Finds the box around the nearly black pixels. The picture is solid black, so this is the
        // size at which it was painted, whatever the size of the label around it.
        QRect dark;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 40)
                    dark |= QRect(x, y, 1, 1);
        EXPECT_EQ(dark.size(), c.shown) << c.picture.width() << "x" << c.picture.height();
        if (c.picture == QSize(60, 60))
            test::saveScreenshot(&view, QStringLiteral("fisk_journal_small_qr"));
    }
}

} // namespace
} // namespace zuv
