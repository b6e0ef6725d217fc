// Who may take or replace a firm's whole database, change the firm's settings and send with the
// user's mail account, asked of every kind of operator the demo has: the owner's main operator, an
// operator marked supervisor in the firm, the maker's support (its own "00", which works in no firm
// outside a support session; in one, the rights of the operator who granted it), the demo's "00" in
// another owner's firm it reads over a link, the cashier and the goods clerk.

#include "appserver/demo/demo_support_test_support.h"
#include "testing/zuv_demo_user_apl.h"
#include "testing/zuv_server_test_call.h"
#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace zuv;
using namespace zuv::test;

namespace {

const QString kForeignFirm = QStringLiteral("00131");
// The tests compare these refusals with the server's answer letter for letter, so a change of
// wording there must be repeated here.
const QString kOnlyMain = QStringLiteral("Samo glavni operater (00) sme ovu radnju.");
const QString kOnlyOwner = QStringLiteral("Bazama firme upravlja samo glavni operater vlasnika firme.");
const QString kSettingsOwner = QStringLiteral("Podešavanja firme menja samo glavni operater vlasnika firme.");
const QString kReadOnly = QStringLiteral("Firma je otvorena samo za pregled.");
const QString kSupportOutside = QStringLiteral("Podrška proizvođača radi u firmi samo kroz aktivnu sesiju podrške.");

struct Operator
{
    // More than a label for failures: outsideSession() and databaseRefusal() choose the expected
    // answer by how this text begins, so renaming an operator can change what is expected of him.
    const char* kind;
    QString token;
    QString firmId;
};

// The logins are made once and shared by the tests of this suite, and what one test writes to the
// server stays there for the next.
class OwnerRights : public ZuvServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        // A fatal failure in the base setup leaves only that function, so without this check the
        // code below would go on with a server that may not have started.
        if (HasFatalFailure())
            return;
        {
            // Operator 06 is marked supervisor of the demo firm.
            sql::Database c(s_server->centralDatabase());
            // json('true') stores a JSON boolean; a plain 'true' would be stored as a string. The
            // right is written before operator 06 signs in, so his session starts with it in
            // place.
            c.execute("UPDATE firm_access SET rights = json_set(rights, '$.is_supervisor', json('true')) "
                      "WHERE user_id = ? AND oper_id = '06' AND firm_id = ?",
                      {ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
        }
        const QString owner = login();
        // The owner's token is used twice: here with his own firm and below with kForeignFirm. It
        // is one session, and only the firm_id sent with a request tells the two apart.
        s_owner = new Operator{"owner's 00", owner, ZuvServerProcess::demoFirmId()};
        // The order counts. The mail test takes operators by index (0 supervisor, 1 support, 3
        // cashier, 4 goods clerk) and the settings test takes the last one as support in a granted
        // session. A new operator put in the middle or at the end shifts those choices.
        s_others = new std::vector<Operator>{
            {"supervisor 06", server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                                  QStringLiteral("06")),
             ZuvServerProcess::demoFirmId()},
            {"support 00000 outside a session", makerSupportLogin(*s_server), ZuvServerProcess::demoFirmId()},
            {"00 over a read-only link to another owner's firm", owner, kForeignFirm},
            {"cashier 05", login(QStringLiteral("05")), ZuvServerProcess::demoFirmId()},
            {"goods clerk 01", login(QStringLiteral("01")), ZuvServerProcess::demoFirmId()},
            {"support in a session granted by the goods clerk 01",
             grantSupport(s_server->url(), login(QStringLiteral("01")), ZuvServerProcess::demoFirmId()).businessToken,
             ZuvServerProcess::demoFirmId()},
        };
        // With an empty token a later refusal would say nothing about the operator's rights, so a
        // failed sign-in stops the suite here.
        ASSERT_FALSE(owner.isEmpty());
        for (const Operator& o : *s_others)
            ASSERT_FALSE(o.token.isEmpty()) << o.kind;
    }
    // If the setup returned early the pointers are still null, and deleting null does nothing. The
    // base class, which the setup called first, is torn down last.
    static void TearDownTestSuite()
    {
        delete s_owner;
        delete s_others;
        ZuvServerSuite::TearDownTestSuite();
    }
    // The body is taken by value, so adding the firm and the year does not change the one the
    // caller uses again for the next operator. A firm_id already in the body would be replaced.
    static ServerAnswer post(const Operator& o, const QString& path, QJsonObject body)
    {
        body.insert(QStringLiteral("firm_id"), o.firmId);
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return call(s_server->url(), "POST", path, body, o.token);
    }
    // No firm is sent: the answer rests on whose token asks.
    static ServerAnswer effectiveMail(const QString& token)
    {
        return call(s_server->url(), "GET", QStringLiteral("/email/effective-settings"), {}, token);
    }
    // Pointers, because the values need a running server and can only be made in SetUpTestSuite,
    // not when static objects are initialised.
    static inline Operator* s_owner = nullptr;
    static inline std::vector<Operator>* s_others = nullptr;
};

// True only for the support's own sign-in. "support in a session granted by..." does not match,
// since there the support is judged by the rights of the one who granted it.
bool outsideSession(const Operator& o)
{
    return QByteArray(o.kind).startsWith("support 00000");
}

// What each one who is not the owner's main operator hears from the whole-database routes.
QString databaseRefusal(const Operator& o)
{
    // The support outside a session is settled first. After it, "00 " with the space matches only
    // the main operator looking at another owner's firm: he is a main operator, but not this
    // owner's. The others, the support in the clerk's session among them, fail already at not
    // being a main operator.
    if (outsideSession(o))
        return kSupportOutside;
    return QByteArray(o.kind).startsWith("00 ") ? kOnlyOwner : kOnlyMain;
}

TEST_F(OwnerRights, AFirmsWholeDatabaseIsTakenAndReplacedOnlyByItsOwnersMainOperator)
{
    const struct
    {
        const char* path;
        QJsonObject body;
    } routes[] = {
        {"/admin/database-transfer/schema", {}},
        {"/admin/database-backup/start", {}},
        {"/admin/database-transfer/export", {}},
        {"/admin/database-transfer/upload/start", {{"size", 100}, {"portable", false}}},
        {"/admin/firm-databases/create", {{"business_year", "2041"}}},
    };
    for (const Operator& o : *s_others) {
        // Reading the information is open to those who work in the firm, so they get 200 with
        // can_create_year false. For the support outside a session the answer is 403, and the
        // missing field reads as false too.
        const ServerAnswer info =
            call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=") + o.firmId, {}, o.token);
        EXPECT_EQ(info.status, outsideSession(o) ? 403 : 200) << o.kind;
        EXPECT_FALSE(info.body.value("can_create_year").toBool()) << o.kind;
    }
    EXPECT_TRUE(call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=") + s_owner->firmId, {}, s_owner->token)
                    .body.value("can_create_year")
                    .toBool());
    // In a session the owner's main operator granted, the support works with his rights.
    const QString granted = grantSupport(s_server->url(), s_owner->token, s_owner->firmId).businessToken;
    EXPECT_TRUE(call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=") + s_owner->firmId, {}, granted)
                    .body.value("can_create_year")
                    .toBool());
    for (const auto& r : routes) {
        for (const Operator& o : *s_others) {
            SCOPED_TRACE(std::string(r.path) + " as " + o.kind);
            const ServerAnswer a = post(o, QString::fromLatin1(r.path), r.body);
            // The text is compared along with the status, because a 403 alone could come from a
            // different rule than the one meant.
            EXPECT_EQ(a.status, 403);
            EXPECT_EQ(a.detail(), databaseRefusal(o));
        }
    }

    // The owner's main operator makes the backup and fetches it; nobody else reaches his job.
    EXPECT_EQ(post(*s_owner, QStringLiteral("/admin/database-transfer/schema"), {}).status, 200);
    // Fatal on failure, since everything up to the download needs the job_id from this answer.
    const ServerAnswer started = post(*s_owner, QStringLiteral("/admin/database-backup/start"), {});
    ASSERT_EQ(started.status, 200) << started.detail().toStdString();
    const QString query = QStringLiteral("?job_id=") + started.body.value("job_id").toString();
    // Declared outside the lambda so that the last answer survives the wait. The wait ends at once
    // on any status but 200, otherwise when the job is done or after 60 seconds. Its own result is
    // dropped because the two checks below tell a failed job from one that ran out of time.
    ServerAnswer progress;
    (void)QTest::qWaitFor([&] {
        progress = call(s_server->url(), "GET", QStringLiteral("/admin/database-job/progress") + query, {}, s_owner->token);
        return progress.status != 200 || progress.body.value("done").toBool();
    }, 60000);
    ASSERT_EQ(progress.status, 200) << progress.detail().toStdString();
    ASSERT_TRUE(progress.body.value("done").toBool());
    EXPECT_EQ(send(s_server->url(), "GET", QStringLiteral("/admin/database-backup/download") + query, {}, s_owner->token).status, 200);
    for (const Operator& o : *s_others) {
        if (o.token == s_owner->token)
            continue; // the same session, only in another firm
        SCOPED_TRACE(o.kind);
        // Only success is ruled out; which refusal each operator gets is left open.
        EXPECT_NE(send(s_server->url(), "GET", QStringLiteral("/admin/database-backup/download") + query, {}, o.token).status, 200);
    }
    // The same route and year 2041 that the others were refused above. That it works for the owner
    // shows the refusals were about who asked and not about the body.
    const ServerAnswer year = post(*s_owner, QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2041"}});
    EXPECT_EQ(year.status, 200) << year.detail().toStdString();
    EXPECT_TRUE(year.body.value("created").toBool());
}

TEST_F(OwnerRights, CompanySettingsAreChangedOnlyByTheOwnersMainOperatorOverTheRevisionHeRead)
{
    const QJsonObject demoOn{{"apl", "erac"}, {"kljuc", "erac_demo"}, {"vrednost", "1"}};
    const QJsonObject foreignPib{{"apl", "zeva"}, {"kljuc", "api_key_company_pib"}, {"vrednost", "109999999"}};
    for (const QJsonObject& setting : {demoOn, foreignPib}) {
        for (const Operator& o : *s_others) {
            SCOPED_TRACE(setting.value("kljuc").toString().toStdString() + " as " + o.kind);
            const ServerAnswer a = post(o, QStringLiteral("/settings/set"), setting);
            EXPECT_EQ(a.status, 403);
            // The order of the conditions matters. The owner's token with firm 00131 hears that
            // the firm is read-only, not that he lacks ownership as with the database routes; the
            // rest, the supervisor included, hear that only the owner's main operator changes
            // settings.
            EXPECT_EQ(a.detail(), outsideSession(o) ? kSupportOutside : o.firmId == kForeignFirm ? kReadOnly : kSettingsOwner);
        }
    }
    // Reads with the same year 2026 that post() adds, so it looks at the setting the saves write.
    const auto stored = [&](const char* apl, const char* key, const Operator& o) {
        return call(s_server->url(), "GET",
                    QStringLiteral("/settings/get?firm_id=%1&pos_god=2026&apl=%2&kljuc=%3").arg(o.firmId, QLatin1StringView(apl), QLatin1StringView(key)),
                    {}, o.token);
    };
    // Nothing was written, and everyone still reads.
    EXPECT_FALSE(stored("erac", "erac_demo", *s_owner).body.value("exists").toBool());
    EXPECT_EQ(stored("erac", "erac_demo", s_others->back()).status, 200);

    const ServerAnswer first = post(*s_owner, QStringLiteral("/settings/set"), demoOn);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // The first save carries no revizija and is accepted; the revision it returns is the base for
    // the two saves that follow.
    const qint64 revision = first.body.value("revizija").toInteger();
    // A save over the revision it read goes; over an older one it is refused and changes nothing.
    QJsonObject off = demoOn;
    off.insert(QStringLiteral("vrednost"), QStringLiteral("0"));
    // If the first save returned 5, this one sends 4 and is refused with 409, and the later one
    // sends 5 and goes through. JSON numbers are doubles, which hold whole numbers exactly up to
    // 2^53.
    off.insert(QStringLiteral("revizija"), double(revision - 1));
    const ServerAnswer stale = post(*s_owner, QStringLiteral("/settings/set"), off);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Podešavanje je u međuvremenu izmenio neko drugi. Učitajte ga ponovo."));
    // Still "1" from the first save: the status alone would not prove that the refused "0" was not
    // written.
    EXPECT_EQ(stored("erac", "erac_demo", *s_owner).body.value("vrednost").toString(), QStringLiteral("1"));
    off.insert(QStringLiteral("revizija"), double(revision));
    const ServerAnswer current = post(*s_owner, QStringLiteral("/settings/set"), off);
    EXPECT_EQ(current.status, 200) << current.detail().toStdString();
    EXPECT_EQ(stored("erac", "erac_demo", *s_owner).body.value("vrednost").toString(), QStringLiteral("0"));
}

TEST_F(OwnerRights, TheUsersMailPasswordGoesOnlyToTheOperatorsNamedAsItsSenders)
{
    // A value of the test's own, so finding it in an answer shows that the user's password was
    // handed out.
    const QString secret = QStringLiteral("Lozinka-Korisnika-3");
    ASSERT_EQ(post(*s_owner, QStringLiteral("/admin/table/save"),
                   {{"table", "nvx_user"}, {"key", QJsonObject{{"user_id", ZuvServerProcess::demoUserId()}}},
                    {"row", QJsonObject{{"email_host", "smtp.korisnik.example"}, {"email_user", "korisnik"}, {"email_pass", secret}}}})
                  .status,
              200);
    // The supervisor names the cashier a sender with the user's account; the goods clerk was never named.
    ASSERT_EQ(post(*s_owner, QStringLiteral("/admin/table/save"),
                   {{"table", "nvx_oper"}, {"key", QJsonObject{{"oper_id", "05"}}}, {"row", QJsonObject{{"email_own", 0}, {"email_disabled", 0}}}})
                  .status,
              200);
    // The field sends says whether the answer must carry the user's password. The tokens are
    // picked by their index in s_others, and the kind texts are separate from Operator::kind; only
    // the beginning "goods clerk" is used, for the extra checks in the loop.
    const struct
    {
        const char* kind;
        QString token;
        bool sends;
    } cases[] = {
        {"owner's 00", s_owner->token, true},
        {"supervisor 06, forbidden to send", (*s_others)[0].token, false},
        {"support 00000, another user", (*s_others)[1].token, false},
        {"cashier 05, named", (*s_others)[3].token, true},
        {"goods clerk 01, not named", (*s_others)[4].token, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ServerAnswer a = effectiveMail(c.token);
        // Those who may not send are not refused either: each gets 200, and the difference lies in
        // what the answer contains.
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        // Checks both directions at once: the secret must be there when sends is true and must not
        // be when it is false. Another password, or none, counts as not handed out.
        EXPECT_EQ(a.body.value("password").toString() == secret, c.sends);
        if (QByteArray(c.kind).startsWith("goods clerk")) {
            EXPECT_FALSE(a.body.value("configured").toBool());
            // For the clerk the key itself must be missing; an empty password would not do.
            EXPECT_FALSE(a.body.contains("password"));
        }
    }
}

} // namespace

// Preparing the registry rewrites it for every user of the server and copies its central database
// with every password hash: only the supervisor the server belongs to may, and the copy, like the
// central database itself, is readable by the server's own user alone.
class RegistryPreparation : public ZuvServerSuite
{
protected:
    // Makes the given user the only owner of the server. The old row is deleted first because the
    // test calls this twice with different users, and a leftover row would leave two owners. The
    // table is created if the server has not done so yet.
    static void belongsTo(const QString& userId)
    {
        sql::Database c(s_server->centralDatabase());
        c.execute("CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id TEXT NOT NULL, server_url TEXT NOT NULL)");
        c.execute("DELETE FROM registry_local_servers");
        c.execute("INSERT INTO registry_local_servers VALUES(?, 'zuv-central', ?)", {userId, s_server->url()});
    }
    static ServerAnswer prepare(const QString& token)
    {
        return call(s_server->url(), "POST", QStringLiteral("/customer-server/local-admin/prepare"), {}, token);
    }
};

TEST_F(RegistryPreparation, OnlyTheServersOwnSupervisorPreparesItAndTheCopyIsHisServersAlone)
{
    const QString owner = login();
    const QString refusal = QStringLiteral("Registar ovog servera priprema samo njegov supervizor.");
    // The server is first given to a user other than the demo's, so that even the demo owner's
    // main operator is refused.
    belongsTo(QStringLiteral("10999"));
    struct Case
    {
        const char* name;
        QString token;
        QString detail;
    };
    // Each case meets a different rule. Operator 01 is neither a main operator nor of the user who
    // owns the server, and the expected text shows that the first of these is what he hears.
    const std::vector<Case> cases{
        {"support 00000 on its own sign-in", makerSupportLogin(*s_server), kSupportOutside},
        {"another owner's main operator", owner, refusal},
        {"the owner's operator 01", login(QStringLiteral("01")), kOnlyMain},
    };
    for (const Case& c : cases) {
        const ServerAnswer refused = prepare(c.token);
        EXPECT_EQ(refused.status, 403) << c.name;
        EXPECT_EQ(refused.detail(), c.detail) << c.name;
    }
    const QDir backups(QDir(s_server->dataDir()).filePath(QStringLiteral("backups")));
    // Has to run before the successful preparation, which leaves such a file. A missing folder
    // also gives an empty list, so the check holds if no backup was ever made.
    EXPECT_TRUE(backups.entryList({QStringLiteral("registry-*")}, QDir::Files).isEmpty()) << "a refused preparation copied the registry";

    // The token is the one refused a moment ago; no new sign-in is made, so the server has to see
    // the new ownership at the request.
    belongsTo(ZuvServerProcess::demoUserId());
    const ServerAnswer prepared = prepare(owner);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString backup = prepared.body.value(QStringLiteral("backup")).toString();
    // The answer gives a file name without a path. It is joined to the backups folder below, so a
    // wrong value ends the test here.
    ASSERT_TRUE(backup.startsWith(QStringLiteral("registry-"))) << backup.toStdString();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The bits are tested through masks, because Qt may also report the rights of the current user
    // in bits of their own. Mode 0600 passes both checks; 0640 fails the first through ReadGroup,
    // and 0400 fails the second for want of WriteOwner.
    for (const QString& file : {backups.filePath(backup), s_server->centralDatabase()}) {
        const QFileDevice::Permissions mode = QFile::permissions(file);
        EXPECT_EQ(mode & others, QFileDevice::Permissions()) << file.toStdString();
        EXPECT_EQ(mode & ownerOnly, ownerOnly) << file.toStdString();
    }
}

// A user whose allowed applications are an empty text may hand on none: his registry state says
// so and an operator given an application is refused at the field; a user whose letters were
// never set still holds all of them.
TEST_F(RegistryPreparation, AnEmptyAllowedSetAllowsNoApplication)
{
    const QString owner = login();
    // Asks the server afresh at each call, so it sees every change of the letters. The status
    // check is EXPECT because a fatal ASSERT cannot return from a lambda that gives a value.
    const auto stateApl = [&] {
        const ServerAnswer state = call(s_server->url(), "GET", QStringLiteral("/customer-server/local-admin/state"), {}, owner);
        EXPECT_EQ(state.status, 200) << state.detail().toStdString();
        return state.body.value(QStringLiteral("apl")).toString();
    };
    const QJsonObject newOperator{{"oper_id", "77"}, {"user_name", "bez_aplikacija_77"}, {"fullname", "Bez aplikacija"},
                                  {"user_pass", "Lozinka-77"}, {"apl", "R"}};

    // An empty text, not null: the difference is what this test is about. The optional lets the
    // object be replaced and destroyed in the middle of the test, and destroying it is expected to
    // put the earlier letters back.
    std::optional<ZuvDemoUserApl> letters(std::in_place, *s_server, QString(""));
    EXPECT_EQ(stateApl(), QString());
    const ServerAnswer refused = call(s_server->url(), "POST", QStringLiteral("/customer-server/local-admin/operator"), newOperator, owner);
    EXPECT_EQ(refused.status, 400);
    // Here detail is an object with a message per field and not a plain text, so it is taken apart
    // by hand.
    EXPECT_EQ(refused.body.value(QStringLiteral("detail")).toObject().value(QStringLiteral("fields")).toObject().value(QStringLiteral("apl")).toString(),
              QStringLiteral("Aplikacija R nije dozvoljena."));
    {
        sql::Database c(s_server->centralDatabase());
        // An empty scalar means no row was found: the refused operator was not stored in part
        // either.
        EXPECT_TRUE(c.scalar("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = '77'", {ZuvServerProcess::demoUserId()}).isEmpty());
    }

    // Copied now, because after reset() there is no object left to ask.
    const QString before = letters->before().toString();
    // An empty QVariant is a null, which stands for letters never set. emplace() destroys the old
    // object before it builds the new one, so the new one does not start from the empty text.
    letters.emplace(*s_server, QVariant());
    EXPECT_EQ(stateApl(), QStringLiteral("RFKZrfeox"));
    letters.reset();
    // Shows that the user's letters are back as they were, so later tests on this server do not
    // inherit the change.
    EXPECT_EQ(stateApl(), before);
}
