#include "app/shell/zuv_root_view.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/login_screen.h"
#include "app/session/zuv_remote_support.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

class RootViewTest : public ::testing::Test
{
protected:
    RootViewTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:1")
    {
        ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        AppSessionLifecycle::resetForTests();
        ZuvRootView::setUpdateCheckEnabled(false);
        m_window.resize(900, 700);
        auto* layout = new QVBoxLayout(&m_window);
        m_root = new ZuvRootView(&m_window);
        layout->addWidget(m_root);
        m_window.show();
    }
    ~RootViewTest() override
    {
        delete m_root;
        SupportBusinessGuard::rootScreens() = {};
        AppSessionLifecycle::resetForTests();
        ZuvCredentialStore::setSystem(nullptr);
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_programData;
    test::ScopedEnv m_central;
    QWidget m_window;
    QPointer<ZuvRootView> m_root;
};

TEST_F(RootViewTest, EndedSupportSessionLeavesOnlyAnEmptyPage)
{
    m_root->showLogin();
    QPointer<LoginScreen> login = m_root->loginScreen();
    ASSERT_TRUE(login);
    // A dialog over the whole window, as the firm choice is.
    QPointer<ZuvDialogSurface> dialog =
        showZuvDialog(login, [](ZuvDialogSurface*) { return new QLabel(QStringLiteral("Izbor firme")); });
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());

    const SupportBusinessGuard::RootScreens& screens = SupportBusinessGuard::rootScreens();
    ASSERT_TRUE(screens.present && screens.replaceWithEmptyPage);
    EXPECT_TRUE(screens.present());
    screens.replaceWithEmptyPage();
    settle();
    EXPECT_FALSE(login);
    EXPECT_FALSE(dialog);
    ASSERT_NE(m_root->currentPage(), nullptr);
    EXPECT_EQ(m_root->currentPage()->objectName(), QStringLiteral("emptyPage"));
    EXPECT_TRUE(m_root->currentPage()->findChildren<QWidget*>().isEmpty());
    test::saveScreenshot(&m_window, "support_ended_empty_page");

    // Once the root view has gone the guard finds no screens to take down.
    delete m_root;
    EXPECT_FALSE(screens.present());
}

} // namespace
