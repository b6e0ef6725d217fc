// The VAT client against the running zuv_server: the firm's VAT settings (a participation code
// with blanks, a code 2 refused), and the snapshot stream as the server sends it and as broken
// streams (an error event, data after the end, an unknown event, an HTTP failure, another firm's
// end, a stream over its limit) fail with their texts.

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_global_variables.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/pdv_api.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class PdvApiTest : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    void TearDown() override { test::call(s_server->url(), "POST", s("/__faults/clear"), {}); }
    PdvApi::Scope scope() const { return {ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token}; }
    PdvApi api() const
    {
        const PdvApi::Scope sc = scope();
        return PdvApi([sc] { return sc; });
    }
    static void setParticipation(const char* code)
    {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
        db.execute(s("UPDATE fglobal SET gz_br_ppp = ? WHERE id = '*'"), {s(code)});
    }
    static void fault(const char* body, int status = 200, int delay = 0)
    {
        ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                             {{"method", "POST"}, {"path", "/fin/pdv/snapshot-stream"}, {"status", status}, {"body", body}, {"delay_ms", delay},
                              {"content_type", "application/x-ndjson"}})
                      .status,
                  200);
    }
    static ZuvJsonMap month()
    {
        ZuvJsonMap body;
        body.set(s("date_from"), s("2026-01-01"));
        body.set(s("date_to"), s("2026-01-31"));
        body.set(s("firm_id"), s("99999")); // replaced by the session's
        return body;
    }
};

TEST_F(PdvApiTest, SettingsReadTheParticipationCode)
{
    setParticipation(" 3 ");
    const ZuvJsonMap reply = api().request(s("settings"));
    EXPECT_EQ(reply.find(s("period_months"))->toInteger(), 3);
    const std::optional<QVariantMap> cached =
        ZuvGlobalVariables::read(ZuvGlobalVariables::key(s_token, s_server->url(), ZuvServerProcess::demoFirmId(), s("2026")));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->value(s("GZ_BR_PPP")).toString().trimmed(), s("3"));
    for (const char* refused : {"2", ""}) {
        setParticipation(refused);
        try {
            api().request(s("settings"));
            ADD_FAILURE() << refused;
        } catch (const server::ApiRequestError& e) {
            EXPECT_EQ(e.message(), s("U podešavanjima firme izaberite Učesnik PDV-a: 0, 1 ili 3.")) << refused;
        }
    }
    setParticipation("1");
}

TEST_F(PdvApiTest, TheStreamOfAMonthAndItsBrokenForms)
{
    PdvCancellation token;
    int progress = 0;
    const PdvSnapshot snapshot = api().downloadSnapshot(month(), token, [&](const ZuvJsonMap&) { ++progress; });
    EXPECT_EQ(snapshot.find(s("firm_id"))->text(), s("00123"));
    ASSERT_TRUE(snapshot.find(s("ledger"))->isList());
    EXPECT_FALSE(snapshot.ledger.empty());
    EXPECT_EQ(snapshot.fingerprints().size(), snapshot.ledger.size());
    EXPECT_GT(progress, 3);

    const QByteArray complete = R"({"event":"complete","data":{"ok":true,"firm_id":"00123","pos_god":"2026","row_fingerprints":[]}})";
    const struct
    {
        const char* what;
        QByteArray body;
        int status;
        const char* message;
    } cases[] = {
        {"blank lines and CR LF", "\r\n" + complete + "\r\n\r\n", 200, nullptr},
        {"error after rows", R"({"event":"rows","table":"ledger","rows":[{"VNAL":"1"}]})" "\n" R"({"event":"error","detail":"Baza je zauzeta."})", 200,
         "Baza je zauzeta."},
        {"data after the end", complete + "\n{\"event\":\"progress\",\"stage\":\"x\"}\n", 200, "Podaci primljeni posle kraja PDV prenosa."},
        {"unknown event", "{\"event\":\"what\"}\n", 200, "Nepoznat odgovor PDV prenosa."},
        {"unknown table", R"({"event":"rows","table":"other","rows":[]})", 200, "Nepoznata PDV tabela."},
        {"no end", "{\"event\":\"progress\",\"stage\":\"connecting\"}\n", 200, "PDV prenos nije završen ili pripada drugoj firmi."},
        {"fingerprints short by one", R"({"event":"rows","table":"ledger","rows":[{"VNAL":"1"}]})" "\n" + complete, 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"another firm", R"({"event":"complete","data":{"ok":true,"firm_id":"00124","pos_god":"2026","row_fingerprints":[]}})", 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"year as a number", R"({"event":"complete","data":{"ok":true,"firm_id":"00123","pos_god":2026,"row_fingerprints":[]}})", 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"server failure", "Baza nije dostupna", 500, "Preuzimanje PDV podataka: HTTP 500: Baza nije dostupna"},
    };
    for (const auto& c : cases) {
        fault(c.body.constData(), c.status);
        try {
            PdvCancellation t;
            api().downloadSnapshot(month(), t, {});
            EXPECT_EQ(c.message, nullptr) << c.what;
        } catch (const server::ApiRequestError& e) {
            EXPECT_EQ(e.message(), s(c.message ? c.message : "")) << c.what;
        }
    }
    // A stream still running at its limit.
    fault("{\"event\":\"progress\",\"stage\":\"connecting\"}\n", 200, 3000);
    PdvApi limited = api();
    limited.setStreamLimit(std::chrono::milliseconds(500));
    try {
        PdvCancellation t;
        limited.downloadSnapshot(month(), t, {});
        ADD_FAILURE() << "no time-out";
    } catch (const server::HttpError& e) {
        EXPECT_EQ(e.message(), s("Isteklo je vreme za preuzimanje PDV podataka."));
    }
}

TEST_F(PdvApiTest, AWriteIsSentOnceAndAFailedReplyShowsItsDetail)
{
    ZuvJsonMap body;
    body.set(s("archive_id"), s("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(api().request(s("status"), body).find(s("status"))->text(), s("absent"));
    try {
        api().request(s("approve"), body);
        ADD_FAILURE();
    } catch (const server::ApiRequestError& e) {
        EXPECT_EQ(e.message(), s("Odobrenje PDV obračuna nije potvrđeno."));
    }
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/archives"}, {"status", 502}, {"body", "<html>bad gateway</html>"},
                          {"content_type", "text/html"}})
                  .status,
              200);
    try {
        api().request(s("archives"));
        ADD_FAILURE();
    } catch (const server::ReplyFormatError& e) {
        EXPECT_EQ(e.message(), s("PDV server je vratio grešku HTTP 502. Obrada nije završena."));
    }
}

} // namespace
