#pragma once

// The receipts screens over the real zuv_server and the real local database: one demo server per
// test program, a session of the demo operator for 2026 and the screens' helpers.

#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_single_document.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace zuv::test {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    return zuv::test::waitForState(condition, milliseconds);
}

template <typename T = QWidget>
T* shownNamed(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

// The button of a shown alert dialog with this text.
inline QPushButton* dialogButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(w); dialog && dialog->isVisible())
            for (QAbstractButton* b : dialog->actions())
                if (b->text() == text && b->isVisible())
                    return qobject_cast<QPushButton*>(b);
    return nullptr;
}

class FiskScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
        m_folders = std::make_unique<TempFolders>();
        m_window = shownWindow(QSize(1300, 860));
        // The window is given the posting of one receipt as the program gives it.
        m_services = new ZuvServices(m_window.get());
        m_services->provide(autoPostingFiskDocumentPosting());
    }
    void TearDown() override
    {
        m_window.reset();
        LocalDb::instance().close().waitForFinished();
        m_folders.reset();
    }

    static QString demoPib()
    {
        sql::Database central(s_server->centralDatabase());
        return central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ZuvServerProcess::demoFirmId()});
    }

    static AppSession session()
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        s.token = server::test::login(s_server->url(), ZuvServerProcess::demoUserName(), s_server->demoPassword(), s.operId);
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        s.storedFirmPib = demoPib();
        s.posGod = QStringLiteral("2026");
        s.hasYearDatabase = true;
        s.operApl = QStringLiteral("RFKZrfeox");
        AppFirmAccess own;
        own.firmId = s.storedFirmId;
        own.naziv = s.storedFirmName;
        own.pib = s.storedFirmPib;
        own.url = s.workServerUrl;
        own.apl = s.operApl;
        s.accessibleFirms = {own};
        return s;
    }

    static void openLocalDb(const AppSession& s)
    {
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        LocalDb::instance().rememberServerSchema(s.firmId(), QString::fromUtf8(ini.readAll()));
        LocalDb::instance().initForSession(s).waitForFinished();
    }

    static QStringList labelTexts(QWidget* root)
    {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                out.append(l->text());
        return out;
    }

    static ZuvServerProcess* s_server;
    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZuvServices> m_services; // the window's, deleted with it
};

inline ZuvServerProcess* FiskScreenTest::s_server = nullptr;

// A verification site of the test program's own, so that receipts are read by their links: its
// host lies in this process's own preferences (test programs run side by side).
class FiskOwnVerificationSite
{
public:
    // After the suite's server has started.
    static void start(const QString& serverDataDir)
    {
        s_settings = new QTemporaryDir();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_settings->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, s_settings->path());
        s_site = new FiskVerificationSite(serverDataDir);
        ASSERT_TRUE(s_site->ok()) << s_site->error().toStdString();
    }
    static void stop()
    {
        delete s_site;
        s_site = nullptr;
        QSettings().remove(QStringLiteral("fisk/verification_host"));
        delete s_settings;
        s_settings = nullptr;
    }
    // Each test points the reading at the site again (a test may have changed the preference).
    static void pointAt() { QSettings().setValue(QStringLiteral("fisk/verification_host"), s_site->host()); }
    static FiskVerificationSite* site() { return s_site; }

private:
    static inline FiskVerificationSite* s_site = nullptr;
    static inline QTemporaryDir* s_settings = nullptr;
};

} // namespace zuv::test
