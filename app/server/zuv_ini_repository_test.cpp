/*
 * Runs the repository against the suite's test server, using injected faults to tell a reply from
 * the cache from one the server gave. The cache outlives a test, so it is emptied before and after
 * each one, and the save test also puts the server's document back.
 */
#include "app/server/server_test_support.h"
#include "app/server/zuv_ini_repository.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest/QTest>

using namespace zuv;
using zuv::server::test::ServerSuite;
using zuv::server::test::setFault;

namespace {

class ZuvIniRepositoryTest : public ServerSuite
{
protected:
    void SetUp() override { ZuvIniRepository::clear(); }
    void TearDown() override
    {
        ZuvIniRepository::clear();
        ServerSuite::TearDown();
    }
    static QJsonObject load(bool refresh)
    {
        return ZuvIniRepository::load(QStringLiteral("Bearer ") + s_token, s_server->url(), firm(), QStringLiteral("2026"), refresh);
    }
    // Turns a failed load into its message so tests can compare the text; a load that succeeds
    // gives a marker that matches none of the expected messages.
    static QString failureOf(bool refresh)
    {
        try {
            load(refresh);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<no failure>");
    }
};

} // namespace

TEST_F(ZuvIniRepositoryTest, SettingsAreReadOnceAndARefreshAsksTheServerAgain)
{
    const QJsonObject first = load(false);
    EXPECT_EQ(first.value("ok"), QJsonValue(true));
    EXPECT_EQ(first.value("sections").toObject().value("OPSTE").toObject().value("FIRMA").toString(), firm());

    // The server now fails: the kept reply still answers, a refresh meets the failure.
    setFault(s_server->url(), "GET", "/rob/ui/zuv-ini", 500, R"({"detail":"ZUV.INI nije dostupan."})", "application/json", 0, 5);
    // The server would answer 500 now, so an equal document can only have come from the cache.
    EXPECT_EQ(load(false), first);
    EXPECT_EQ(failureOf(true), QString("ZUV.INI nije dostupan."));
}

TEST_F(ZuvIniRepositoryTest, FailureWithoutDetailNamesTheStatusAndANotOkReplyIsNotKept)
{
    // The body can't be decoded, yet the expected failure is the status and not a format error.
    setFault(s_server->url(), "GET", "/rob/ui/zuv-ini", 503, "nije JSON", "text/plain");
    EXPECT_EQ(failureOf(false), QString("HTTP 503"));

    setFault(s_server->url(), "GET", "/rob/ui/zuv-ini", 200, R"({"ok":false})");
    EXPECT_EQ(load(false).value("ok"), QJsonValue(false));
    // The fault was used up by the load before, so a true "ok" here shows that the false reply
    // wasn't kept and the server was asked again.
    EXPECT_EQ(load(false).value("ok"), QJsonValue(true)) << "a reply without ok is asked for again";
}

TEST_F(ZuvIniRepositoryTest, ASaveEmptiesEveryKeptDocumentAndTellsItsListeners)
{
    const QString auth = QStringLiteral("Bearer ") + s_token;
    const QJsonObject first = load(false);
    // Puts a second context, the year 2025, into the cache so that the save for 2026 has something
    // else to empty.
    const QJsonObject otherYear = ZuvIniRepository::load(auth, s_server->url(), firm(), QStringLiteral("2025"));
    ASSERT_EQ(otherYear.value("ok"), QJsonValue(true));
    int told = 0;
    const int id = ZuvIniRepository::listen([&] { ++told; });
    const int before = ZuvIniRepository::changes();

    // A refused save changes nothing.
    EXPECT_THROW(ZuvIniRepository::save(auth, s_server->url(), firm(), QStringLiteral("2026"), {{"operation", "save"}, {"revision", "99"}}),
                 AppError);
    EXPECT_EQ(ZuvIniRepository::changes(), before);

    // The values sent are the loaded ones, by entry id, so the save alters no setting, only where
    // the document comes from.
    QJsonObject values;
    for (const QJsonValue& e : first.value("entries").toArray())
        values.insert(e.toObject().value("id").toString(), e.toObject().value("value").toString());
    const QJsonObject saved = ZuvIniRepository::save(auth, s_server->url(), firm(), QStringLiteral("2026"),
                                                     {{"operation", "save"}, {"revision", first.value("revision")}, {"values", values}});
    EXPECT_EQ(saved.value("source").toString(), QStringLiteral("owner"));
    EXPECT_EQ(ZuvIniRepository::changes(), before + 1);
    // The listener is queued to the application's thread, so it can't have run when save returns;
    // qWaitFor processes events until it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((told) == (1)); }));
    EXPECT_EQ(load(false), saved) << "the saved document is kept for its context";
    // The other context asks the server again: here the server fails once.
    setFault(s_server->url(), "GET", "/rob/ui/zuv-ini", 500, R"({"detail":"ponovo"})");
    // The 2025 document was cached above, so reaching the fault proves that the save for 2026
    // dropped it.
    EXPECT_THROW(ZuvIniRepository::load(auth, s_server->url(), firm(), QStringLiteral("2025")), AppError);
    // Done before the reset below, which is a save too: told must stay at 1, and the lambda must
    // not outlive the local it refers to.
    ZuvIniRepository::unlisten(id);
    // Back to the base for the tests after this one.
    ZuvIniRepository::save(auth, s_server->url(), firm(), QStringLiteral("2026"), {{"operation", "reset"}, {"revision", saved.value("revision")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((ZuvIniRepository::changes()) == (before + 2)); }));
    EXPECT_EQ(told, 1);
}
