// The MASTER grant against the real zuv_server: a write of a shared program waits for it (428), a
// wrong password is refused and counted, the right one gives a grant bound to the firm and the
// operator for a short while, and a forged, foreign or stale grant opens nothing.

#include "testing/zuv_server_test_call.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace zuv;
using test::ServerAnswer;
using test::ZuvServerProcess;

namespace {

class MasterGrant : public test::ZuvServerOperatorsSuite
{
protected:
    // Reads the demo password from the text file in the server's data directory. A file that can't
    // be opened or a line that doesn't match gives an empty string, which the caller must check.
    static QString masterPassword()
    {
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        if (!demo.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression line(QStringLiteral("MASTER lozinka centrale \\(izmena zajedničkih izveštaja\\): (\\S+)"));
        return line.match(QString::fromUtf8(demo.readAll())).captured(1);
    }
    // Posts one editor operation for the demo firm. The body is taken by value, so the two added
    // fields don't reach the caller's object, and they replace any of the same name.
    static ServerAnswer editor(const QString& operation, QJsonObject body, const QString& token = s_token)
    {
        body.insert(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/") + operation, body, token);
    }
    static QString sharedPath(const QString& name)
    {
        return QDir(s_server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL/") + name);
    }
};

} // namespace

TEST_F(MasterGrant, ASharedProgramIsWrittenOnlyWithTheGrantOfTheMasterPassword)
{
    const QString password = masterPassword();
    // Stops the test here, as an empty password would make every later step fail for the wrong
    // reason.
    ASSERT_FALSE(password.isEmpty());
    const QJsonObject create{{"file", "ZAJEDNO.CMD"}, {"scope", "shared"}};
    // Without a grant the write must answer 428 and leave no file behind.
    const ServerAnswer waiting = editor(QStringLiteral("create"), create);
    EXPECT_EQ(waiting.status, 428);
    EXPECT_EQ(waiting.detail(), QStringLiteral("Izmena zajedničkog izveštaja traži MASTER lozinku centrale."));
    EXPECT_FALSE(QFile::exists(sharedPath(QStringLiteral("ZAJEDNO.CMD"))));

    // Adding a letter to the real password makes a wrong one whatever the demo password is.
    const ServerAnswer wrong = editor(QStringLiteral("authorize"), {{"password", password + QStringLiteral("x")}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.detail(), QStringLiteral("MASTER lozinka nije ispravna."));
    EXPECT_FALSE(wrong.body.contains(QStringLiteral("grant")));

    const ServerAnswer granted = editor(QStringLiteral("authorize"), {{"password", password}});
    ASSERT_EQ(granted.status, 200) << granted.detail().toStdString();
    const QJsonObject grant = granted.body.value(QStringLiteral("grant")).toObject();
    EXPECT_FALSE(QJsonDocument(granted.body).toJson().contains(password.toUtf8())) << "the password never comes back";
    // The server took its time before this line takes its own, so the bound holds however long the
    // call lasted.
    EXPECT_LE(grant.value(QStringLiteral("expires")).toInteger(), QDateTime::currentSecsSinceEpoch() + 15 * 60);

    // What the grant does not open: another operator, a changed expiry, a forged signature.
    QJsonObject later = grant;
    // With the signature left as it was, this fails twice over: the expiry lies beyond the 15
    // minutes while less than 60 seconds have passed since the grant, and the signature no longer
    // fits it.
    later.insert(QStringLiteral("expires"), grant.value(QStringLiteral("expires")).toInteger() + 60);
    QJsonObject forged = grant;
    // 64 characters, the length of a real signature, so the check gets past the size test and has
    // to compare the characters.
    forged.insert(QStringLiteral("signature"), QString(64, u'0'));
    for (const QJsonObject& g : {later, forged}) {
        QJsonObject body = create;
        body.insert(QStringLiteral("master_grant"), g);
        EXPECT_EQ(editor(QStringLiteral("create"), body).status, 428);
    }
    QJsonObject withGrant = create;
    withGrant.insert(QStringLiteral("master_grant"), grant);
    // Same grant, other operator's token. Only success is ruled out, so the test doesn't depend on
    // which refusal comes first.
    EXPECT_NE(editor(QStringLiteral("create"), withGrant, s_token01).status, 200) << "the grant is the main operator's";
    // Must stay ahead of the successful create below, which makes this very file; here it shows
    // that none of the refused writes did.
    EXPECT_FALSE(QFile::exists(sharedPath(QStringLiteral("ZAJEDNO.CMD"))));

    // The unchanged grant with the main operator's token: the same body that was just refused now
    // goes through.
    const ServerAnswer created = editor(QStringLiteral("create"), withGrant);
    ASSERT_EQ(created.status, 200) << created.detail().toStdString();
    EXPECT_TRUE(QFile::exists(sharedPath(QStringLiteral("ZAJEDNO.CMD"))));
    // A firm copy needs no grant.
    EXPECT_EQ(editor(QStringLiteral("create"), {{"file", "SAMOFIRMA.CMD"}, {"scope", "firm"}}).status, 200);
}

TEST_F(MasterGrant, GuessingTheMasterPasswordIsSlowedDown)
{
    // Becomes 1 at the first 429, which also ends the loop, so the test passes if the wait begins
    // anywhere within 12 attempts and doesn't fix the exact limit.
    int refused = 0;
    // Each attempt sends a different wrong password, with the second operator's token, so these
    // failures count under another operator key than the main operator's.
    for (int attempt = 0; attempt < 12 && refused == 0; ++attempt)
        if (editor(QStringLiteral("authorize"), {{"password", QStringLiteral("pogresna-%1").arg(attempt)}}, s_token01).status == 429)
            ++refused;
    EXPECT_EQ(refused, 1) << "a run of wrong passwords has to wait";
}
