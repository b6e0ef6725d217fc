// "Provera kod NBS" against the real zuv_server: inputs reduced to digits, the company lines, the
// accounts with their opening and closing dates, a refusal's text, and the accounts' keys.

#include "tools/alati_home_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "tools/alati_nbs_page.h"
#include "tools/kontejner_page.h"

#include "app/server/server_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include "testing/zuv_test_support.h"

#include <optional>
#include <gtest/gtest.h>

#include <QFrame>
#include "ui/widgets/zuv_button_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace zuv;

namespace {

// Two setups share this fixture: SetUp's page standing alone in m_page, and the tools window that
// showTools builds in m_tools, where a test opens its own page. The server address and token come
// from the suite, so both talk to the same server.
class NbsPage : public server::test::ServerSuite
{
protected:
    // Runs before each test, also those that use the tools window only. This page has no parent,
    // so a findChild from m_tools never returns it. Its width of 880 px is the wide layout; the
    // tools window gives a page at most 640 px.
    void SetUp() override
    {
        m_page = std::make_unique<AlatiNbsPage>(s_server->url(), s_token);
        m_page->resize(880, 700);
        m_page->show();
        // Later isVisible, focus and key checks need a window that is really on screen. A fatal
        // failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }
    // Gives null when no child has both this name and this type. Callers use the result directly,
    // so the names here must stay equal to the object names set in the page.
    template<typename T>
    T* find(const char* name)
    {
        return m_page->findChild<T*>(QString::fromLatin1(name));
    }
    // Sets all three inputs each time, so nothing from an earlier check in the same test is left
    // in the form. Enter is sent to the last field, which covers the keyboard way of starting; the
    // function returns when the page is idle again.
    void check(const QString& account, const QString& mb, const QString& pib)
    {
        find<QLineEdit>("nbsRacun")->setText(account);
        find<QLineEdit>("nbsMaticniBroj")->setText(mb);
        find<QLineEdit>("nbsPib")->setText(pib);
        QTest::keyClick(find<QLineEdit>("nbsPib"), Qt::Key_Return);
        // While the check runs the button keeps its text, disabled, a circle turning in place of its icon.
        auto* button = find<QPushButton>("nbsProveri");
        // A check that is already over when the key press returns has no busy state to look at, so
        // these two expectations apply only while one is still running.
        if (m_page->checking()) {
            EXPECT_FALSE(button->isEnabled());
            EXPECT_TRUE(ZuvButtonBusy::of(button)->isBusy());
        }
        EXPECT_EQ(button->text(), QStringLiteral("Proveri"));
        // Waiting runs the event loop, without which the server's reply could not be delivered.
        // The flag, not a label, marks the end, so the same wait serves a found company, a refusal
        // and an input error.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_page->checking(); }, 45000));
        EXPECT_FALSE(ZuvButtonBusy::of(button)->isBusy());
        EXPECT_FALSE(button->icon().isNull());
    }
    // The tools window of the firm choice over a window of its own, shown with its company-check card.
    void showTools(QPushButton*& nbs)
    {
        // The button goes back through a reference parameter because ASSERT macros need a function
        // returning void. They leave this function only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE and stop before using a null button.
        m_tools = std::make_unique<QWidget>();
        m_tools->resize(640, 720);
        m_tools->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tools.get()));
        // The task starts at the call and lasts until the tools window is closed, far beyond this
        // function, so its handle is kept in the fixture.
        m_running.emplace(openTools(m_tools.get(), m_toolsClosed));
        // The search is repeated on every turn because the card appears only after the coroutine
        // has built the window; until then the assignment leaves null and the visibility test is
        // not reached.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (nbs = m_tools->findChild<QPushButton*>(QStringLiteral("alatiKarticaNbs"))) && nbs->isVisible(); }, 5000));
    }
    // Turns the end of the tools window into a flag that a test can poll while it goes on
    // clicking. The coroutine keeps the pointer and the reference, not copies of what they name,
    // so the window and the flag must outlive it. The flag is set only after the awaited call has
    // finished.
    static QCoro::Task<> openTools(QWidget* window, bool& closed)
    {
        QCoro::Task<> home = showAlatiHomePage(window, s_server->url(), s_token, QStringLiteral("10001"));
        co_await std::move(home);
        closed = true;
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // task handle goes before the flag and the window that its coroutine refers to.
    std::unique_ptr<QWidget> m_tools;
    bool m_toolsClosed = false;
    std::optional<QCoro::Task<>> m_running;
    std::unique_ptr<AlatiNbsPage> m_page;
};

} // namespace

TEST_F(NbsPage, ACompanyAndItsAccountsWithTheirDates)
{
    // Dashes and spaces hold no digits, so this counts as an empty form and must give the page's
    // own message.
    check(QStringLiteral(" -- "), QStringLiteral(" "), QString());
    EXPECT_EQ(find<QLabel>("nbsGreska")->text(), QStringLiteral("Unesite tekući račun, matični broj ili PIB."));
    EXPECT_TRUE(find<QLabel>("nbsGreska")->isVisible());

    // Found by a closed account typed with dashes: only its digits travel.
    check(QStringLiteral("265-0000000012345-26"), QString(), QString());
    EXPECT_FALSE(find<QLabel>("nbsGreska")->isVisible());
    const QString lines = find<QLabel>("nbsPodaciFirme")->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("<b>Naziv</b>: Demo Trgovina d.o.o."))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("<b>PIB</b>: ")));
    auto* table = find<QTableWidget>("nbsRacuni");
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(find<QLabel>("nbsRacuniNaslov")->text(), QStringLiteral("<b>Računi (4)</b>"));
    // Column 2 holds the status, 3 the opening date and 4 the closing date. Row 3, the last of the
    // four, is a closed account and so the one with a closing date to compare.
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("15.03.2010"));
    EXPECT_EQ(table->item(0, 4)->text(), QString()); // 01.01.1901: never closed
    EXPECT_EQ(table->item(3, 2)->text(), QStringLiteral("Ugašen"));
    EXPECT_EQ(table->item(3, 4)->text(), QStringLiteral("30.06.2019"));
    // A new result selects nothing by itself; -1 stands for no row.
    EXPECT_EQ(m_page->selectedAccount(), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the picture after the layout
    // The company's data and the accounts each stand on a card with a visible edge.
    for (const char* name : {"nbsKarticaFirme", "nbsKarticaRacuna"}) {
        auto* frame = find<QFrame>(name);
        ASSERT_TRUE(frame->isVisible()) << name;
        const QImage drawn = frame->grab().toImage();
        const double ratio = drawn.devicePixelRatio();
        // The grabbed image is in device pixels while height() is in logical ones, hence the
        // ratio: a frame 100 high at ratio 2 is read at y = 100. Column 0 at half height is the
        // left border, clear of the corners.
        EXPECT_EQ(drawn.pixelColor(QPoint(0, int(frame->height() / 2 * ratio))), QColor(0xd0, 0xd7, 0xde)) << name;
    }
    EXPECT_TRUE(find<QFrame>("nbsKarticaFirme")->isAncestorOf(find<QLabel>("nbsPodaciFirme")));
    EXPECT_TRUE(find<QFrame>("nbsKarticaRacuna")->isAncestorOf(table));
    // The two account cards exclude each other: with accounts listed, the card for a company
    // without any must be hidden.
    EXPECT_FALSE(find<QFrame>("nbsKarticaBezRacuna")->isVisible());
    test::saveScreenshot(m_page.get(), QStringLiteral("tools_provera_nbs"));

    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(m_page->selectedAccount(), 1); // from none, Down is the second row
    // With rows 0 to 3, Ctrl+Page Down goes from 1 to the last row, Page Up from 3 to the first,
    // and Up on row 0 stays there instead of wrapping to 3 or falling back to -1.
    QTest::keyClick(table, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(m_page->selectedAccount(), 3);
    QTest::keyClick(table, Qt::Key_PageUp);
    EXPECT_EQ(m_page->selectedAccount(), 0);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(m_page->selectedAccount(), 0);
}

TEST_F(NbsPage, ARefusalShowsTheServersText)
{
    // This is the first check on a new page, so the hidden table below shows that a refusal does
    // not open the result. The text carries the route and the HTTP status before the server's own
    // sentence, and the button must be usable again for another try.
    check(QString(), QString(), QStringLiteral("109999996"));
    EXPECT_EQ(find<QLabel>("nbsGreska")->text(), QStringLiteral("/tools/nbs-company HTTP 404: Firma nije pronađena u registru NBS."));
    EXPECT_FALSE(find<QTableWidget>("nbsRacuni")->isVisible());
    EXPECT_TRUE(find<QPushButton>("nbsProveri")->isEnabled());
}

TEST_F(NbsPage, TheToolsWindowOpensTheCompanyCheckAndCloses)
{
    QPushButton* nbs = nullptr;
    ASSERT_NO_FATAL_FAILURE(showTools(nbs));
    QWidget& window = *m_tools;
    // A reference, not a copy: the wait at the end has to see the coroutine change the fixture's
    // flag.
    const bool& closed = m_toolsClosed;
    // The shared documents are offered once the server has named a firm that keeps them.
    QPushButton* shared = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shared = window.findChild<QPushButton*>(QStringLiteral("alatiKarticaKontejner"))) && shared->isVisible(); }, 5000));
    EXPECT_EQ(shared->findChild<QLabel*>(QStringLiteral("alatiKarticaKontejnerTekst"))->text(),
              QStringLiteral("<b>Zajednička dokumenta</b><br>Zajednička radna površina dokumenata firme"));
    auto* logo = window.findChild<QLabel*>(QStringLiteral("alatiHomeLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("ZUV logo"));
    EXPECT_FALSE(logo->pixmap().isNull());
    test::saveScreenshot(&window, QStringLiteral("tools_alati"));
    QTest::mouseClick(shared, Qt::LeftButton);
    KontejnerPage* documents = nullptr;
    // Goes back only after the documents have finished loading, so that leaving the page does not
    // overlap with its first load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (documents = window.findChild<KontejnerPage*>()) && documents->isVisible() && !documents->loading(); }, 5000));
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("alatiKontejnerStranaNazad")), Qt::LeftButton);
    // Waits until the page no longer exists as a child, which is stronger than being hidden; a
    // later search then cannot find a leftover page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<KontejnerPage*>(); }, 5000));
    EXPECT_EQ(nbs->findChild<QLabel*>(QStringLiteral("alatiKarticaNbsTekst"))->text(),
              QStringLiteral("<b>Provera kod NBS</b><br>Provera firme i tekućih računa"));
    QTest::mouseClick(nbs, Qt::LeftButton);
    AlatiNbsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window.findChild<AlatiNbsPage*>()) && page->isVisible(); }, 5000));
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("alatiNbsNazad")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<AlatiNbsPage*>(); }, 5000));
    // This is the pointer taken before either tool was opened, so the check also relies on the
    // tools window keeping its cards and not building new ones on return.
    EXPECT_TRUE(nbs->isVisible()); // back on the tools window as it was
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("alatiIzlaz")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

TEST_F(NbsPage, EscGoesBackFromAToolAndClosesTheToolsWindow)
{
    QPushButton* nbs = nullptr;
    ASSERT_NO_FATAL_FAILURE(showTools(nbs));
    QWidget& window = *m_tools;
    const bool& closed = m_toolsClosed;
    // Opens the tool by keyboard alone: Space presses the button that has the focus.
    nbs->setFocus();
    QTest::keyClick(nbs, Qt::Key_Space);
    AlatiNbsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window.findChild<AlatiNbsPage*>()) && page->isVisible(); }, 5000));
    auto* toolPage = window.findChild<QWidget*>(QStringLiteral("alatiNbs"));
    ASSERT_NE(toolPage, nullptr);
    // Esc is sent to whatever has the focus, so the focus must first have moved into the tool.
    // Sent too early, it would reach the tools window and close that instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && toolPage->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<AlatiNbsPage*>(); }, 5000));
    EXPECT_FALSE(closed) << "the first Esc leaves the tool only";
    // Deleting the tool can leave no focused widget for a moment, and the next key press needs a
    // widget to go to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// A maximised main window is unmaximised and fixed at 640 x 720 while the tools window is shown,
// with the cards' icons and chevrons and the exit icon; "Izlaz" gives the window back as it was.
TEST_F(NbsPage, TheToolsWindowFixesTheMainWindowAndGivesItBack)
{
    QWidget window;
    window.resize(700, 500);
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Being exposed does not yet mean maximised, as the window system may apply the state later.
    // Without this wait the final check could not tell a restored state from one never reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 5000));
    // The limits are noted before the tools window replaces them, to be compared after it closes.
    const QSize minimum = window.minimumSize();
    const QSize maximum = window.maximumSize();
    bool closed = false;
    QCoro::Task<> running = openTools(&window, closed);
    const QSize fixed(640, 720);
    // Size, minimum and maximum must all be equal: the first alone would show a resized window,
    // the three together one that cannot be resized.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !window.isMaximized() && window.size() == fixed && window.minimumSize() == fixed && window.maximumSize() == fixed;
    }, 5000)) << window.width() << "x" << window.height();
    QPushButton* nbs = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (nbs = window.findChild<QPushButton*>(QStringLiteral("alatiKarticaNbs"))) && nbs->isVisible(); }, 5000));
    for (const char* name : {"alatiKarticaSkener", "alatiKarticaNbs"}) {
        auto* card = window.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(card, nullptr) << name;
        int icons = 0;
        // Only labels with a picture count. The card's text label adds 0, the tool's icon and the
        // chevron 1 each, which makes 2.
        for (const QLabel* label : card->findChildren<QLabel*>())
            icons += label->pixmap().isNull() ? 0 : 1;
        EXPECT_EQ(icons, 2) << name << ": the tool's icon and the chevron";
    }
    auto* exit = window.findChild<QPushButton*>(QStringLiteral("alatiIzlaz"));
    ASSERT_NE(exit, nullptr);
    EXPECT_FALSE(exit->icon().isNull());
    EXPECT_FALSE(window.findChild<QToolButton*>(QStringLiteral("alatiHomeNazad"))->icon().isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // "Izlaz" wears the program's outlined look: its frame in the primary colour, as painted.
    const QImage exitPainted = exit->grab().toImage();
    // The x position is logical and needs the ratio, so at ratio 2 it is device pixel 2; the y
    // position comes from the image's own height and is in device pixels already.
    const QColor edge = exitPainted.pixelColor(int(1 * exitPainted.devicePixelRatio()), exitPainted.height() / 2);
    EXPECT_EQ(edge.name(), zuvButtonPrimaryColor().name());
    // The title "Alati" stands 8 px after the logo's 76 x 42 box.
    auto* logo = window.findChild<QLabel*>(QStringLiteral("alatiHomeLogo"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(76, 42));
    QLabel* caption = nullptr;
    // Keeps the last label under the logo's parent whose text contains the word; a substring match
    // still works when the text has markup around it.
    for (QLabel* l : logo->parentWidget()->findChildren<QLabel*>())
        caption = l->text().contains(QStringLiteral("Alati")) ? l : caption;
    ASSERT_TRUE(caption);
    // QRect::right() is the last pixel inside, x + width - 1, so one more is taken off. A logo at
    // x = 10 ends at 85, and a caption at 94 gives 94 - 85 - 1 = 8.
    EXPECT_EQ(caption->x() - logo->geometry().right() - 1, 8);
    test::saveScreenshot(&window, QStringLiteral("tools_alati_fixed"));
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_EQ(window.minimumSize(), minimum);
    EXPECT_EQ(window.maximumSize(), maximum);
    // The size limits are compared at once after closing, but the maximised state is waited for,
    // since the window system may restore it later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 5000)) << "maximised again";
}

// In the tools window's 640 px the inputs stand one under another, each label just above its
// field, with or without a company shown below them.
TEST_F(NbsPage, InTheToolsWindowTheInputsStandOneUnderAnotherWithTheirLabels)
{
    QPushButton* nbs = nullptr;
    ASSERT_NO_FATAL_FAILURE(showTools(nbs));
    QTest::mouseClick(nbs, Qt::LeftButton);
    AlatiNbsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = m_tools->findChild<AlatiNbsPage*>()) && page->isVisible(); }, 5000));
    auto* account = page->findChild<QLineEdit*>(QStringLiteral("nbsRacun"));
    auto* mb = page->findChild<QLineEdit*>(QStringLiteral("nbsMaticniBroj"));
    auto* pib = page->findChild<QLineEdit*>(QStringLiteral("nbsPib"));
    // From the label's text, centred in the label as drawn, to the field's top edge.
    const auto labelGap = [](QLineEdit* field) {
        auto* label = field->parentWidget()->findChild<QLabel*>();
        const int textBottom = label->geometry().top() + (label->height() + label->sizeHint().height()) / 2;
        return field->geometry().top() - textBottom;
    };
    // The fields sit in different parents, so their positions are mapped to the page before they
    // are compared. Growing y and an equal x for the first and last field make one column.
    const auto stacked = [&] {
        return account->mapTo(page, QPoint()).y() < mb->mapTo(page, QPoint()).y() && mb->mapTo(page, QPoint()).y() < pib->mapTo(page, QPoint()).y()
               && account->mapTo(page, QPoint()).x() == pib->mapTo(page, QPoint()).x();
    };
    for (const char* typed : {"", "265-0000000012345-26"}) {
        account->setText(QLatin1String(typed));
        QTest::keyClick(account, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->checking(); }, 45000));
        // The first character tells the rounds apart: with no text the error must be visible, with
        // a typed account it must be hidden. Waiting for that keeps the measurements below from
        // using the layout of the previous round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<QLabel*>(QStringLiteral("nbsGreska"))->isVisible() == !*typed; }, 5000)) << typed;
        test::settle();
        // Guards the premise of the test: the page really is narrow here, unlike the 880 px one
        // from SetUp.
        EXPECT_LT(page->width(), 690);
        EXPECT_TRUE(stacked()) << typed;
        for (QLineEdit* f : {account, mb, pib})
            EXPECT_LE(labelGap(f), 8) << f->objectName().toStdString() << " " << typed;
        test::saveScreenshot(m_tools.get(), *typed ? QStringLiteral("tools_provera_nbs_640") : QStringLiteral("tools_provera_nbs_640_greska"));
    }
}
