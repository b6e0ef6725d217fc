#pragma once

// The local database of a test's session, with the server's table definitions of the demo firm.

#include "app/local_db/local_db.h"
#include "app/session/app_session.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace zuv::erac_test {

inline void openLocalDb(const AppSession& session)
{
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().clearServerSchemas();
    QFile ini(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(ini.readAll()));
    LocalDb::instance().initForSession(session).waitForFinished();
}

} // namespace zuv::erac_test
