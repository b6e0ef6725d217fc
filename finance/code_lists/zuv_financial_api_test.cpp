// The financial code-list client: its address and body, the reading of a reply, and real calls to
// zuv_server that cannot be steered to another firm.

#include "finance/code_lists/zuv_financial_api.h"

#include "app/session/zuv_task_wait.h"
#include "finance/aop/zuv_aop_calculation.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

using namespace zuv;

namespace {

// The address ends in two slashes so that each address test also covers their removal. Tests that
// use this session only build text from it; nothing is sent to it.
AppSession session(const QString& url = QStringLiteral("http://127.0.0.1:1//"))
{
    AppSession s;
    s.workServerUrl = url;
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    s.hasYearDatabase = true;
    return s;
}

// Turns the outcome of reply into text: the AppError message, or "<ok>" when nothing was thrown.
// An exception of another type is not caught here and fails the test.
QString failure(int status, const QByteArray& body)
{
    try {
        ZuvFinancialApi::reply(status, body);
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<ok>");
}

} // namespace

TEST(ZuvFinancialApi, AddressAndBody)
{
    EXPECT_EQ(ZuvFinancialApi::url("http://host:8710///", "aop/snapshot"), "http://host:8710/sifarnici/financial/aop/snapshot");
    // The session's firm and year win over arguments of the same name.
    const QJsonObject b = ZuvFinancialApi::body(session(), "list", {{"entity", "aop"}, {"firm_id", "00125"}, {"pos_god", "2020"}});
    // The arguments asked for 00125 and 2020, so these two checks fail if the session's values are
    // put in first and then overwritten.
    EXPECT_EQ(b.value("firm_id").toString(), "00123");
    EXPECT_EQ(b.value("pos_god").toString(), session().displayPosGod());
    EXPECT_EQ(b.value("entity").toString(), "aop");
    // A write carries the rows' own fields only.
    const QJsonObject w = ZuvFinancialApi::body(
        session(), "write",
        {{"entity", "kursevi"},
         {"row", QJsonObject{{"sifra", "EUR"}, {"__locked", true}, {"__invalid", "x"}, {"__reference", 3}}},
         {"before", QJsonObject{{"sifra", "EUR"}, {"__locked", true}}},
         {"parent", QJsonObject{{"sifra", "K1"}, {"__locked", false}}}});
    EXPECT_EQ(w.value("row").toObject(), (QJsonObject{{"sifra", "EUR"}}));
    EXPECT_EQ(w.value("before").toObject(), (QJsonObject{{"sifra", "EUR"}}));
    EXPECT_EQ(w.value("parent").toObject(), (QJsonObject{{"sifra", "K1"}}));
}

TEST(ZuvFinancialApi, Replies)
{
    EXPECT_EQ(failure(200, R"({"ok": true, "data": []})"), "<ok>");
    EXPECT_EQ(failure(201, R"({"ok": true})"), "Greška šifarnika");
    // The text "true" is not the boolean true, so status 200 alone does not make a success.
    EXPECT_EQ(failure(200, R"({"ok": "true"})"), "Greška šifarnika");
    EXPECT_EQ(failure(409, R"({"ok": false, "detail": "Zastareo obračun"})"), "Zastareo obračun");
    // A detail that is a number still reaches the user as text.
    EXPECT_EQ(failure(400, R"({"ok": false, "detail": 12})"), "12");
    // Only the failure is checked here, since the wording belongs to the JSON decoder.
    EXPECT_NE(failure(200, "<html>"), "<ok>");
    EXPECT_NE(failure(200, "[1]"), "<ok>");
}

TEST(ZuvFinancialApi, GoodsOfTheWorkOrderReport)
{
    const QUrl url(ZuvFinancialApi::goodsUrl(session(), {{"entity", "normativ"}, {"parent", "A+1 2"}, {"limit", 10}}));
    EXPECT_EQ(url.path(), "/sifarnici/list");
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue("firm_id"), "00123");
    EXPECT_EQ(q.queryItemValue("limit"), "10");
    // Plus and space are easily confused in a query; decoded, the value must come back as it was
    // given.
    EXPECT_EQ(q.queryItemValue("parent", QUrl::FullyDecoded), "A+1 2");
    auto rows = [](int n) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(QJsonObject{{"sifra", QString::number(i)}});
        return QJsonDocument(QJsonObject{{"ok", true}, {"data", data}}).toJson();
    };
    // 2999 rows is the largest answer that passes. With 3000 the page is full, and a cut-off list
    // would look the same.
    EXPECT_NO_THROW(ZuvFinancialApi::goodsReply(200, rows(2999)));
    try {
        ZuvFinancialApi::goodsReply(200, rows(3000));
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Previše stavki sastavnice za potpun izveštaj.");
    }
    try {
        ZuvFinancialApi::goodsReply(500, R"({"ok": false})");
        ADD_FAILURE();
    } catch (const AppError& e) {
        // Without a detail, this call falls back on its own text, not on the one reply uses.
        EXPECT_EQ(e.message(), "Greška čitanja sastavnice");
    }
}

namespace {

// The suite needs its own name, because GoogleTest does not allow TEST and TEST_F under the same
// one.
class ZuvFinancialApiServer : public test::DemoServerSuite
{
};

} // namespace

TEST_F(ZuvFinancialApiServer, ASnapshotCalculatedAndCommittedForTheSessionsFirmOnly)
{
    const ZuvFinancialApi api(demoSession());
    const QJsonObject snapshot = awaitTask(api.request(
        "aop/snapshot", {{"form", "BS"},
                         {"calculate", true},
                         {"firm_id", "00125"},
                         {"parameters", QJsonObject{{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"digits", 0}}}}));
    // The second firm keeps no forms: the rows are the demo firm's.
    int forms = 0;
    // A blank tip marks a form's heading row; each comparison adds 0 or 1.
    for (const QJsonValue& r : snapshot.value("rows").toArray())
        forms += r["tip"].toString().trimmed().isEmpty();
    EXPECT_EQ(forms, 2);
    aop::ZuvAopCalculation calculation(snapshot);
    // The snapshot value goes back as the server gave it, next to the changes calculated from the
    // same snapshot.
    const QJsonObject done = awaitTask(
        api.request("aop/commit", {{"snapshot", snapshot.value("snapshot")}, {"changes", calculation.run()}}));
    EXPECT_GT(done.value("written").toInt(), 0);

    const QJsonObject goods = awaitTask(api.reportGoods({{"entity", "roba"}}));
    EXPECT_FALSE(goods.value("data").toArray().isEmpty());

    const ZuvFinancialApi reader(demoSession({.operId = QStringLiteral("01"), .apl = QStringLiteral("Rr")}));
    try {
        // This snapshot has already been committed and there are no changes, yet the answer
        // expected is the missing right.
        awaitTask(reader.request("aop/commit", {{"snapshot", snapshot.value("snapshot")}, {"changes", QJsonArray()}}));
        ADD_FAILURE() << "a reader committed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Nemate pravo obračuna u ovoj bazi");
    }
}
