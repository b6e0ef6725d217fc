// The inventory count's client: how a reply is read, and its calls to the real zuv_server (the
// goods order kinds, a refused preview and a preview of the demo firm's count with the options
// as their dialog answers them).

#include "goods/reports/rob_inventory_api.h"
#include "goods/reports/rob_inventory_commands.h"

#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>

using namespace zuv;

namespace {

class RobInventoryApiTest : public test::DemoServerSuite
{
protected:
    static QString failure(QCoro::Task<QJsonObject> call)
    {
        try {
            test::runTask(std::move(call));
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }
};

TEST(RobInventoryApiReply, OnlyAnExactOkCounts)
{
    const struct
    {
        int status;
        const char* body;
        const char* failure; // nullptr: accepted
    } cases[] = {
        {200, R"({"ok": true, "count": 3})", nullptr},
        {201, R"({"ok": true})", "Obrada popisa nije uspela."},
        {200, R"({"ok": false, "detail": "X"})", "X"},
        {500, R"({"detail": "X"})", "X"},
        {200, R"({"ok": "true"})", "Obrada popisa nije uspela."},
        {500, "[]", "HTTP 500"},
    };
    for (const auto& c : cases) {
        try {
            const QJsonObject reply = RobInventoryApi::acceptedReply(c.status, QByteArray(c.body));
            EXPECT_EQ(c.failure, nullptr) << c.body;
            EXPECT_EQ(reply.value(QStringLiteral("count")).toInt(), 3);
        } catch (const AppError& e) {
            ASSERT_NE(c.failure, nullptr) << c.body;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.failure)) << c.body;
        }
    }
    // A body that is no JSON fails with the parser's message.
    EXPECT_THROW(RobInventoryApi::acceptedReply(200, QByteArrayLiteral("<html>")), AppError);
}

TEST_F(RobInventoryApiTest, ItsCallsReachTheServer)
{
    const RobInventoryApi api(demoSession());
    // The query carries the firm and year first and its values encoded.
    const QUrl url = api.url(QStringLiteral("nalozi"), {{"vnal", "K+L"}}, true);
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/rob/nalozi")));
    EXPECT_EQ(url.query(QUrl::FullyEncoded).section(u'&', 2), QStringLiteral("vnal=K%2BL"));
    EXPECT_TRUE(api.url(QStringLiteral("preview"), {}, false).path().endsWith(QStringLiteral("/rob/inventory/preview")));

    const QJsonObject kinds = test::runTask(api.request(QStringLiteral("nalozi/vrste"), {}, true));
    EXPECT_FALSE(kinds.value(QStringLiteral("rows")).toArray().isEmpty());

    EXPECT_EQ(failure(api.request(QStringLiteral("preview"),
                                  {{"parameters", QJsonObject{{"action", "generate"}, {"date", "2026-12-30"}, {"warehouse", "1"}}}})),
              QStringLiteral("Popis magacina 1 na dan 30.12.2026 ne postoji."));
    // The demo firm's count of warehouse 1 at the year's end, with the options as their dialog
    // answers them untouched: the stock list fills what the count lacks.
    const QJsonObject options = robInventoryOptionsAnswer(
        robInventoryOptionsStart(robInventoryParameters(QStringLiteral("generate"), {{"datum", "2026-12-31"}, {"mag", "   1"}})), {}, {});
    const QJsonObject shown = test::runTask(api.request(QStringLiteral("preview"), {{"parameters", options}}));
    EXPECT_GT(shown.value(QStringLiteral("count")).toInt(), 0);
    EXPECT_EQ(shown.value(QStringLiteral("rows")).toArray().size(), shown.value(QStringLiteral("count")).toInt());
    EXPECT_FALSE(shown.value(QStringLiteral("fingerprint")).toString().isEmpty());
}

} // namespace
