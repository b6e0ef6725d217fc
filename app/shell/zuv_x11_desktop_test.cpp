// The desktop of inner windows over the demo firm on a real X display with a window manager, the
// pointer moved through the X server as the user's mouse moves it: a Kasa dialog dragged by its
// title moves, and the program's window stays where it was. The test program starts its own Xvfb
// and window manager, and zuv_server on loopback.
#include "app/shell/app_selector_screen.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "app/shell/app_window_preferences.h"
#include "app/shell/road_test_support.h"
#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_window_services.h"
#include "pos/pos_receipt_state.h"
#include "pos/screens/pos_payment_dialog.h"
#include "pos/screens/pos_receipt_dialog.h"
#include "pos/screens/pos_receipt_panel.h"
#include "pos/screens/pos_workspace_page.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_x_display.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::test::ZuvXDisplay;

namespace {

constexpr int kShown = 30000;

// Sends real pointer input through the X server.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class XDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ZuvXDisplay::instance().isUp())
            GTEST_SKIP() << ZuvXDisplay::instance().unavailable().toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is missing (scripts/setup.sh installs it)";
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        m_session = test::roadDemoSession(m_server, server::test::login(m_server));
        ASSERT_FALSE(m_session.token.isEmpty());
        m_client = test::startRoadClient();
        LocalDb::instance().initForSession(m_session).waitForFinished();
        ZuvModuleRegistry::registerPage(QStringLiteral("K"), [](const AppSession& s, bool) -> QWidget* { return new pos::PosWorkspacePage(s); });
        zuvPrepareAppearance(false);
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 720);
        new QVBoxLayout(m_host.get());
        ZuvServices* services = zuvGiveWindowServices(m_host.get());
        services->provide(test::roadSelectorServices());
        // The program's main window, as the entry gives it: the desktop takes its title bar away.
        services->provide(AppMainWindow{m_host.get()});
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get(), kShown));
        ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
        m_selector = new AppSelectorScreen(m_session, false, m_host.get());
        m_host->layout()->addWidget(m_selector);
        m_selector->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady() && m_selector->workspace(); }, 60000));
        // A window the user can move: not maximised, smaller than the screen.
        m_host->showNormal();
        m_host->setGeometry(60, 40, 1180, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_host->isMaximized() && m_host->frameGeometry().width() < 1300; }, kShown));
    }
    void TearDown() override
    {
        test::endRoadClient(m_selector);
        m_host.reset();
    }

    static QWidget* keys() { return QApplication::focusWidget(); }

    // Kasa opened from the desktop's module strip by its chip; its page once it is ready.
    pos::PosWorkspacePage* openKasa() const
    {
        QPushButton* chip = m_selector->workspace()->findChild<QPushButton*>(QStringLiteral("module-order:K"));
        if (!chip)
            return nullptr;
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        pos::PosWorkspacePage* page = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            page = m_host->findChild<pos::PosWorkspacePage*>();
            return page && page->isVisible() && page->settingsButton() && page->settingsButton()->isEnabled()
                   && page->newReceiptButton()->isEnabled();
        }, kShown);
        return ready ? page : nullptr;
    }

    QWidget* shownNamed(const char* name) const
    {
        for (QWidget* w : m_host->findChildren<QWidget*>(QLatin1String(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // Moves the pointer there through the X server and waits until the display has it there.
    static bool pointTo(const QPoint& at)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})
               && QTest::qWaitFor([&] { return QCursor::pos() == at; }, kShown);
    }

    // Presses the left button on `on`, drags by `by` in six steps as a hand does, and lets go;
    // each step waits for the program to have seen the button or the pointer.
    static bool drag(QWidget* on, const QPoint& by)
    {
        const QPoint start = on->mapToGlobal(QPoint(std::min(40, on->width() / 2), on->height() / 2));
        if (!pointTo(start) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})
            || !QTest::qWaitFor([] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }, kShown))
            return false;
        for (int i = 1; i <= 6; ++i) {
            if (!pointTo(start + by * i / 6))
                return false;
        }
        return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")})
               && QTest::qWaitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, kShown);
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    zuv::test::ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    AppSession m_session;
    std::unique_ptr<QWidget> m_host;
    QPointer<AppSelectorScreen> m_selector;
    ZuvScopedOverride m_client;
};

// Kasa's "Fiskalna komunikacija" dragged by its title: the dialog follows the pointer inside the
// Kasa window, and the program's window stays where it was.
TEST_F(XDesktop, AKasaDialogDraggedByItsTitleMovesAndTheWindowStays)
{
    pos::PosWorkspacePage* page = openKasa();
    ASSERT_NE(page, nullptr);
    page->settingsButton()->setFocus();
    QTest::keyClick(page->settingsButton(), Qt::Key_Space);
    QWidget* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = shownNamed("posSettingsDialog")) && settings->isAncestorOf(keys()); }, kShown));
    // The parameters tab, two tabs on, holds each cash register's "Fiskalna komunikacija".
    QTest::keyClick(keys(), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(keys(), Qt::Key_PageDown, Qt::ControlModifier);
    QPushButton* fiscal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QPushButton* b : settings->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Fiskalna komunikacija"))
                fiscal = b;
        return fiscal != nullptr;
    }, kShown));
    fiscal->setFocus();
    QTest::keyClick(fiscal, Qt::Key_Space);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownNamed("posFiscalSettings")) && dialog->isAncestorOf(keys()); }, kShown));
    QLabel* title = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* l : dialog->findChildren<QLabel*>(QStringLiteral("posDialogTitle")))
            if (l->isVisible() && l->width() > 0)
                title = l;
        return title != nullptr;
    }, kShown));
    const QRect windowBefore = m_host->frameGeometry();
    const QPoint titleBefore = title->mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(drag(title, QPoint(-60, 40)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->mapToGlobal(QPoint(0, 0)).x() <= titleBefore.x() - 50; }, kShown))
        << "the dialog follows the pointer: " << titleBefore.x() << " -> " << title->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_EQ(m_host->frameGeometry(), windowBefore) << "the program's window stays";
    EXPECT_TRUE(m_host->windowFlags().testFlag(Qt::FramelessWindowHint)) << "the desktop draws its own title bar";
    EXPECT_FALSE(m_host->isMaximized());
    ZuvXDisplay::screen().save(zuv::test::sourceDir() + QStringLiteral("/build/dev/screenshots/x11_desktop_kasa_dialog_dragged.png"));
}

// The dialogs of a sale dragged by their titles as the cashier meets them: the kind of the new
// receipt and the receipt's payment each follow the pointer, the keys stay in them, and the
// program's window stays. (The receipt itself fills this window, so it has no room to move here.)
TEST_F(XDesktop, TheDialogsOfASaleDraggedByTheirTitlesMoveAndTheWindowStays)
{
    pos::PosWorkspacePage* page = openKasa();
    ASSERT_NE(page, nullptr);
    const QRect windowBefore = m_host->frameGeometry();
    // The dialog's title by its text, shown; the drag moves it by about the pointer's way and the
    // keys stay in the dialog.
    const auto dragTitle = [&](const char* dialogName, const QString& text, const QPoint& by, const char* shot) {
        QWidget* dialog = nullptr;
        QLabel* title = nullptr;
        if (!QTest::qWaitFor([&] {
                dialog = shownNamed(dialogName);
                title = nullptr;
                if (dialog && dialog->isAncestorOf(keys()))
                    for (QLabel* l : dialog->findChildren<QLabel*>())
                        if (l->isVisible() && l->text() == text)
                            title = l;
                return title != nullptr;
            }, kShown))
            return testing::AssertionFailure() << dialogName << " shows no title " << text.toStdString() << " or lacks the keys";
        // The dialog has its size once what it shows is read and its layout has run: its place
        // is taken after that.
        auto* payment = qobject_cast<pos::PosPaymentDialog*>(dialog);
        QPoint before = title->mapToGlobal(QPoint(0, 0));
        if (!QTest::qWaitFor([&] {
                QCoreApplication::processEvents();
                const QPoint now = title->mapToGlobal(QPoint(0, 0));
                const bool same = now == before;
                before = now;
                return same && (!payment || !payment->loading());
            }, kShown))
            return testing::AssertionFailure() << dialogName << " does not settle";
        if (!drag(title, by))
            return testing::AssertionFailure() << "the pointer did not drag";
        const bool moved = QTest::qWaitFor([&] {
            const QPoint now = title->mapToGlobal(QPoint(0, 0));
            return std::abs(now.x() - before.x() - by.x()) <= 10 && std::abs(now.y() - before.y() - by.y()) <= 10;
        }, kShown);
        // Drawn through to the display before it is taken.
        m_host->repaint();
        QCoreApplication::processEvents();
        ZuvXDisplay::screen().save(zuv::test::sourceDir() + QStringLiteral("/build/dev/screenshots/") + QLatin1String(shot) + QStringLiteral(".png"));
        if (!moved)
            return testing::AssertionFailure() << dialogName << " stays: " << before.x() << "," << before.y() << " -> "
                                               << title->mapToGlobal(QPoint(0, 0)).x() << "," << title->mapToGlobal(QPoint(0, 0)).y();
        if (m_host->frameGeometry() != windowBefore)
            return testing::AssertionFailure() << "the program's window moved with " << dialogName;
        if (!QTest::qWaitFor([&] { return dialog->isAncestorOf(keys()); }, kShown))
            return testing::AssertionFailure() << "the keys left " << dialogName << " for "
                                               << (keys() ? keys()->metaObject()->className() : "none");
        return testing::AssertionSuccess();
    };
    page->newReceiptButton()->setFocus();
    QTest::keyClick(page->newReceiptButton(), Qt::Key_Space);
    ASSERT_TRUE(dragTitle("posChoice", QStringLiteral("Novi fiskalni račun"), QPoint(-60, 40), "x11_kasa_choice_dragged"));
    QTest::keyClick(keys(), Qt::Key_Return);
    pos::PosReceiptDialog* receipt = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        receipt = m_host->findChild<pos::PosReceiptDialog*>();
        return receipt && receipt->isVisible() && receipt->state().receipt() && receipt->panel()->grid()->hasFocus();
    }, kShown));
    // A line of article 1001 by keys: Insert, its code, Enter to the quantity, Enter.
    ZuvTable* grid = receipt->panel()->grid();
    QTest::keyClick(keys(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isRowEditing() && grid->cellEditor() && grid->cellEditor()->hasFocus(); }, kShown));
    QTest::keyClicks(keys(), QStringLiteral("1001"));
    QTest::keyClick(keys(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isRowEditing() && grid->editColumn() == 2 && !grid->isBusy() && grid->cellEditor()->hasFocus(); }, kShown))
        << grid->errorText().toStdString();
    QTest::keyClick(keys(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isRowEditing() && receipt->paymentButton()->isEnabled(); }, kShown));
    receipt->paymentButton()->setFocus();
    QTest::keyClick(receipt->paymentButton(), Qt::Key_Space);
    EXPECT_TRUE(dragTitle("posPaymentDialog", QStringLiteral("Plaćanje i fiskalni podaci"), QPoint(-60, 0), "x11_kasa_payment_dragged"));
    EXPECT_EQ(m_host->frameGeometry(), windowBefore) << "the program's window stays";
}

} // namespace

int main(int argc, char** argv)
{
    return zuv::test::runXDisplayTests(argc, argv);
}
