#pragma once

// What the e-dispatch tests share: the demo session over the real zuv_server, the local database
// opened with the server's table definitions, and waiting without blocking the event loop.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "app/session/app_session.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "zeva/zeva_tabs_page.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace zuv::zeva::test {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    return zuv::test::waitForState(condition, milliseconds);
}

// The push button inside `parent` that reads `text`, or none.
inline QPushButton* buttonWithText(const QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// What the register page shows, for a wait that did not come true.
inline std::string pageState(const ZevaTabsPage& page)
{
    QStringList boxes;
    for (const ZevaTabDef& def : zevaTabDefs())
        boxes.append(def.box + u'=' + QString::number(page.rows(def.box).size()));
    return QStringLiteral("loading=%1 envReady=%2 syncing=%3 autoCheck=%4 rows %5; error: %6; status: %7; message: %8")
        .arg(page.loading())
        .arg(page.envReady())
        .arg(page.syncing())
        .arg(page.autoCheckRunning())
        .arg(boxes.join(u' '), page.errorText(), page.statusText(), page.lastMessage())
        .toStdString();
}

// The demo firm's 2026 session of an operator, logged in anew.
inline AppSession demoSession(const zuv::test::ZuvServerProcess& server, const QString& oper = QStringLiteral("00"))
{
    AppSession s;
    s.userId = zuv::test::ZuvServerProcess::demoUserId();
    s.operId = oper;
    s.token = server::test::login(server, oper);
    s.masterServerUrl = server.url();
    s.workServerUrl = server.url();
    s.storedFirmId = zuv::test::ZuvServerProcess::demoFirmId();
    s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
    s.storedFirmPib = QStringLiteral("101234569");
    s.storedFirmAdresa = QStringLiteral("Bulevar oslobođenja 12");
    s.storedFirmMesto = QStringLiteral("Novi Sad");
    s.posGod = QStringLiteral("2026");
    s.hasYearDatabase = true;
    s.operApl = QStringLiteral("RFKZrfeox");
    return s;
}

// A fresh local database for the session, with the server's table definitions. It lives under the
// test's own folders (test::TempFolders): the default place is one file for every copy of the test
// program, and tests running at the same time would empty and rewrite each other's replica.
inline void openLocalDb(const AppSession& session)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("LOCALAPPDATA")) << "the test's local database needs folders of its own (test::TempFolders)";
    SifarnikRepository::resetRam();
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().clearServerSchemas();
    QFile ini(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(ini.readAll()));
    LocalDb::instance().initForSession(session).waitForFinished();
}

} // namespace zuv::zeva::test
