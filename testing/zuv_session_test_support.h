#pragma once

// What the windows' tests against the real zuv_server share: a server for the suite, operator 00
// signed in on it, the session a window is given for the demo firm, and the firm's local code
// lists as opening the firm leaves them.
//
//     class MyWindowTest : public test::DemoServerSuite {};
//     auto* w = new MyWindow(demoSession({.firmName = test::kDemoFirmName}));

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "app/session/app_session.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLatin1StringView>
#include <QString>

#include <initializer_list>

namespace zuv::test {

// The firm's name as the demo data holds it; some suites store a label of their own instead.
inline const QString kDemoFirmName = QStringLiteral("Demo Trgovina d.o.o.");

// What the suites' sessions differ in; the rest is the demo firm's main operator on the server.
struct DemoSessionOptions
{
    QString operId = QStringLiteral("00");
    QString firmId = ZuvServerProcess::demoFirmId();
    QString firmName; // empty: the session stores none
    QString firmPib;
    QString year = QStringLiteral("2026");
    QString apl = QStringLiteral("RFKZrfeox");
};

// The session of options.operId on the server, signed in with token, as a firm opening in the
// year's database leaves it (work and central server are the one test server).
inline AppSession demoAppSession(const ZuvServerProcess& server, const QString& token, const DemoSessionOptions& options = {})
{
    AppSession s;
    s.userId = ZuvServerProcess::demoUserId();
    s.operId = options.operId;
    s.token = token;
    s.masterServerUrl = server.url();
    s.workServerUrl = server.url();
    s.storedFirmId = options.firmId;
    s.storedFirmName = options.firmName;
    s.storedFirmPib = options.firmPib;
    s.posGod = options.year;
    s.hasYearDatabase = true;
    s.operApl = options.apl;
    return s;
}

// The same after signing options.operId in with a login of its own.
inline AppSession signedInDemoSession(const ZuvServerProcess& server, const DemoSessionOptions& options = {})
{
    return demoAppSession(server, server::test::login(server, options.operId), options);
}

// A ZuvServerSuite with operator 00's token in s_token.
class DemoServerSuite : public ZuvServerSuite
{
protected:
    static void SetUpTestSuite() { startServer(); }

    // Also per test, as ZuvServerSuite::startServer.
    static void startServer()
    {
        ZuvServerSuite::startServer();
        if (!HasFatalFailure())
            s_token = login();
    }

    // Operator 00's session on the suite's server (another operator signs in for its own token).
    static AppSession demoSession(const DemoSessionOptions& options = {})
    {
        return options.operId == u"00" ? demoAppSession(*s_server, s_token, options) : signedInDemoSession(*s_server, options);
    }

    static inline QString s_token;
};

// The session's local database as opening the firm leaves it: the demo data's schema remembered,
// the database opened and these code lists synchronised from the server. A test calls it under
// ASSERT_NO_FATAL_FAILURE and closeFirmLocalLists() after it.
inline void openFirmLocalLists(const AppSession& session, std::initializer_list<const char*> tables)
{
    SifarnikRepository::resetRam();
    LocalDb::instance().close().waitForFinished();
    QFile schema(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(schema.readAll()));
    LocalDb::instance().initForSession(session).waitForFinished();
    for (const char* table : tables)
        SifarnikRepository(session).syncTable(QLatin1StringView(table), true).waitForFinished();
}

inline void closeFirmLocalLists()
{
    LocalDb::instance().close().waitForFinished();
    SifarnikRepository::resetRam();
}

} // namespace zuv::test
