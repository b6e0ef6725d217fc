/*
 * Exercises ModuleUiClient against the suite's server: saving and reading a bar, reading and
 * writing a settings group, the rights, the token and the abort flag. Each test makes its clients
 * through `client()`, and what was saved is held by the server, so a later client can read it
 * back. Refusals are checked by status, an aborted wait by the HttpError that `result()` throws.
 */
#include "app/server/module_ui_client.h"
#include "app/server/server_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv::server;

namespace {

class ModuleUiClientTest : public test::ServerSuite
{
protected:
    // The default token is evaluated at each call, so it is the suite's current `s_token`. The
    // address gets a trailing "/" on purpose, to show that the paths still resolve with one.
    static ModuleUiClient client(const QString& token = s_token)
    {
        return ModuleUiClient(s_server->url() + u'/', firm(), QStringLiteral("2026"), token);
    }
    // A body that is not a JSON object gives an empty object, so the look-ups on it yield empty
    // values and the comparisons fail instead of crashing.
    static QJsonObject object(const HttpResponse& reply) { return QJsonDocument::fromJson(reply.body).object(); }
};

TEST_F(ModuleUiClientTest, BarIsSavedUnderItsRevisionAndReadBack)
{
    // Revision "0" is what the server accepts here for the first save; the reply carries the new
    // revision.
    const QByteArray first = R"({"revision":"0","rows":[{"action":"rob.kartica","label":"Kartica"}]})";
    const HttpResponse saved = client().saveBar(QStringLiteral("rob"), first, 15000, {}).result();
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const QString revision = object(saved).value(QStringLiteral("revision")).toString();

    const HttpResponse read = client().bar(QStringLiteral("rob"), 15000, {}).result();
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(object(read).value(QStringLiteral("revision")).toString(), revision);
    EXPECT_EQ(object(read).value(QStringLiteral("rows")).toArray().size(), 1);

    // The stale revision is refused with the server's reason, as the screen shows it.
    const HttpResponse stale = client().saveBar(QStringLiteral("rob"), first, 15000, {}).result();
    // `first` still names revision "0", but the save above moved the bar on, so the same bytes
    // that gave 200 now give 409.
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(object(stale).value(QStringLiteral("detail")).toString(),
              QStringLiteral("Traka je u međuvremenu izmenjena. Osvežite traku."));
}

TEST_F(ModuleUiClientTest, SettingsGroupIsReadAndWritten)
{
    const HttpResponse read = client().settings(QStringLiteral("switches"), 15000, {}).result();
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    // The write has to name the value it replaces, so the current one is looked up first; it stays
    // empty if the group has no such key.
    QString before;
    for (const QJsonValue& row : object(read).value(QStringLiteral("fields")).toArray())
        if (row.toObject().value(QStringLiteral("key")).toString() == u"GSW_NUM_RO")
            before = row.toObject().value(QStringLiteral("value")).toString();
    const QByteArray body = QJsonDocument(QJsonObject{{"values", QJsonObject{{"GSW_NUM_RO", "T"}}},
                                                      {"before", QJsonObject{{"GSW_NUM_RO", before}}}})
                                .toJson(QJsonDocument::Compact);
    const HttpResponse written = client().saveSettings(QStringLiteral("switches"), body, 15000, {}).result();
    EXPECT_EQ(written.status, 200) << written.body.toStdString();
    // The other operator only views the settings.
    const HttpResponse refused = client(s_token01).saveSettings(QStringLiteral("switches"), body, 15000, {}).result();
    // The body is the one just accepted, but the operator's rights are what is under test: the
    // answer is 403, not a complaint about `before`.
    EXPECT_EQ(refused.status, 403);
}

TEST_F(ModuleUiClientTest, CodeListRightsAnswerTheSessionsOperator)
{
    const HttpResponse rights = client().codeListRights(15000, {}).result();
    EXPECT_EQ(rights.status, 200) << rights.body.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(rights.body).isObject());
}

// Every call carries the session's token: without one the server refuses each.
TEST_F(ModuleUiClientTest, EveryCallCarriesTheToken)
{
    const ModuleUiClient anonymous = client(QString());
    EXPECT_EQ(anonymous.bar(QStringLiteral("rob"), 15000, {}).result().status, 401);
    EXPECT_EQ(anonymous.codeListRights(15000, {}).result().status, 401);
    EXPECT_EQ(anonymous.settings(QStringLiteral("switches"), 15000, {}).result().status, 401);
}

TEST_F(ModuleUiClientTest, ASetAbortGivesTheWaitUp)
{
    test::setFault(s_server->url(), "GET", "/rob/ui/bar", 200, "{}", "application/json", 5000);
    // The flag is set before the call starts, so the test does not depend on timing. The reply is
    // held for 5000 ms and the limit is 15000 ms, so neither can end the wait before the flag
    // does.
    auto abort = std::make_shared<std::atomic_bool>(true);
    try {
        client().bar(QStringLiteral("rob"), 15000, abort).result();
        FAIL() << "an aborted call gave a reply";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Aborted);
    }
}

} // namespace
