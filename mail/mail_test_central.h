#pragma once

// A real zuv_server for the intake's tests: operator 01 granted, with the device "mail-device"
// registered as an enrolment leaves it; operator 05 without the grant.

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "app/session/app_session.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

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

// A suite over one IntakeCentral, skipped when its server does not start.
class IntakeCentralSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_central = new IntakeCentral; }
    static void TearDownTestSuite()
    {
        delete s_central;
        s_central = nullptr;
    }
    void SetUp() override
    {
        if (!s_central->skip.empty())
            GTEST_SKIP() << s_central->skip;
    }
    static inline IntakeCentral* s_central = nullptr;
};

// A firm of the user with the demo firm's PIB and the finance, goods and receipt applications.
inline AppFirmAccess intakeFirm(const ZuvServerProcess& server, const QString& id, const QString& name)
{
    AppFirmAccess f;
    f.firmId = id;
    f.naziv = name;
    f.pib = QStringLiteral("RS 101234569");
    f.apl = QStringLiteral("FRx");
    f.url = server.url();
    return f;
}

// Operator 01 of the demo firm on the device "mail-device", in 2026, with more firms when given.
inline AppSession intakeSession(const ZuvServerProcess& server, const QString& token01, const QList<AppFirmAccess>& more = {})
{
    AppSession s;
    s.userId = ZuvServerProcess::demoUserId();
    s.operId = QStringLiteral("01");
    s.token = token01;
    s.masterServerUrl = server.url();
    s.workServerUrl = server.url();
    s.storedFirmId = ZuvServerProcess::demoFirmId();
    s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
    s.storedFirmPib = QStringLiteral("101234569");
    s.posGod = QStringLiteral("2026");
    s.deviceId = QStringLiteral("mail-device");
    s.accessibleFirms = QList<AppFirmAccess>{intakeFirm(server, ZuvServerProcess::demoFirmId(), QStringLiteral("Demo Trgovina d.o.o."))} + more;
    return s;
}

// The applications of operator 01 in the demo firm (the demo gives "Rr"; statements need "F").
inline void intakeApplications(const ZuvServerProcess& server, const QString& apl)
{
    sql::Database central(server.centralDatabase());
    central.execute(QStringLiteral("UPDATE firm_access SET apl = ? WHERE oper_id = '01'"), {apl});
}

// A statement of the demo firm of 4 May 2026 on one of its accounts (TXT files only come from bank 325).
inline BankSampleStatement intakeStatement(const QString& number, const QString& account = QStringLiteral("160000060000012392"))
{
    BankSampleStatement s = bankSampleStatement(3, account.left(3).toInt());
    s.account = account;
    s.number = number;
    s.date = QStringLiteral("2026-05-04");
    s.pib = QStringLiteral("101234569");
    for (BankSampleItem& item : s.items)
        item.valueDate = s.date;
    return s;
}

} // namespace zuv::test
