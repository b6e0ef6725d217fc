// Remote-support sessions on a real zuv_server: a session reaches only the firms of the grantor's
// own user, and the owner's main operator sees and ends the sessions his operators granted.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Both firms belong to the user who granted the demo session, so the tests expect them in its firm
// list.
const QString kOwnFirm = QStringLiteral("00123");
const QString kOwnSecondFirm = QStringLiteral("00125");
// A firm of user 10002 that the demo's owner only views through a link.
const QString kOtherOwnersFirm = QStringLiteral("00131");

// The helpers are static and reach the server through the inherited s_server. They hand back the
// raw answer or plain lists, so each test decides for itself which status it demands.
class RemoteSupport : public test::ZuvServerOperatorsSuite
{
protected:
    static QString url() { return s_server->url(); }
    static QString demoText()
    {
        // A DEMO.txt that can't be opened reads as empty text. The patterns below then match
        // nothing and their captures are empty strings.
        QFile demo(QDir(s_server->dataDir()).filePath(QStringLiteral("DEMO.txt")));
        return demo.open(QIODevice::ReadOnly) ? QString::fromUtf8(demo.readAll()) : QString();
    }
    // The session the demo's owner granted, and its support token, as DEMO.txt names them.
    static std::pair<QString, QString> demoSession()
    {
        // Each \S+ stops at the first blank, and the dot doesn't cross a line end, so id and token
        // must stand on one line. A line "sesija podrške A1 do 12h, token podrške T9" gives {"A1",
        // "T9"}.
        const auto m = QRegularExpression(QStringLiteral("sesija podrške (\\S+) .*token podrške (\\S+)")).match(demoText());
        return {m.captured(1), m.captured(2)};
    }
    static QString partnerLogin()
    {
        // The password is taken from DEMO.txt at run time, so the test holds no copy that could go
        // stale. The partner signs in as his own operator 00, a different user from the demo's
        // owner.
        const auto m = QRegularExpression(QStringLiteral("spoljni 00: korisničko ime partner, lozinka (\\S+)")).match(demoText());
        return server::test::login(url(), QStringLiteral("partner"), m.captured(1), QStringLiteral("00"));
    }
    static ServerAnswer support(const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body = {})
    {
        return test::call(url(), method, QStringLiteral("/support") + path, body, token);
    }
    // The firm travels in the query, apart from the token, so a test can pair a token with a firm
    // it wasn't issued for. The path must not carry a query of its own, because the question mark
    // is added here.
    static ServerAnswer firmGet(const QString& path, const QString& firm, const QString& token)
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), firm);
        q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return test::call(url(), "GET", path + u'?' + q.toString(QUrl::FullyEncoded), {}, token);
    }
    // An answer without a "firms" array gives an empty list, the same as an answer that lists
    // none. Check the status first where the difference matters.
    static QStringList firmsOf(const ServerAnswer& answer)
    {
        QStringList ids;
        for (const QJsonValue& v : answer.body.value(QStringLiteral("firms")).toArray())
            ids.append(v.toObject().value(QStringLiteral("firm_id")).toString());
        return ids;
    }
    static QStringList sessionsOf(const ServerAnswer& overview)
    {
        QStringList ids;
        for (const QJsonValue& v : overview.body.value(QStringLiteral("sessions")).toArray())
            ids.append(v.toObject().value(QStringLiteral("session_id")).toString());
        return ids;
    }
};

} // namespace

// Follows the session's two steps: the support token lists the firms and is exchanged for a
// business token of one firm, and that business token then opens the firm's data.
TEST_F(RemoteSupport, ASessionOpensOnlyTheGrantorsOwnFirmsWithHisRights)
{
    const auto [id, supportToken] = demoSession();
    ASSERT_FALSE(id.isEmpty());
    const ServerAnswer firms = support("GET", QStringLiteral("/sessions/") + id + QStringLiteral("/firms"), supportToken);
    // Stops here on a failed answer, since its empty list would let the check for the foreign firm
    // below pass without proving anything.
    ASSERT_EQ(firms.status, 200) << firms.detail().toStdString();
    EXPECT_TRUE(firmsOf(firms).contains(kOwnFirm));
    EXPECT_TRUE(firmsOf(firms).contains(kOwnSecondFirm));
    EXPECT_FALSE(firmsOf(firms).contains(kOtherOwnersFirm)) << firmsOf(firms).join(u' ').toStdString();

    // Leaving the firm out of the list isn't enough: asking for it by number must be refused too,
    // and the refusal must carry no token.
    const ServerAnswer refused = support("POST", QStringLiteral("/sessions/") + id + QStringLiteral("/business-token"), supportToken,
                                         {{"firm_id", kOtherOwnersFirm}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pristup firmi 00131."));
    EXPECT_FALSE(refused.body.contains(QStringLiteral("token")));

    // His second firm opens, with his rights there.
    const ServerAnswer second = support("POST", QStringLiteral("/sessions/") + id + QStringLiteral("/business-token"), supportToken,
                                        {{"firm_id", kOwnSecondFirm}});
    ASSERT_EQ(second.status, 200) << second.detail().toStdString();
    const QString secondToken = second.body.value(QStringLiteral("token")).toString();
    // The request names no firm, so the firm in the answer can come only from the business token.
    const ServerAnswer boot = support("GET", QStringLiteral("/bootstrap"), secondToken);
    ASSERT_EQ(boot.status, 200) << boot.detail().toStdString();
    EXPECT_EQ(boot.body.value("firm").toObject().value("firm_id").toString(), kOwnSecondFirm);
    EXPECT_EQ(boot.body.value("apl").toString(), QStringLiteral("x"));
    // The same path and token are used twice and only firm_id differs: 200 for 00125, 403 for
    // 00131. The refusal therefore depends on the firm, not on the path or a bad token.
    EXPECT_EQ(firmGet(QStringLiteral("/firm/database-info"), kOwnSecondFirm, secondToken).status, 200);
    EXPECT_EQ(firmGet(QStringLiteral("/firm/database-info"), kOtherOwnersFirm, secondToken).status, 403);

    // Opening the firm reads its basic data: that firm's row alone, without its keys; the other
    // administration tables stay the user's.
    const ServerAnswer basic = test::call(url(), "GET", QStringLiteral("/admin/table/list?table=nvx_firme"), {}, secondToken);
    ASSERT_EQ(basic.status, 200) << basic.detail().toStdString();
    const QJsonArray rows = basic.body.value(QStringLiteral("rows")).toArray();
    // Must hold before first() is called below, which needs a non-empty array.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().toObject().value(QStringLiteral("firm_id")).toString(), kOwnSecondFirm);
    // Looks for the field's name, so even an empty api_erac in the row would fail the test.
    EXPECT_FALSE(rows.first().toObject().contains(QStringLiteral("api_erac")));
    EXPECT_EQ(test::call(url(), "GET", QStringLiteral("/admin/table/list?table=nvx_oper"), {}, secondToken).status, 403);
    EXPECT_EQ(test::call(url(), "GET", QStringLiteral("/admin/table/list?table=nvx_firme"), {}, supportToken).status, 403) << "no firm chosen yet";
}

// A business token for another owner's firm, as a server that issued them before kept it, works
// nowhere in that firm.
TEST_F(RemoteSupport, AnEarlierTokenForAnotherOwnersFirmReadsNothingThere)
{
    const QString sessionId = demoSession().first;
    const QString token = QStringLiteral("eyJ0eXAiOiJzdXBwb3J0In0.e30.earlier-business-token");
    {
        sql::Database central(s_server->centralDatabase());
        // The row is written straight into the central database because the business-token request
        // refuses this firm. The table holds the SHA-256 of the token as hex, while the requests
        // below send the token's plain text.
        central.execute(QStringLiteral("INSERT INTO support_tokens(token_hash, session_id, firm_id) VALUES(?,?,?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()), sessionId,
                         kOtherOwnersFirm});
    }
    for (const char* path : {"/rob/roba", "/fin/kontni-plan"}) {
        const ServerAnswer answer = firmGet(QString::fromLatin1(path), kOtherOwnersFirm, token);
        EXPECT_EQ(answer.status, 403) << path;
        // The text naming the firm shows that the firm check refused the request; the bare 403
        // could have come from a token the server doesn't know.
        EXPECT_EQ(answer.detail(), QStringLiteral("Nemate pristup firmi 00131.")) << path;
    }
    // No firm is named here, so the refusal must follow from the firm stored with the token.
    EXPECT_EQ(support("GET", QStringLiteral("/bootstrap"), token).status, 403);
}

// Four callers look at one session: cashier 05 who opened it, the owner (s_token), another of his
// operators (s_token01) and the partner, a different user.
TEST_F(RemoteSupport, TheOwnerSeesAndEndsTheSessionHisCashierGranted)
{
    const QString cashier = login(QStringLiteral("05"));
    ASSERT_FALSE(cashier.isEmpty());
    // Thirty minutes outlast the test, so the refusal of the token at the end comes from the
    // ending and not from expiry.
    const ServerAnswer opened = support("POST", QStringLiteral("/sessions/open"), cashier, {{"minutes", 30}});
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    const QString id = opened.body.value(QStringLiteral("session_id")).toString();

    const ServerAnswer overview = support("GET", QStringLiteral("/overview"), s_token);
    ASSERT_EQ(overview.status, 200);
    // Without this the loop below would find no matching session and check nothing.
    ASSERT_TRUE(sessionsOf(overview).contains(id)) << sessionsOf(overview).join(u' ').toStdString();
    for (const QJsonValue& v : overview.body.value(QStringLiteral("sessions")).toArray()) {
        if (v.toObject().value(QStringLiteral("session_id")).toString() == id) {
            EXPECT_EQ(v.toObject().value(QStringLiteral("target_oper_id")).toString(), QStringLiteral("05"));
            // Not the owner's own: his sign-out leaves it to the cashier.
            EXPECT_EQ(v.toObject().value(QStringLiteral("own")), QJsonValue(false));
        }
    }
    // The same session now reads as own, so the flag depends on who asks and isn't a fixed
    // property of the session.
    for (const QJsonValue& v : support("GET", QStringLiteral("/overview"), cashier).body.value(QStringLiteral("sessions")).toArray()) {
        if (v.toObject().value(QStringLiteral("session_id")).toString() == id)
            EXPECT_EQ(v.toObject().value(QStringLiteral("own")), QJsonValue(true)) << "the cashier's own";
    }
    // Another operator of the user neither sees it nor ends it; another user neither.
    EXPECT_FALSE(sessionsOf(support("GET", QStringLiteral("/overview"), s_token01)).contains(id));
    // The refused attempts come before the owner's, while the session is still open; afterwards a
    // refusal could simply mean that it had already ended.
    EXPECT_EQ(support("POST", QStringLiteral("/sessions/") + id + QStringLiteral("/actions/end"), s_token01).status, 403);
    const QString partner = partnerLogin();
    ASSERT_FALSE(partner.isEmpty());
    EXPECT_FALSE(sessionsOf(support("GET", QStringLiteral("/overview"), partner)).contains(id));
    EXPECT_EQ(support("POST", QStringLiteral("/sessions/") + id + QStringLiteral("/actions/end"), partner).status, 403);

    const ServerAnswer ended = support("POST", QStringLiteral("/sessions/") + id + QStringLiteral("/actions/end"), s_token);
    ASSERT_EQ(ended.status, 200) << ended.detail().toStdString();
    EXPECT_EQ(ended.body.value(QStringLiteral("state")).toString(), QStringLiteral("ENDED"));
    // This token was handed out when the session opened. Ending the session must also stop tokens
    // already issued.
    const QString supportToken = opened.body.value(QStringLiteral("token")).toString();
    EXPECT_EQ(support("GET", QStringLiteral("/bootstrap"), supportToken).status, 403);
    // The cashier still sees his own, ended.
    EXPECT_TRUE(sessionsOf(support("GET", QStringLiteral("/overview"), cashier)).contains(id));
}
