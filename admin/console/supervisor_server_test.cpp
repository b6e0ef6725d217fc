// What zuv_server lets the console read and write of the user's operators: the main operator sees
// every operator with devices and pending codes, any other operator only himself; passwords are
// written as typed and never listed.

#include "admin/console/supervisor_apps_data.h"
#include "app/server/api_client.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>

using namespace zuv;
using namespace zuv::test;
using server::ApiClient;

namespace {

// Helpers for tests that follow one pattern: write as some operator, then read the rows back with
// a token of "00", whose list holds the other operators too. They are static because they need
// nothing of the single test; the server itself is the suite's s_server.
class SupervisorServer : public ZuvServerSuite
{
protected:
    static QString token(const QString& operId) { return login(operId); }
    // Asks for the whole list and picks the row here, so what can be found depends on the token:
    // "01" gets no row but his own. An operator not in the list gives an empty object, whose
    // values read as empty texts, so a check for an empty value needs another one that proves the
    // row was there.
    static QJsonObject operRow(const QString& tok, const QString& operId)
    {
        for (const QJsonObject& r : ApiClient(s_server->url()).adminTableList("nvx_oper", tok).result()) {
            if (r.value("oper_id").toString() == operId)
                return r;
        }
        return {};
    }
    // Sends the bare request instead of going through ApiClient, so that a test can look at the
    // status and text of a refusal. The key names the operator and the row carries just the fields
    // to change.
    static ServerAnswer save(const QString& tok, const QString& operId, const QJsonObject& row)
    {
        return call(s_server->url(), "POST", "/admin/table/save",
                    {{"db", "zuvweb"}, {"table", "nvx_oper"}, {"key", QJsonObject{{"user_id", ZuvServerProcess::demoUserId()}, {"oper_id", operId}}}, {"row", row}},
                    tok);
    }
    // Asks for an activation code of operator 01 as a new device of his would.
    static void requestCode()
    {
        // The request must carry the firm user's tax number, which is read as "00" from the first
        // row of nvx_user.
        const QString pib = ApiClient(s_server->url()).adminTableList("nvx_user", token("00")).result().value(0).value("pib").toString();
        const ServerAnswer a = call(s_server->url(), "POST", "/activation/request", {{"pib", pib}, {"email", "magacin@example.invalid"}});
        // A failed ASSERT leaves this helper and not the test that called it; s_pib then keeps its
        // earlier value, for it is set below this line.
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        s_pib = pib;
    }
    // The tax number of the last accepted request. The confirmation in the sign-off test has to
    // name the same one, and gets it from here.
    static inline QString s_pib;
};

TEST_F(SupervisorServer, MainOperatorListsOperatorsWithDevicesAndNoPassword)
{
    const QList<QJsonObject> rows = ApiClient(s_server->url()).adminTableList("nvx_oper", token("00")).result();
    // The checks below run once per row, so an empty list would pass them all without checking
    // anything.
    ASSERT_GE(rows.size(), 3);
    for (const QJsonObject& r : rows) {
        // Device fields are numbered by slot, 1 to 3; one field of the first slot and one of the
        // last stand for the rest. The keys have to be there even when the operator has no device
        // or code.
        for (const char* key : {"readonly", "level", "device1_id", "device3_last_seen_at", "check_code", "check_dt", "check_ip"})
            EXPECT_TRUE(r.contains(key)) << key;
        // The login password never; the SMTP account's password is the supervisor's to see.
        for (const QString& key : r.keys())
            EXPECT_TRUE(!key.contains("pass") || key == u"email_pass") << key.toStdString();
    }
    const QJsonObject user = ApiClient(s_server->url()).adminTableList("nvx_user", token("00")).result().value(0);
    EXPECT_EQ(user.value("apl").toString(), "RFKZrfeox");
}

TEST_F(SupervisorServer, OtherOperatorSeesOnlyHimselfAndNoActivationCode)
{
    // Without a waiting code there would be nothing to hide from "01". The read as "00" further
    // down proves that the code was there all along.
    requestCode();
    const QList<QJsonObject> rows = ApiClient(s_server->url()).adminTableList("nvx_oper", token("01")).result();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("oper_id").toString(), "01");
    // The key itself must be absent: an empty check_code would fail here.
    EXPECT_FALSE(rows[0].contains("check_code"));
    const QJsonObject seen = operRow(token("00"), "01");
    EXPECT_EQ(seen.value("check_code").toString().size(), 6);
    // The request time is UTC with its zone.
    EXPECT_TRUE(seen.value("check_dt").toString().endsWith('Z')) << seen.value("check_dt").toString().toStdString();
    // The test and the server run on one machine, so the request comes from the loopback address.
    EXPECT_EQ(seen.value("check_ip").toString(), "127.0.0.1");
}

TEST_F(SupervisorServer, OtherOperatorIsRefusedEverythingButHisOwnNameAndPassword)
{
    const QString t01 = token("01");
    // The first case is another operator's row with a field that "01" may change in his own; the
    // others are his own row with fields he may not touch. The apl tried here is the full set of
    // the user's own row.
    const struct
    {
        const char* operId;
        QJsonObject row;
    } refused[] = {
        {"05", {{"fullname", "Tuđe ime"}}},
        {"01", {{"email", "novi@example.invalid"}}},
        {"01", {{"apl", "RFKZrfeox"}}},
        {"01", {{"readonly", "0"}}},
        {"01", {{"device1_id", ""}}},
    };
    for (const auto& r : refused) {
        const ServerAnswer a = save(t01, r.operId, r.row);
        EXPECT_EQ(a.status, 403) << r.operId;
        EXPECT_EQ(a.detail(), "Samo glavni operater (00) sme ovu radnju.");
    }
    // A refusal must also leave nothing written. The second case tried to replace this address,
    // and "00" still reads the old one.
    EXPECT_EQ(operRow(token("00"), "01").value("email").toString(), "magacin@example.invalid");
}

TEST_F(SupervisorServer, PasswordSetByTheSupervisorLogsInAndTheOldOneFails)
{
    // Spaces at both ends and inside: if either the saving or the login trimmed the text, the two
    // would no longer agree with what was typed.
    const QString newPassword = "  Nova lozinka 7 ";
    const ServerAnswer a = save(token("00"), "05", {{"user_pass", newPassword}, {"readonly", "1"}, {"level", "2"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // The answer to the save must not repeat the password. The word searched for is plain ASCII,
    // so JSON escaping can't hide it.
    EXPECT_FALSE(QJsonDocument(a.body).toJson().contains("Nova"));
    // The login helper gives an empty token when the server refuses, so empty is the expected
    // result for the old password and a filled one for the new.
    EXPECT_TRUE(server::test::login(s_server->url(), "kasir", s_server->demoPassword("05"), "05").isEmpty());
    EXPECT_FALSE(server::test::login(s_server->url(), "kasir", newPassword, "05").isEmpty());
    const QJsonObject row = operRow(token("00"), "05");
    // Sent as the text "1", readonly comes back as a JSON boolean, while level stays a text.
    EXPECT_EQ(row.value("readonly"), QJsonValue(true));
    EXPECT_EQ(row.value("level").toString(), "2");
}

TEST_F(SupervisorServer, OwnProfileChangesOnlyTheCallersNameAndPassword)
{
    const QString t01 = token("01");
    ASSERT_EQ(save(t01, "01", {{"fullname", "Magacioner Novi"}, {"user_pass", "moja-nova"}}).status, 200);
    EXPECT_EQ(operRow(token("00"), "01").value("fullname").toString(), "Magacioner Novi");
    // The save named "01" in its key; another operator's name shows that the change went no
    // further than that row.
    EXPECT_EQ(operRow(token("00"), "05").value("fullname").toString(), "Kasir Jovanović");
    EXPECT_FALSE(server::test::login(s_server->url(), "magacin", "moja-nova", "01").isEmpty());
}

TEST_F(SupervisorServer, SignOffFreesTheShownDeviceAndWithdrawsTheCode)
{
    // The order matters: ask for a code, read it as "00", confirm it as a new device, and then ask
    // for a second one, because the first is used up and signing off would have no code to
    // withdraw.
    requestCode();
    const QString code = operRow(token("00"), "01").value("check_code").toString();
    const ServerAnswer enrolled = call(s_server->url(), "POST", "/activation/confirm",
                                       {{"pib", s_pib}, {"email", "magacin@example.invalid"}, {"code", code},
                                        {"device_id", "tablet-7"}, {"device_name", "Tablet"}, {"device_platform", "android"}});
    ASSERT_EQ(enrolled.status, 200) << enrolled.detail().toStdString();
    QJsonObject row = operRow(token("00"), "01");
    // Which slot the tablet gets depends on the devices the operator already has, so it is
    // searched for; 0 means not found.
    int slot = 0;
    for (int i = 1; i <= 3; ++i) {
        if (row.value(QString("device%1_id").arg(i)).toString() == "tablet-7")
            slot = i;
    }
    ASSERT_GT(slot, 0);
    EXPECT_EQ(row.value("check_code").toString(), ""); // a used code is gone
    requestCode();
    // For slot 2 this gives "device2_", and the fields below become "device2_id", "device2_name"
    // and so on.
    const QString p = QString("device%1_").arg(slot);
    // Empties all the fields of the slot together, with "was" naming the device that stood in it,
    // and clears the three fields of the pending code in the same save.
    const ServerAnswer off = save(token("00"), "01",
                                  {{p + "id", ""}, {p + "name", ""}, {p + "platform", ""}, {p + "registered_at", ""},
                                   {p + "last_seen_at", ""}, {p + "was", "tablet-7"}, {"check_code", ""}, {"check_ip", ""}, {"check_dt", ""}});
    ASSERT_EQ(off.status, 200) << off.detail().toStdString();
    row = operRow(token("00"), "01");
    // All three slots are checked and not just the freed one, since the slots are filled from the
    // list of devices and a device could turn up in another.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(row.value(QString("device%1_id").arg(i)).toString(), "tablet-7");
    EXPECT_EQ(row.value("check_code").toString(), "");
}

TEST_F(SupervisorServer, ANewLinkKeepsItsRightsAndReadsThemBack)
{
    server::ApiClient api(s_server->url());
    const QString t = token("00");
    const QString firm = ZuvServerProcess::demoFirmId();
    const QJsonObject key{{"user_id", ZuvServerProcess::demoUserId()}, {"firm_id", firm}, {"oper_id", "05"}};
    // Removes the link that may already be there, so that the save below, with its empty key,
    // makes a new one.
    api.adminTableDelete(key, t).waitForFinished();
    // The row comes from the console's own function, so its field names and default values are
    // tested against the server along with the rights.
    const QJsonObject link = admin::newOperatorLinkRow(ZuvServerProcess::demoUserId(), firm, "05", "K", true, true);
    api.adminTableSave({}, link, "nvx_olink", t).waitForFinished();
    QJsonObject back;
    for (const QJsonObject& l : api.adminTableList("nvx_olink", t, firm).result()) {
        if (l.value("oper_id").toString() == "05")
            back = l;
    }
    EXPECT_EQ(back.value("readonly"), QJsonValue(true)); // "1" is true
    EXPECT_EQ(back.value("apl").toString(), "K");
    EXPECT_EQ(back.value("sif_dodavanje").toString(), "0");
    EXPECT_EQ(back.value("erac_storno").toString(), "0");
    EXPECT_EQ(back.value("fin_unpost_mode").toString(), "O");
    // The rights are a JSON object kept as text; they are compared as parsed objects, so spacing
    // and the order of the keys make no difference.
    EXPECT_EQ(QJsonDocument::fromJson(back.value("sif_prava").toString().toUtf8()).object(),
              QJsonDocument::fromJson(link.value("sif_prava").toString().toUtf8()).object());
    // An update changes what it names and keeps the rest.
    QJsonObject change = key;
    // The change starts as a copy of the key, so it holds the three key fields and these two, and
    // none of the other rights.
    change.insert("readonly", "0");
    change.insert("apl", "Kx");
    api.adminTableSave(key, change, "nvx_olink", t).waitForFinished();
    for (const QJsonObject& l : api.adminTableList("nvx_olink", t, firm).result()) {
        if (l.value("oper_id").toString() == "05")
            back = l;
    }
    EXPECT_EQ(back.value("readonly"), QJsonValue(false));
    EXPECT_EQ(back.value("apl").toString(), "Kx");
    EXPECT_EQ(back.value("fin_unpost_mode").toString(), "O");
}

// Read for the whole list at once, each operator's row still carries only his own: his first three
// devices in enrolment order (an equal time in the order they came), his last session on each and
// his own mail account.
TEST_F(SupervisorServer, EachOperatorRowCarriesHisOwnFirstThreeDevicesAndMailAccount)
{
    const QString user = ZuvServerProcess::demoUserId();
    {
        // Written straight into the central database because the test needs exact times, which an
        // enrolment through the server would take from the clock. The block closes this connection
        // before the server is asked.
        sql::Database c(s_server->centralDatabase());
        for (const char* oper : {"71", "72"})
            c.execute("INSERT INTO operators(user_id, oper_id, user_name, fullname) VALUES(?,?,?,?)",
                      {user, QString::fromLatin1(oper), QStringLiteral("op") + QString::fromLatin1(oper), QStringLiteral("Operater")});
        const struct
        {
            const char* oper;
            const char* device;
            int created;
        } devices[] = {{"71", "kasnije", 300}, {"72", "jedini", 100}, {"71", "prvi", 100}, {"71", "drugi", 200}, {"71", "treci", 200}};
        // The rows go in out of order. For "71" the times are 300, 100, 200, 200, so the slots
        // must read prvi, drugi, treci; "kasnije", though inserted first, is the fourth and drops
        // out.
        for (const auto& d : devices)
            c.execute("INSERT INTO devices(token_hash, user_id, oper_id, device_id, device_name, device_platform, created) VALUES(?,?,?,?,?,?,?)",
                      {QStringLiteral("hash-") + QString::fromLatin1(d.device), user, QString::fromLatin1(d.oper), QString::fromLatin1(d.device),
                       QStringLiteral("Uređaj ") + QString::fromLatin1(d.device), QStringLiteral("windows"), d.created});
        // "72" has two sessions on his device, at 500 and 700, and the later one counts. The
        // session at 800 is on the same device id but belongs to "71", so it must not reach the
        // row of "72".
        c.execute("INSERT INTO sessions(token_hash, user_id, oper_id, device_id, created, expires) VALUES('s-1', ?, '72', 'jedini', 500, 900), "
                  "('s-2', ?, '72', 'jedini', 700, 900), ('s-3', ?, '71', 'jedini', 800, 900)",
                  {user, user, user});
    }
    for (const char* oper : {"71", "72"}) {
        const ServerAnswer saved = save(token("00"), oper, {{"email_host", QStringLiteral("smtp%1.example").arg(QLatin1String(oper))}});
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    }
    // Turns seconds since 1970 into the server's form of time: 100 becomes "1970-01-01T00:01:40Z".
    const auto at = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toUTC().toString(Qt::ISODate); };
    const QJsonObject first = operRow(token("00"), "71");
    const QJsonObject second = operRow(token("00"), "72");
    EXPECT_EQ(first.value("device1_id").toString(), "prvi");
    EXPECT_EQ(first.value("device2_id").toString(), "drugi");
    EXPECT_EQ(first.value("device3_id").toString(), "treci");
    EXPECT_EQ(first.value("device3_name").toString(), "Uređaj treci");
    EXPECT_EQ(first.value("device1_registered_at").toString(), at(100));
    // His one session names a device that is not among his own, so none of his slots has a last
    // visit.
    EXPECT_EQ(first.value("device1_last_seen_at").toString(), "");
    EXPECT_EQ(first.value("email_host").toString(), "smtp71.example");
    EXPECT_EQ(second.value("device1_id").toString(), "jedini");
    EXPECT_EQ(second.value("device1_platform").toString(), "windows");
    // 700 and not 800: sessions are matched by operator as well as by device.
    EXPECT_EQ(second.value("device1_last_seen_at").toString(), at(700));
    for (const char* key : {"device2_id", "device3_id", "device3_registered_at", "device3_last_seen_at"})
        EXPECT_EQ(second.value(key).toString(), "") << key;
    EXPECT_EQ(second.value("email_host").toString(), "smtp72.example");
    // The demo cashier keeps his two devices.
    const QJsonObject cashier = operRow(token("00"), "05");
    EXPECT_EQ(cashier.value("device1_id").toString(), "kasa-1-pc");
    EXPECT_EQ(cashier.value("device2_id").toString(), "kasa-tablet");
    EXPECT_EQ(cashier.value("device3_id").toString(), "");
}

// A firm that names no owner belongs to the user of its first main-operator link.
TEST_F(SupervisorServer, AFirmWithoutANamedOwnerIsOfItsFirstMainOperatorLink)
{
    const QString user = ZuvServerProcess::demoUserId();
    {
        sql::Database c(s_server->centralDatabase());
        c.execute("INSERT INTO firms(firm_id, naziv, vlasnik_id) VALUES('00991', 'Prva veza tuđa', ''), ('00992', 'Prva veza naša', '')");
        // For 00992 the first row is of operator "05" and doesn't count, so the first "00" link is
        // the demo user's. For 00991 user 10002 comes before him. The order of the inserted rows
        // is what decides here.
        c.execute("INSERT INTO firm_access(user_id, oper_id, firm_id) VALUES('10002', '05', '00992'), ('10002', '00', '00991'), "
                  "(?, '00', '00991'), (?, '00', '00992'), ('10002', '00', '00992')",
                  {user, user});
    }
    QMap<QString, QString> owners;
    for (const QJsonObject& f : server::ApiClient(s_server->url()).adminTableList("nvx_firme", token("00")).result())
        owners.insert(f.value("firm_id").toString(), f.value("vlasnik_id").toString());
    EXPECT_EQ(owners.value("00991"), "10002");
    EXPECT_EQ(owners.value("00992"), user);
    EXPECT_EQ(owners.value("00131"), "10002");
}

TEST_F(SupervisorServer, FirmsCarryTheirOwnerAndYearDatabase)
{
    const QList<QJsonObject> firms = server::ApiClient(s_server->url()).adminTableList("nvx_firme", token("00")).result();
    ASSERT_FALSE(firms.isEmpty());
    // Relies on the order of the list: the first firm is one of the demo user's own.
    EXPECT_EQ(firms[0].value("vlasnik_id").toString(), ZuvServerProcess::demoUserId());
    EXPECT_EQ(firms[0].value("db_has_year"), QJsonValue(true));
}

// The demo as the supervisor meets it after a start of the server: the bookkeeper "08" waits with
// a code still valid, and the bookkeeping office's firm is among the firms, of its own owner, over
// a link for viewing only.
TEST_F(SupervisorServer, TheDemoShowsAPendingCodeAndAFirmOfAnotherOwner)
{
    const QJsonObject bookkeeper = operRow(token("00"), "08");
    ASSERT_FALSE(bookkeeper.isEmpty());
    EXPECT_EQ(bookkeeper.value("apl").toString(), "F");
    EXPECT_EQ(bookkeeper.value("check_code").toString().size(), 6);
    const QDateTime asked = QDateTime::fromString(bookkeeper.value("check_dt").toString(), Qt::ISODate);
    // Must come before the difference in time: secsTo gives 0 for an invalid time, which would
    // pass as "just now".
    ASSERT_TRUE(asked.isValid()) << bookkeeper.value("check_dt").toString().toStdString();
    // Ten minutes either way, which leaves room for the tests that ran on this server after its
    // start.
    EXPECT_LE(qAbs(asked.secsTo(QDateTime::currentDateTimeUtc())), 600);

    const QList<QJsonObject> firms = server::ApiClient(s_server->url()).adminTableList("nvx_firme", token("00")).result();
    QJsonObject foreign;
    for (const QJsonObject& f : firms)
        if (f.value("firm_id").toString() == u"00131")
            foreign = f;
    ASSERT_FALSE(foreign.isEmpty());
    EXPECT_EQ(foreign.value("vlasnik_id").toString(), "10002");
    const QList<QJsonObject> links = server::ApiClient(s_server->url()).adminTableList("nvx_olink", token("00")).result();
    bool readOnly = false;
    // Takes the flag as "1" or as a boolean: a JSON true turns into the text "true", which the
    // first comparison would miss.
    for (const QJsonObject& l : links)
        if (l.value("firm_id").toString() == u"00131" && l.value("oper_id").toString() == u"00")
            readOnly = l.value("readonly").toVariant().toString() == u"1" || l.value("readonly").toBool();
    EXPECT_TRUE(readOnly);
    // Its state service keys were checked as another company's: both pages are warned.
    for (const char* service : {"ERAC", "ZEVA"}) {
        const ServerAnswer status = call(s_server->url(), "GET",
                                         QStringLiteral("/firm/service-key-status?firm_id=00131&service=") + QLatin1String(service), {}, token("00"));
        ASSERT_EQ(status.status, 200) << service << status.detail().toStdString();
        EXPECT_EQ(status.body.value("code").toString(), "API_KEY_COMPANY_MISMATCH") << service;
        // Compares just the beginning that the two services' messages share.
        EXPECT_TRUE(status.body.value("message").toString().startsWith("API ključ za e")) << service;
    }
}

} // namespace
