// The e-mail routes of zuv_server: the intake grant is the supervisor's alone, an operator's SMTP
// account is written only by its owner and its password never read back, and the effective
// settings follow the operator's mode.
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

using EmailRoutes = zuv::test::ZuvServerOperatorsSuite;

// The address, host and username carry blanks on both sides and the body carries two in front, so
// one save shows which fields are trimmed and which are kept as typed. The password and the `own`
// mode vary by test.
QJsonObject smtpBody(const QString& password, bool own)
{
    return {{"email", " op01@firma.example "}, {"host", " smtp.firma.example "}, {"username", " op01 "}, {"password", password},
            {"port", 587}, {"tls", true}, {"body", "  Pozdrav"}, {"own", own}};
}

// The steps build on each other: operator 01 starts without the grant, gets it, then loses it.
// Calls without a token argument act as the supervisor, those with `s_token01` as operator 01.
TEST_F(EmailRoutes, OnlyTheSupervisorGrantsAndSeesOtherOperators)
{
    // The default is `true`, so a reply with no `enabled` field, or one that is not a boolean,
    // fails here instead of passing as false.
    EXPECT_FALSE(post(QStringLiteral("/email-reading/access"), {{"oper_id", "01"}}).body.value("enabled").toBool(true));
    // Operator 01 may neither grant nor look at another operator.
    const ServerAnswer refused = post(QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", true}}, s_token01);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(post(QStringLiteral("/email-reading/access"), {{"oper_id", "00"}}, s_token01).status, 403);
    // The flag must be a JSON boolean: the text "true" is refused with 400 and not converted, even
    // when the supervisor sends it.
    EXPECT_EQ(post(QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", "true"}}).status, 400);
    EXPECT_EQ(post(QStringLiteral("/email-reading/grant"), {{"oper_id", "99"}, {"enabled", true}}).status, 404);

    // Asserted, not just expected, because the access and device checks below mean nothing without
    // the grant.
    ASSERT_EQ(post(QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", true}}).status, 200);
    EXPECT_TRUE(post(QStringLiteral("/email-reading/access"), {{"oper_id", "01"}}).body.value("enabled").toBool());
    const ServerAnswer own = post(QStringLiteral("/email-reading/access"), {{"device_id", "test-device"}}, s_token01);
    // Comparing with a `QJsonValue` requires a real boolean in the reply; `toBool()` would also
    // turn a missing `can_read` into false and hide its absence.
    EXPECT_EQ(own.body.value("enabled"), QJsonValue(true));
    // Granted, but no device chosen yet: this device does not read.
    EXPECT_EQ(own.body.value("can_read"), QJsonValue(false));
    EXPECT_TRUE(own.body.value("device_ids").toArray().isEmpty());
    // Only the caller's own registered devices may be chosen.
    const ServerAnswer foreign = post(QStringLiteral("/email-reading/devices"), {{"device_ids", QJsonArray{"tudji-uredjaj"}}}, s_token01);
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.detail(), QStringLiteral("Uređaj nije registrovan za ovog operatera."));

    ASSERT_EQ(post(QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", false}}).status, 200);
    // An empty list names no foreign device, so the 403 can come from the withdrawn grant alone;
    // with the grant in force the foreign device above got 400.
    EXPECT_EQ(post(QStringLiteral("/email-reading/devices"), {{"device_ids", QJsonArray{}}}, s_token01).status, 403);
}

TEST_F(EmailRoutes, TheOwnAccountIsWrittenByItsOwnerAndItsPasswordKept)
{
    // This save has to come first: the later ones send no password and rely on the one stored
    // here.
    ASSERT_EQ(post(QStringLiteral("/email-reading/smtp/save"), smtpBody(QStringLiteral("tajna"), true), s_token01).status, 200);
    const ServerAnswer read = post(QStringLiteral("/email-reading/smtp/read"), {}, s_token01);
    EXPECT_EQ(read.body.value("email_host").toString(), QStringLiteral("smtp.firma.example"));
    // The port was sent as the number 587 and comes back as text here. `toString()` gives an empty
    // string for a JSON number, so this check fixes the type as well as the value.
    EXPECT_EQ(read.body.value("email_port").toString(), QStringLiteral("587"));
    EXPECT_EQ(read.body.value("email_text").toString(), QStringLiteral("  Pozdrav"));
    EXPECT_EQ(read.body.value("own"), QJsonValue(true));
    // Both names are checked, the stored column's and the request's, and `contains` would catch
    // the key even with an empty value.
    EXPECT_FALSE(read.body.contains("email_pass"));
    EXPECT_FALSE(read.body.contains("password"));

    // An empty password keeps the stored one.
    ASSERT_EQ(post(QStringLiteral("/email-reading/smtp/save"), smtpBody({}, true), s_token01).status, 200);
    const ServerAnswer effective = test::firmGet(s_server->url(), QStringLiteral("/email/effective-settings"), {}, s_token01);
    ASSERT_EQ(effective.status, 200);
    EXPECT_EQ(effective.body.value("source").toString(), QStringLiteral("oper"));
    EXPECT_EQ(effective.body.value("configured"), QJsonValue(true));
    // Unlike the read route above, this one does hand out the password, which also shows that the
    // save without one left "tajna" in place.
    EXPECT_EQ(effective.body.value("password").toString(), QStringLiteral("tajna"));
    EXPECT_EQ(effective.body.value("sender_email").toString(), QStringLiteral("op01@firma.example"));
    // Here the port is a JSON number, unlike in the read route: `toInt()` on text would give 0.
    EXPECT_EQ(effective.body.value("port").toInt(), 587);
    // The supervisor's own reply carries its own account, never operator 01's password.
    const ServerAnswer supervisor = test::firmGet(s_server->url(), QStringLiteral("/email/effective-settings"), {}, s_token);
    EXPECT_NE(supervisor.body.value("password").toString(), QStringLiteral("tajna"));

    // Back to the user's account: the operator's own stays stored but is not used.
    ASSERT_EQ(post(QStringLiteral("/email-reading/smtp/save"), smtpBody({}, false), s_token01).status, 200);
    const ServerAnswer user = test::firmGet(s_server->url(), QStringLiteral("/email/effective-settings"), {}, s_token01);
    EXPECT_EQ(user.body.value("source").toString(), QStringLiteral("user"));
    EXPECT_NE(user.body.value("password").toString(), QStringLiteral("tajna"));

    QJsonObject bad = smtpBody({}, true);
    // `insert` replaces the value, so the port is the one thing wrong in this body. 70000 lies
    // above 65535, the highest TCP port.
    bad.insert(QStringLiteral("port"), 70000);
    EXPECT_EQ(post(QStringLiteral("/email-reading/smtp/save"), bad, s_token01).status, 400);
    // The port is made valid again before `tls` becomes text, so the second 400 can only be due to
    // the type of `tls`.
    bad.insert(QStringLiteral("port"), 465);
    bad.insert(QStringLiteral("tls"), QStringLiteral("true"));
    EXPECT_EQ(post(QStringLiteral("/email-reading/smtp/save"), bad, s_token01).status, 400);
}

// The central database's bytes, the write-ahead log included.
QByteArray centralBytes(const QString& dataDir)
{
    QByteArray all;
    // In write-ahead mode SQLite keeps recent commits in the `-wal` file until a checkpoint, so a
    // password just saved may be there and not yet in the main file. A file that cannot be opened
    // is skipped, since the log need not exist.
    for (const char* name : {"/central.db", "/central.db-wal"}) {
        QFile f(dataDir + QString::fromLatin1(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

TEST_F(EmailRoutes, PasswordsAreStoredSealedAndOlderPlainOnesSealedOnFirstRead)
{
    // Written by the operator's own form and by the supervisor's table: neither is in the database.
    ASSERT_EQ(post(QStringLiteral("/email-reading/smtp/save"), smtpBody(QStringLiteral("Lozinka-Operatera-7"), true), s_token01).status, 200);
    // The two passwords differ, so a hit in the bytes below tells which of the two ways of saving
    // left it readable.
    ASSERT_EQ(post(QStringLiteral("/admin/table/save"),
                   {{"table", "nvx_user"}, {"key", QJsonObject{{"user_id", test::ZuvServerProcess::demoUserId()}}}, {"row", QJsonObject{{"email_host", "smtp.korisnik.example"}, {"email_pass", "Lozinka-Korisnika-8"}}}})
                  .status,
              200);
    QByteArray stored = centralBytes(s_server->dataDir());
    EXPECT_FALSE(stored.contains("Lozinka-Operatera-7"));
    EXPECT_FALSE(stored.contains("Lozinka-Korisnika-8"));
    // Sealing must be reversible: the sender still needs the password exactly as it was typed.
    const ServerAnswer effective = test::firmGet(s_server->url(), QStringLiteral("/email/effective-settings"), {}, s_token01);
    EXPECT_EQ(effective.body.value("password").toString(), QStringLiteral("Lozinka-Operatera-7"));

    // A central database from before kept the password as typed: it still sends, and is sealed.
    {
        // Direct SQL goes round the server's save routes, which is how a plain value gets into the
        // column. The block closes this connection before the server is asked again. The account
        // is still in `own` mode from the save above, so the next request uses this row.
        sql::Database central(s_server->centralDatabase());
        central.execute("UPDATE operators SET email_pass = 'Stara-Lozinka-9' WHERE user_id = ? AND oper_id = '01'",
                        {test::ZuvServerProcess::demoUserId()});
    }
    const ServerAnswer old = test::firmGet(s_server->url(), QStringLiteral("/email/effective-settings"), {}, s_token01);
    EXPECT_EQ(old.body.value("password").toString(), QStringLiteral("Stara-Lozinka-9"));
    {
        // The request before this one was a plain GET, yet it must have rewritten the column; a
        // new connection reads what is now stored.
        sql::Database central(s_server->centralDatabase());
        const QString now = central.scalar("SELECT email_pass FROM operators WHERE user_id = ? AND oper_id = '01'",
                                           {test::ZuvServerProcess::demoUserId()});
        EXPECT_TRUE(now.startsWith(QStringLiteral("sealed:"))) << now.toStdString();
    }
}

TEST_F(EmailRoutes, TheSupervisorKeepsTheEmailColumnsOfTheAdminTables)
{
    // The values mix types on purpose: port as text, `email_tls` as the word "ne", `email_own` as
    // a boolean and `email_disabled` as a number. The checks below show the form the list returns.
    const QJsonObject row{{"email_host", " smtp.korisnik.example "}, {"email_user", "k"}, {"email_pass", " tajna2 "}, {"email_port", "587"},
                          {"email_tls", "ne"}, {"email_own", true}, {"email_disabled", 0}};
    // Another operator may not write them, not even on his own row.
    EXPECT_EQ(post(QStringLiteral("/admin/table/save"), {{"table", "nvx_oper"}, {"key", QJsonObject{{"oper_id", "01"}}}, {"row", row}}, s_token01).status,
              403);
    const ServerAnswer saved = post(QStringLiteral("/admin/table/save"), {{"table", "nvx_oper"}, {"key", QJsonObject{{"oper_id", "01"}}}, {"row", row}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // An empty password keeps the stored one.
    ASSERT_EQ(post(QStringLiteral("/admin/table/save"),
                   {{"table", "nvx_oper"}, {"key", QJsonObject{{"oper_id", "01"}}}, {"row", QJsonObject{{"email_pass", ""}, {"email_port", 465}}}})
                  .status,
              200);
    // Fetches the table anew with the given token and picks operator 01's row, so the same row can
    // be compared as two callers see it. Without such a row it returns an empty object.
    auto operatorRow = [&](const QString& token) {
        const ServerAnswer list = test::firmGet(s_server->url(), QStringLiteral("/admin/table/list"), {{"table", "nvx_oper"}}, token);
        for (const QJsonValue& v : list.body.value("rows").toArray())
            if (v.toObject().value("oper_id").toString() == u"01")
                return v.toObject();
        return QJsonObject();
    };
    const QJsonObject bySupervisor = operatorRow(s_token);
    EXPECT_EQ(bySupervisor.value("email_host").toString(), QStringLiteral("smtp.korisnik.example"));
    // The blanks around the password survive although those around the host are trimmed, as they
    // may be part of it.
    EXPECT_EQ(bySupervisor.value("email_pass").toString(), QStringLiteral(" tajna2 "));
    // The second save sent the number 465 in place of the text "587"; both forms are accepted and
    // the list returns text. Likewise "ne" becomes "0" and `true` becomes "1".
    EXPECT_EQ(bySupervisor.value("email_port").toString(), QStringLiteral("465"));
    EXPECT_EQ(bySupervisor.value("email_tls").toString(), QStringLiteral("0"));
    EXPECT_EQ(bySupervisor.value("email_own").toString(), QStringLiteral("1"));
    const QJsonObject byOwner = operatorRow(s_token01);
    // The host proves that the row was found; on an empty object the check for a missing password
    // would pass without showing anything.
    EXPECT_EQ(byOwner.value("email_host").toString(), QStringLiteral("smtp.korisnik.example"));
    EXPECT_FALSE(byOwner.contains("email_pass"));
}

// Nothing is written here: the test reads the demo data as the server provides it, so a change to
// those operators has to be matched in the cases below.
TEST_F(EmailRoutes, TheDemoUserHasTheIntakeForSomeOperatorsAndEachSendingMode)
{
    // `own` and `disabled` are text because the table list returns these flags as strings, while
    // `intake` is compared with a JSON boolean.
    struct Case
    {
        const char* oper;
        bool intake;
        const char* own;
        const char* disabled;
    };
    const auto rowOf = [&](const QString& oper) {
        const ServerAnswer list = test::firmGet(s_server->url(), QStringLiteral("/admin/table/list"), {{"table", "nvx_oper"}}, s_token);
        for (const QJsonValue& v : list.body.value("rows").toArray())
            if (v.toObject().value("oper_id").toString() == oper)
                return v.toObject();
        return QJsonObject();
    };
    for (const Case& c : {Case{"00", true, "", ""}, Case{"08", true, "1", ""}, Case{"06", false, "", "1"}, Case{"05", false, "", ""}}) {
        // All cases share the same expectations, so the operator's number is added to a failure
        // message to tell which one broke.
        SCOPED_TRACE(c.oper);
        EXPECT_EQ(post(QStringLiteral("/email-reading/access"), {{"oper_id", c.oper}}).body.value("enabled"), QJsonValue(c.intake));
        const QJsonObject row = rowOf(QString::fromLatin1(c.oper));
        EXPECT_EQ(row.value("email_own").toString(), QString::fromLatin1(c.own));
        EXPECT_EQ(row.value("email_disabled").toString(), QString::fromLatin1(c.disabled));
    }
    // The `.invalid` top-level domain is reserved and never resolves, so mail sent with this demo
    // account cannot reach a real server.
    EXPECT_EQ(rowOf(QStringLiteral("08")).value("email_host").toString(), QStringLiteral("smtp.example.invalid"));
}

} // namespace
