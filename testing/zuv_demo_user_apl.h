#pragma once

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"

#include <QStringList>
#include <QVariant>

namespace zuv::test {

// The demo user's allowed applications set in the server's central database for the time of a
// test (a null value: never set); the former value is back when it goes, also after a failure.
class ZuvDemoUserApl
{
public:
    ZuvDemoUserApl(const ZuvServerProcess& server, const QVariant& apl)
        : m_database(server.centralDatabase())
    {
        sql::Database c(m_database);
        const QStringList row = c.query(QStringLiteral("SELECT apl IS NULL, COALESCE(apl, '') FROM users WHERE user_id = ?"),
                                        {ZuvServerProcess::demoUserId()}).value(0);
        m_before = row.value(0) == u"0" ? QVariant(row.value(1)) : QVariant();
        set(apl);
    }
    ~ZuvDemoUserApl() { set(m_before); }
    ZuvDemoUserApl(const ZuvDemoUserApl&) = delete;
    ZuvDemoUserApl& operator=(const ZuvDemoUserApl&) = delete;

    const QVariant& before() const { return m_before; }

private:
    void set(const QVariant& apl)
    {
        sql::Database c(m_database);
        c.execute(QStringLiteral("UPDATE users SET apl = ? WHERE user_id = ?"), {apl, ZuvServerProcess::demoUserId()});
    }

    QString m_database;
    QVariant m_before;
};

} // namespace zuv::test
