#pragma once

// A real zuv_server for the intake's tests: operator 01 granted, with the device "mail-device"
// registered as an enrolment leaves it; operator 05 without the grant.

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <string>

namespace zuv::test {

class IntakeCentral
{
public:
    IntakeCentral()
    {
        if (!server.isRunning()) {
            skip = "zuv_server did not start: " + server.error().toStdString();
            return;
        }
        token00 = server::test::login(server, QStringLiteral("00"));
        token01 = server::test::login(server, QStringLiteral("01"), QStringLiteral("mail-device"));
        token05 = server::test::login(server, QStringLiteral("05"), QStringLiteral("mail-device"));
        sql::Database central(server.centralDatabase());
        userId = central.scalar(QStringLiteral("SELECT user_id FROM operators WHERE oper_id = '01' LIMIT 1"));
        central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                                       "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
                                       "created INTEGER NOT NULL)"));
        central.execute(QStringLiteral("INSERT OR REPLACE INTO devices VALUES('h-mail', ?, '01', 'mail-device', 'Racunar knjigovodje', 'linux', 1)"),
                        {userId});
        grant(true);
    }
    void grant(bool on)
    {
        firmPost(server.url(), QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", on}}, token00);
    }
    ServerAnswer chooseDevices(const QJsonArray& ids)
    {
        return firmPost(server.url(), QStringLiteral("/email-reading/devices"), {{"device_ids", ids}}, token01);
    }

    ZuvServerProcess server;
    QString token00;
    QString token01;
    QString token05;
    QString userId;
    std::string skip;
};

} // namespace zuv::test
