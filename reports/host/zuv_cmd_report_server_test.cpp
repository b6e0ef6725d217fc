// The server's CMD document run and the workstation that draws its reports, end to end against
// the real zuv_server on loopback: the run asks for its report with a "report_generate" prompt,
// the answer carries the PDF drawn from the firm's own layout in the local APL folder.

#include "reports/host/zuv_apl_local.h"

#include "app/server/http_client.h"
#include "legacy/data/zuv_remote_data.h"
#include "legacy/data/zuv_schema.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_document_print.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::ZuvServerProcess;

// A reply that is not a JSON object leaves the body empty, so lookups in it give empty values and
// the status still tells what happened.
struct Reply
{
    int status = 0;
    QJsonObject body;
};

// Returns an empty string if the reply holds no token. The login itself is not asserted here; a
// failure would show in the first request that uses the token.
QString login(const ZuvServerProcess& server, const QString& operId)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/login"));
    r.body = QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName(operId)},
                                       {"password", server.demoPassword(operId)},
                                       {"oper_id", operId},
                                       {"device_id", "cmd-report-test"}})
                 .toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(server::HttpClient::perform(r).body).object().value(QStringLiteral("token")).toString();
}

// One server process and two operator tokens serve the whole suite, because they are static. The
// folder, settings file and job id belong to the single test, so runs and layout changes do not
// carry over through the fixture.
class CmdDocumentRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        // The tokens exist only if the server came up. Otherwise they stay null, and the assertion
        // in SetUp keeps the test bodies from dereferencing them.
        if (server->isRunning()) {
            mainToken = new QString(login(*server, QStringLiteral("00")));
            otherToken = new QString(login(*server, QStringLiteral("01")));
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete mainToken;
        delete otherToken;
        // Clearing the pointers after deletion leaves the suite ready to be set up again in the
        // same process, as when tests are repeated.
        server = nullptr;
        mainToken = otherToken = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so this must come
        // before anything that needs the server or a token.
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        const QString apl = dir.filePath(QStringLiteral("ZUV/ZUVSQL/APL"));
        ASSERT_TRUE(QDir().mkpath(apl));
        // The copy takes the name that the server's prompt asks for. Tests may delete it freely,
        // since the source under testdata is not touched.
        ASSERT_TRUE(QFile::copy(test::sourceDir() + QStringLiteral("/testdata/reports/rep_eotp_dok.frp"), apl + QStringLiteral("/EOTP_DOK.FRP")));
        QFile settings(dir.filePath(QStringLiteral("ROZERAD.INI")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The relative APL_DIR resolves against the folder of this settings file, which leads to
        // the folder created above. The file is closed when SetUp returns, before a test body
        // reads it.
        settings.write("[ZUV]\nAPL_DIR=ZUV/ZUVSQL/APL\n");
        iniFile = settings.fileName();
    }

    // Static, so the route lambda of the last test can call it without capturing the fixture. A
    // refusal is not treated as a failure here: statuses such as 404 and 409 are results the tests
    // compare.
    static Reply post(const QString& path, const QJsonObject& body, const QString& token)
    {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(server->url() + path);
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const server::HttpResponse reply = server::HttpClient::perform(r);
        return {reply.status, QJsonDocument::fromJson(reply.body).object()};
    }
    // One request of the CMD document protocol: the scope, the job once known, the operation's keys.
    Reply request(const QString& operation, const QJsonObject& own = {}, const QString* token = nullptr)
    {
        QJsonObject body{{"firm_id", ZuvServerProcess::demoFirmId()},
                         {"pos_god", "2025"},
                         {"application", "x"},
                         {"document", QJsonObject{{"vrsta", "O"}, {"sifoj", "01"}, {"broj", "77"}}}};
        // The start request goes out without a job, because the server's reply to it is what
        // supplies the id.
        if (!job.isEmpty())
            body.insert(QStringLiteral("job"), job);
        // The caller's keys go in last and replace common ones of the same name. Passing a null
        // "document", for example, overwrites the default document, which is how the missing
        // document case is made.
        for (auto it = own.begin(); it != own.end(); ++it)
            body.insert(it.key(), it.value());
        return post(QStringLiteral("/rob/reports/local/cmd-document/") + operation, body, token ? *token : *mainToken);
    }
    // Starts a run and returns its pending question. The job id is stored before the state is
    // read, since that request must name the run. The state is read once, without polling, so the
    // run has to be waiting at its question by then.
    QJsonObject startedPrompt()
    {
        const Reply started = request(QStringLiteral("start"));
        EXPECT_EQ(started.status, 200);
        job = started.body.value(QStringLiteral("job")).toString();
        const Reply state = request(QStringLiteral("state"));
        EXPECT_EQ(state.body.value(QStringLiteral("state")).toString(), QStringLiteral("question"));
        return state.body.value(QStringLiteral("prompt")).toObject();
    }

    static ZuvServerProcess* server;
    static QString* mainToken;
    static QString* otherToken;
    QTemporaryDir dir;
    QString iniFile;
    // Empty means no run has been started. A test that needs a second run clears it first, so the
    // new start does not name the old one.
    QString job;
};
ZuvServerProcess* CmdDocumentRun::server = nullptr;
QString* CmdDocumentRun::mainToken = nullptr;
QString* CmdDocumentRun::otherToken = nullptr;

TEST_F(CmdDocumentRun, TheReportPromptIsDrawnLocallyAndAnswered)
{
    const QJsonObject prompt = startedPrompt();
    ASSERT_EQ(prompt.value(QStringLiteral("type")).toString(), QStringLiteral("report_generate"));
    EXPECT_EQ(prompt.value(QStringLiteral("report")).toString(), QStringLiteral("EOTP_DOK.FRP"));
    // Each level of rows is wrapped in a type and value pair, hence the repeated step through
    // "value" on the way to the array and to each field.
    const QJsonArray lines = prompt.value(QStringLiteral("areas")).toObject().value(QStringLiteral("UNOS_S")).toObject()
                                 .value(QStringLiteral("rows")).toObject().value(QStringLiteral("value")).toArray();
    ASSERT_FALSE(lines.isEmpty());
    // The name is taken from the prompt, so the check on the PDF follows whatever the server sent
    // and does not depend on fixed demo data.
    const QString firstName = lines[0].toObject().value(QStringLiteral("value")).toObject().value(QStringLiteral("NAZIV")).toObject()
                                  .value(QStringLiteral("value")).toString();

    // The prompt is handed over unchanged as the request, and the resulting object is later sent
    // back whole as the answer.
    const QJsonObject answer =
        generateZuvCmdReport({iniFile, ZuvServerProcess::demoFirmId(), ZuvServerProcess::demoUserId(), {}, {}}, prompt);
    const QByteArray pdf = QByteArray::fromBase64(answer.value(QStringLiteral("pdf")).toString().toLatin1());
    const test::PdfFile file(pdf);
    ASSERT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded());
    // The 77 is the "broj" that request() puts into the document, so it has travelled to the
    // server, back in the prompt and into the drawing.
    EXPECT_TRUE(file.text().contains(QStringLiteral("Otpremnica br. 77"))) << file.text().toStdString();
    EXPECT_TRUE(file.text().contains(QStringLiteral("Demo Trgovina d.o.o.")));
    EXPECT_TRUE(file.text().contains(firstName)) << firstName.toStdString();
    file.savePagePng(1, QStringLiteral("cmd_report_from_server"));

    // The question id ties the answer to this prompt; the run is finished by the next state
    // request.
    EXPECT_EQ(request(QStringLiteral("answer"), {{"question", prompt.value(QStringLiteral("id"))}, {"answer", answer}}).status, 200);
    const Reply done = request(QStringLiteral("state"));
    EXPECT_EQ(done.body.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    // The size counts decoded bytes. Base64 text is longer, with four characters for three bytes,
    // so its length would not match.
    EXPECT_EQ(done.body.value(QStringLiteral("pdf_size")).toInteger(), pdf.size());
    // The finished state also exposes the variables, still as type and value pairs with the number
    // held as text.
    EXPECT_EQ(done.body.value(QStringLiteral("variables")).toObject().value(QStringLiteral("BROJ_STAMPE")).toObject(),
              (QJsonObject{{"type", "number"}, {"value", "1"}}));
    // The run answers once.
    EXPECT_EQ(request(QStringLiteral("answer"), {{"question", prompt.value(QStringLiteral("id"))}, {"answer", answer}}).status, 409);
}

TEST_F(CmdDocumentRun, RefusedAnswersOwnersAndCancel)
{
    QJsonObject prompt = startedPrompt();
    // Another operator of the same firm does not see the run.
    const Reply foreign = request(QStringLiteral("state"), {}, otherToken);
    // The request names the same firm and job and differs only in its token, so the run is tied to
    // the operator who started it. The reply is the same "not found" as for a run that does not
    // exist.
    EXPECT_EQ(foreign.status, 404);
    EXPECT_EQ(foreign.body.value(QStringLiteral("detail")).toString(), QStringLiteral("CMD obrada nije pronađena"));
    // A wrong question id is refused without using up the real one: the next answer, with the
    // proper id, is still accepted.
    EXPECT_EQ(request(QStringLiteral("answer"), {{"question", "report-9"}, {"answer", QJsonObject{}}}).status, 409);
    // An answer that is no PDF ends the run with an error, never as printed.
    EXPECT_EQ(request(QStringLiteral("answer"), {{"question", prompt.value(QStringLiteral("id"))},
                                                 {"answer", QJsonObject{{"ok", true}, {"pdf", QString::fromLatin1(QByteArray("<html>").toBase64())},
                                                                        {"variables", QJsonObject{}}}}})
                  .status,
              200);
    // Delivery and verdict are separate. The answer request itself got 200, and the rejected
    // content shows only here, although the answer claimed "ok" and its base64 was well formed.
    const Reply failed = request(QStringLiteral("state"));
    EXPECT_EQ(failed.body.value(QStringLiteral("state")).toString(), QStringLiteral("error"));
    EXPECT_EQ(failed.body.value(QStringLiteral("error")).toString(), QStringLiteral("Lokalni PDF izveštaja nije ispravan"));

    // The failed run is over, so a new one is needed; without clearing, the start request would
    // carry the old job id.
    job.clear();
    prompt = startedPrompt();
    // Cancelling is a flag on the state request, and that same reply already reports the new
    // state. The question that was open can no longer be answered.
    EXPECT_EQ(request(QStringLiteral("state"), {{"cancel", true}}).body.value(QStringLiteral("state")).toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(request(QStringLiteral("answer"), {{"question", prompt.value(QStringLiteral("id"))}, {"answer", QJsonObject{}}}).status, 409);

    job.clear();
    // The null value replaces the default document from request(), while firm and year stay valid,
    // so the refusal concerns the document alone.
    const Reply missing = request(QStringLiteral("start"), {{"document", QJsonValue()}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body.value(QStringLiteral("detail")).toString(), QStringLiteral("CMD dokument: nedostaje dokument"));
}

// The workstation refuses a prompt whose layout is not in its APL folder, before anything is sent.
TEST_F(CmdDocumentRun, AMissingLocalLayoutFailsTheRun)
{
    const QJsonObject prompt = startedPrompt();
    // The layout is removed only after the prompt has arrived, so the server's part succeeds and
    // the failure comes from the local drawing step.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("ZUV/ZUVSQL/APL/EOTP_DOK.FRP"))));
    try {
        generateZuvCmdReport({iniFile, ZuvServerProcess::demoFirmId(), ZuvServerProcess::demoUserId(), {}, {}}, prompt);
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nije pronađen izveštaj: EOTP_DOK.FRP"));
    }
}

// QSQL of a printed document reads its partner through the run's server data source.
TEST_F(CmdDocumentRun, QsqlReadsThePartnerThroughTheServerDataRoute)
{
    // Adapts the HTTP helper to the data source: it adds the firm and year to each payload and
    // turns a status other than 200 into a ZuvError with the server's own detail text.
    const ZuvRouteRequest route = [](const QString& name, const QJsonObject& payload) {
        QJsonObject body = payload;
        body.insert(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2025"));
        const Reply reply = post(QStringLiteral("/rob/reports/local/") + name, body, *mainToken);
        if (reply.status != 200)
            throw ZuvError(reply.body.value(QStringLiteral("detail")).toString());
        return reply.body;
    };
    QFile baseSql(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(baseSql.open(QIODevice::ReadOnly));
    auto data = std::make_shared<ZuvRemoteData>(route, ZuvSchema::fromText(QString::fromUtf8(baseSql.readAll())));
    // The key is right-aligned to five characters, so partner 123 is looked up as "  123". The
    // direct lookup supplies the values that the QSQL result is compared with.
    const ZuvRecord partner = data->lookup(QStringLiteral("S_PP"), {{QStringLiteral("SIFRA"), ZuvValue("  123")}});
    // Must be fatal, because the record is dereferenced further down.
    ASSERT_NE(partner, nullptr);

    ZuvAplLocal local(dir.filePath(QStringLiteral("ZUV/ZUVSQL/APL")), ZuvServerProcess::demoFirmId(), ZuvServerProcess::demoUserId());
    // The engine shares the data source used for the direct lookup, so both readings go through
    // the same route.
    ZuvLocalEngine engine([](const QString&, const QStringList&) { return 0; }, data, dir.path(), createZuvReportPdf(), local.sources(), {});
    zuvDocument(engine, zuvNewRecord());
    // Errors become text, so a failing expression shows its message in the comparison and does not
    // end the test with an exception.
    auto eval = [&engine](const QString& text) {
        try {
            return zuvValueText(engine.runtime().expression(text));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    };
    // The search text is "P", a blank and the five-character key, so "P   123" holds the padded "
    // 123". The name is trimmed on both sides of the comparison, PIB on neither.
    EXPECT_EQ(eval(QStringLiteral("QSQL('S_PP', 'P   123', NIL, NIL, NIL, {|| TRIM(NAZIV) + '|' + PIB})")),
              partner->find(u"NAZIV")->text().trimmed() + QLatin1Char('|') + partner->find(u"PIB")->text());
    // A partner the firm does not have gives the table's empty record.
    EXPECT_EQ(eval(QStringLiteral("QSQL('S_PP', 'P 99999', NIL, NIL, NIL, {|| '[' + TRIM(NAZIV) + ']'})")), QStringLiteral("[]"));
}

} // namespace
} // namespace zuv
