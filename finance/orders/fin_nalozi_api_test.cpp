// The finance orders client: its address, headers, fields and time-outs, how it reads a reply, the
// row readers, and a round trip against the running server.

#include "finance/orders/fin_nalozi_api.h"

#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;

namespace {

// Runs the call and gives the message of the AppError it throws, subclasses such as
// FinConflictError included. Any other exception passes through and fails the test. The fixed text
// for a call that did not throw lets a test assert "it fails" with EXPECT_NE when the wording does
// not matter.
QString failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// A session built by hand, with no login and no server. The firm id is text with leading zeros,
// which a number would lose.
AppSession session(const QString& url)
{
    AppSession s;
    s.workServerUrl = url;
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    s.token = QStringLiteral("abc");
    return s;
}

TEST(FinNaloziApi, AddressHeadersFieldsAndTimeOuts)
{
    // Two trailing slashes, so that cutting off just one would not pass.
    const FinNaloziApi api(session(QStringLiteral("https://work.example//")));
    EXPECT_EQ(api.url(QStringLiteral("/vrste")), QStringLiteral("https://work.example/fin/nalozi/vrste"));
    EXPECT_EQ(api.url(QString()), QStringLiteral("https://work.example/fin/nalozi"));
    const server::HttpHeaderList headers = api.headers();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].second, QByteArray("Bearer abc"));
    EXPECT_EQ(headers[1].second, QByteArray("application/json"));
    // firm_id comes second here yet is expected at index 0, and the size is 3, not 4: the value
    // replaces the session's in place and is not appended.
    const server::JsonFields fields = api.requestFields({{QStringLiteral("vnal"), QStringLiteral("20")}, {QStringLiteral("firm_id"), QStringLiteral("00125")}});
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], (QPair<QString, QJsonValue>{QStringLiteral("firm_id"), QStringLiteral("00125")}));
    EXPECT_EQ(fields[1].first, QStringLiteral("pos_god"));
    EXPECT_EQ(fields[2].first, QStringLiteral("vnal"));
    EXPECT_EQ(api.timeoutSeconds(QStringLiteral("/ai/ask"), true), 90);
    EXPECT_EQ(api.timeoutSeconds(QStringLiteral("/save"), true), 60);
    // The same path as in the first time-out check, but as a GET: the long limit belongs to the
    // POST alone.
    EXPECT_EQ(api.timeoutSeconds(QStringLiteral("/ai/ask"), false), 45);
}

TEST(FinNaloziApi, AReplyIsTakenOnlyWhenItIsA2xxMapThatIsNotRefused)
{
    EXPECT_EQ(FinNaloziApi::acceptedReply(200, R"({"ok":true,"nalog":"7"})")["nalog"].toString(), QStringLiteral("7"));
    // No `ok` at all is no refusal: an empty map with a 2xx status is taken.
    EXPECT_EQ(FinNaloziApi::acceptedReply(204, "{}").size(), 0);
    // Each entry gives a status, a body and the exact message expected. {200, ok false} and {399,
    // ok true} each break one of the two conditions, so neither can stand in for the other. The
    // last two bodies fail before `ok` is looked at: one is no JSON, the other is JSON but no map.
    const struct
    {
        int status;
        const char* body;
        const char* message;
    } refused[] = {{200, R"({"ok":false,"detail":"Nalog nije u ravnoteži."})", "Nalog nije u ravnoteži."},
                   {200, R"({"ok":false})", "HTTP 200"},
                   {399, R"({"ok":true})", "HTTP 399"},
                   {409, R"({"detail":"Ozvaničen nalog se ne može obrisati."})", "Ozvaničen nalog se ne može obrisati."},
                   {400, R"({"detail":{"polje":"KONTO"}})", R"({"polje":"KONTO"})"},
                   {500, "{}", "HTTP 500"},
                   {502, "<html>Bad gateway</html>", "Server nije vratio ispravan odgovor (HTTP 502)."},
                   {200, "[1,2]", "Server nije vratio ispravan odgovor (HTTP 200)."}};
    // The lambda captures the loop variable by reference, which holds because failure() runs it at
    // once. The body is printed with a mismatch, to tell which entry failed.
    for (const auto& c : refused)
        EXPECT_EQ(failure([&] { FinNaloziApi::acceptedReply(c.status, c.body); }), QString::fromUtf8(c.message)) << c.body;
}

TEST(FinRows, RowsAndTexts)
{
    EXPECT_TRUE(finRows(QJsonValue::Null).isEmpty());
    const QList<QJsonObject> rows = finRows(QJsonArray{QJsonObject{{"RBR", 12}, {"KONTO", "2020"}}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(finText(rows[0], QStringLiteral("RBR")), QStringLiteral("12"));
    // QString compares null and empty as equal, so these lines check that there is no text, not
    // which of the two it is.
    EXPECT_EQ(finText(rows[0], QStringLiteral("SUBANAL")), QString());
    EXPECT_EQ(finText(std::nullopt, QStringLiteral("KONTO")), QString());
    EXPECT_EQ(finText(QJsonObject{{"X", QJsonValue::Null}}, QStringLiteral("X")), QString());
    // A list holding a number and a plain text are both refused; only the failure is asserted, not
    // its wording.
    EXPECT_NE(failure([] { finRows(QJsonArray{1}); }), QStringLiteral("(no failure)"));
    EXPECT_NE(failure([] { finRows(QStringLiteral("rows")); }), QStringLiteral("(no failure)"));
}

TEST(FinReturnableSource, TheContainerDocumentOfAnItem)
{
    using Source = std::optional<std::pair<QString, QString>>;
    // Fits the fiscal pattern: two groups of eight capitals or digits. The second group comes back
    // as the prefix of BRDOK in the receipt cases, where "EF56GH78-15" has to shrink to "15" and
    // "15A" has to fail the digits-only check.
    const QString vk = QStringLiteral("$F AB12CD34-EF56GH78");
    // The first two entries differ only in ERAC: the "PE:" id is passed over in both, then a blank
    // ERAC leaves nothing while "77" is taken. "IR  " shows that padding spaces do not matter, " 9
    // " that the id is handed on untrimmed, and "URX" that a longer code must not pass for "UR".
    const struct
    {
        const char* what;
        QJsonObject row;
        Source expected;
    } cases[] = {
        {"an outgoing invoice whose SEF id is a PE record and whose ERAC is blank",
         {{"ESERV", "IR  "}, {"SEF_ID", "PE:1"}, {"ERAC", "  "}}, std::nullopt},
        {"the same with ERAC 77", {{"ESERV", "IR  "}, {"SEF_ID", "PE:1"}, {"ERAC", "77"}}, Source{{"M-OUT", "77"}}},
        {"a fiscal receipt", {{"ESERV", "UF"}, {"VK", vk}, {"BRDOK", "EF56GH78-15"}}, Source{{"FISK:" + vk, "15"}}},
        {"a receipt number ending in a letter", {{"ESERV", "UF"}, {"VK", vk}, {"BRDOK", "EF56GH78-15A"}}, std::nullopt},
        {"an incoming invoice", {{"ESERV", "UR"}, {"SEF_ID", " 9 "}}, Source{{"M-IN", " 9 "}}},
        {"a kind the container does not know", {{"ESERV", "URX"}, {"SEF_ID", "9"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finReturnableSource(c.row), c.expected) << c.what;
}

// The expected text is about the file name, so it shows that the bank statements' own failure
// reaches the caller unchanged, and not a message of this client.
TEST(FinNaloziApi, ABankStatementPdfIsAskedOfTheBankStatements)
{
    const FinNaloziApi api(session(QStringLiteral("http://127.0.0.1:9")));
    // waitForFinished() rethrows an exception stored in the future, so the failure is caught
    // whether it comes from the call itself or through the future.
    EXPECT_EQ(failure([&] { api.bankStatementPdf(QStringLiteral("7"), QJsonObject{{"file", "../izvod.pdf"}, {"number", "1"}}).waitForFinished(); }),
              QStringLiteral("Neispravan naziv PDF izvoda."));
}

// GoogleTest wants one fixture class per suite name, and the plain tests above already use
// FinNaloziApi, so the server tests need a name of their own.
class FinNaloziApiServer : public test::DemoServerSuite
{
};

// An order made, an item entered and the order refused as unbalanced, all through the client.
TEST_F(FinNaloziApiServer, ARoundTripThroughTheClient)
{
    // Declared outside the calls so that it outlives each awaited task, as request() reads its
    // session after suspending.
    const FinNaloziApi api(demoSession());
    const QJsonObject kinds = awaitTask(api.request(QStringLiteral("/vrste")));
    EXPECT_FALSE(finRows(kinds.value(QStringLiteral("rows"))).isEmpty());
    // The order number is sent empty and the server's own is read from the reply. All later calls
    // use it, which is why the check below is an ASSERT that stops the test.
    const QJsonObject saved = awaitTask(api.request(QStringLiteral("/save"), true,
                                                    {{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("vnal"), QStringLiteral("20")},
                                                     {QStringLiteral("nalog"), QString()}, {QStringLiteral("datum"), QStringLiteral("02.03.2026")}}));
    const QString nalog = finText(saved, QStringLiteral("nalog"));
    ASSERT_FALSE(nalog.isEmpty());
    // Read before the item is written because the append has to send back the list's `revision`.
    const QJsonObject empty = awaitTask(api.request(QStringLiteral("/stavke"), false, {{QStringLiteral("vnal"), QStringLiteral("20")}, {QStringLiteral("nalog"), nalog}}));
    awaitTask(api.request(QStringLiteral("/stavka/save"), true,
                          {{QStringLiteral("vnal"), QStringLiteral("20")}, {QStringLiteral("nalog"), nalog}, {QStringLiteral("mode"), QStringLiteral("append")},
                           {QStringLiteral("revision"), empty.value(QStringLiteral("revision"))},
                           {QStringLiteral("values"), QJsonObject{{"KONTO", "3400"}, {"DUG", "1000"}}}}));
    const QJsonObject items = awaitTask(api.request(QStringLiteral("/stavke"), false, {{QStringLiteral("vnal"), QStringLiteral("20")}, {QStringLiteral("nalog"), nalog}}));
    // value(0) gives an empty map when the list is empty, so a missing row fails the comparison
    // and does not crash. The amount went out as "1000" and comes back with two decimals.
    EXPECT_EQ(finText(finRows(items.value(QStringLiteral("rows"))).value(0), QStringLiteral("DUG")), QStringLiteral("1000.00"));
    // Only DUG was entered, so the order stands at 1000 against 0 and the server must refuse to
    // make it official. The whole message is compared, which also shows that `detail` arrives
    // unaltered.
    EXPECT_EQ(failure([&] {
                  awaitTask(api.request(QStringLiteral("/status"), true,
                                        {{QStringLiteral("vnal"), QStringLiteral("20")}, {QStringLiteral("nalog"), nalog}, {QStringLiteral("official"), true}}));
              }),
              QStringLiteral("Nalog nije u ravnoteži: duguje 1.000,00, potražuje 0,00."));
    // A kind written and removed by the main operator.
    const server::JsonFields kind{{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("vnal"), QStringLiteral("55")},
                                  {QStringLiteral("naziv"), QStringLiteral("Kompenzacije")}};
    // The save comes first because the delete below removes the same kind again. Both paths also
    // make request() refresh the local kinds before the reply is handed back.
    EXPECT_TRUE(awaitTask(api.request(QStringLiteral("/vrste/save"), true, kind)).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(awaitTask(api.request(QStringLiteral("/vrste/delete"), true, {{QStringLiteral("vnal"), QStringLiteral("55")}}))
                    .value(QStringLiteral("ok"))
                    .toBool());
    // Another firm's id among the values replaces the session's; the server refuses it.
    EXPECT_NE(failure([&] { awaitTask(api.request(QStringLiteral("/vrste"), false, {{QStringLiteral("firm_id"), QStringLiteral("00125")}})); }),
              QStringLiteral("(no failure)"));
}

} // namespace
