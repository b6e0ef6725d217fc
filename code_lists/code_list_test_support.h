#pragma once

// One zuv_server and one local database per test suite, with the firm's code lists synchronised
// into RAM the way the start-up checks leave them, and helpers that answer the real dialogs.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QFile>
#include <QTest>

namespace zuv::test {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    // The loop runs at least one turn, even when the state already holds: what the screen queued
    // on its way to that state (a focus, a selection's follow-up) has run when the test goes on.
    for (int waited = 0; waited < milliseconds; waited += 10) {
        QTest::qWait(10); // the gap between two looks, not a wait for a state
        if (condition())
            return true;
    }
    return condition();
}

// The action of the topmost dialog on the navigator whose text is `text`, or none.
inline QAbstractButton* dialogButton(QWidget* navigator, const QString& text)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    if (!surface)
        return nullptr;
    for (QAbstractButton* b : surface->findChildren<QAbstractButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

// Waits for the button on the topmost dialog and clicks it; false when it never came or was disabled.
inline bool clickDialogButton(QWidget* navigator, const QString& text)
{
    if (!waitUntil([&] { return dialogButton(navigator, text) != nullptr; }))
        return false;
    QAbstractButton* b = dialogButton(navigator, text);
    if (!b->isEnabled())
        return false;
    b->click();
    runQueuedWork(); // what the click queued (the dialog's answer to its caller) runs before the next step
    return true;
}

// The selectable text of the topmost dialog (its labels joined).
inline QString dialogText(QWidget* navigator)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    if (!surface)
        return {};
    QStringList texts;
    for (QLabel* l : surface->findChildren<QLabel*>()) {
        if (!l->text().isEmpty())
            texts.append(l->text());
    }
    return texts.join(u'\n');
}

// The goods list opened as a picker over the window, once its rows are there; none otherwise.
template <typename Page>
Page* shownGoodsPicker(QWidget* window)
{
    for (Page* p : window->findChildren<Page*>()) {
        if (p->entity() == QStringLiteral("roba") && p->options().selectionMode && !p->isLoading())
            return p;
    }
    return nullptr;
}

class CodeListSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { serveFrom(new ZuvServerProcess()); }
    // The suite's server, and the two operators logged in to it.
    static void serveFrom(ZuvServerProcess* server)
    {
        s_server = server;
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        s_token = server::test::login(*s_server);
        s_token01 = server::test::login(*s_server, QStringLiteral("01"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        m_folders = std::make_unique<TempFolders>();
        m_session = sessionFor(QStringLiteral("00"), s_token);
        SifarnikRepository::resetRam();
        LocalDb::instance().close().waitForFinished();
        QFile f(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        f.open(QIODevice::ReadOnly);
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), QString::fromUtf8(f.readAll()));
        LocalDb::instance().initForSession(m_session).waitForFinished();
        for (const char* table : {"s_pp", "s_roba", "s_mag", "s_kp", "s_tbr"})
            SifarnikRepository(m_session).syncTable(QLatin1StringView(table), true).waitForFinished();
        m_window = shownWindow(QSize(1300, 800));
        // The tests give the window what their screens open from other modules.
        m_services = new ZuvServices(m_window.get());
        m_programConfirm = ZuvTableDialogs::current().confirm;
        ZuvTableDialogs::current().confirm = [this](QWidget*, QString, QString) -> QCoro::Task<bool> {
            co_return m_confirmAnswer;
        };
    }
    void TearDown() override
    {
        // Tests of other suites in the same run meet the program's own question.
        ZuvTableDialogs::current().confirm = m_programConfirm;
        m_window.reset();
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
        server::test::clearFaults(s_server->url());
    }

    static AppSession sessionFor(const QString& operId, const QString& token)
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = operId;
        s.token = token;
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmName = QStringLiteral("Demo firma d.o.o.");
        s.posGod = QStringLiteral("2026");
        s.hasYearDatabase = true;
        s.operApl = operId == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("Rr");
        return s;
    }

    static server::SifarniciApiClient api()
    {
        return server::SifarniciApiClient(s_server->url(), SifarnikRepository::codeRulesSource());
    }

    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        runQueuedWork();
    }
    void type(QWidget* target, const QString& text)
    {
        QTest::keyClicks(target, text);
        runQueuedWork();
    }

    static inline ZuvServerProcess* s_server = nullptr;
    static inline QString s_token;
    static inline QString s_token01;
    std::unique_ptr<TempFolders> m_folders;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    ZuvServices* m_services = nullptr;
    bool m_confirmAnswer = true;
    std::function<QCoro::Task<bool>(QWidget*, QString, QString)> m_programConfirm;
};

} // namespace zuv::test
