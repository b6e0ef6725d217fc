// The e-invoice document side of a report run: the document session that an ERAC_DOK.CMD run
// opens, the workspace it fills, the document's own variables, and the server's questions that
// the run passes on to the user. The server's side of the session is scripted here, call by call.

#include "reports/host/zuv_report_document_services.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_document_var_state.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "reports/host/zuv_report_runtime_host.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "reports/host/zuv_report_host_test_support.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace zuv {
namespace {

// Scripted reply to the session's opening call, shared by most tests here. The first two user
// parameters are blank on purpose, so a test can tell the operator's own values from the server's;
// the third must come through untouched.
QJsonObject opening(bool withWorkspace = true)
{
    QJsonObject reply{{"session", "s-1"},
                      {"config", QJsonObject{{"service", "SEFD"},
                                             {"paths", QJsonArray{"1", "2", "3", "4", "5", "6", "7"}},
                                             {"user_parameters", QJsonArray{"", " ", "ana@firma.rs"}}}},
                      {"public", QJsonObject{{"g_matbr", "07654321"}}}};
    // The variable X is stored as the integer 5 in the encoded form of the document state, which
    // is how the workspace hands over its variables.
    QJsonObject row = ZuvDocumentVarState::encode(ZuvValue(std::int64_t(5)));
    row.insert("name", "X");
    // With false the reply is still a valid session, only without the files, variables and base
    // name that a document program needs.
    if (withWorkspace)
        reply.insert("workspace", QJsonObject{{"files", QJsonArray{QJsonObject{{"name", "@TMP/a.txt"}, {"bytes", "YQ=="}}}},
                                              {"variables", QJsonObject{{"rows", QJsonArray{row}}, {"revision", "r1"}}},
                                              {"basename", "RAC_1"}});
    return reply;
}

// Runs programs on a real engine and runtime host, with both outer ends scripted. Calls to the
// server go into `sent` and `bodies` and take their reply from the front of `replies`; questions
// to the user are recorded in `asked` and answered from `answers`. A test fills the queues first,
// runs a program through run() or a C++ call through attempt(), then compares the records.
// Programs run within one test share the engine, so the session and the public variables carry
// over from one to the next.
class DocumentServices : public ::testing::Test
{
protected:
    DocumentServices()
    {
        ZuvLocalEngine::Options options;
        // Decodes `rights` anew at each call, so a test can change the member between two programs
        // and the next rights check sees the change.
        options.applicationRights = [this] { return zuvDecode(rights); };
        // The document being worked on. Its VRSTA, SIFOJ and BROJ are what documentKey() is
        // expected to return, and SIFPP 101 is the partner looked up for the attachment editor.
        options.areas.emplace_back(QStringLiteral("UNOS"),
                                   std::vector<ZuvRecord>{zuvDecode(QJsonObject{{"VRSTA", "IF"}, {"SIFOJ", "01"}, {"BROJ", "15"}, {"SIFPP", "101"}}).record()});
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                  createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{},
                                                  std::move(options));
        // Only the name is set. It fills the blank first user parameter with "Ana", while the
        // blank second one ends as "" because no operator code is defined.
        engine->runtime().context().setPublic(QStringLiteral("NVX_UI_OPERATOR_NAME"), ZuvValue(QStringLiteral("Ana")));
        test::answerFromScript(control, asked, answers);
        host = std::make_unique<ZuvReportRuntimeHost>(
            *engine,
            [this](const QString& route, const QJsonObject& body) -> QJsonObject {
                // The session's thread calls this too, so the queue and both records change only
                // under the lock.
                std::lock_guard lock(channel);
                // Recorded before the queue is looked at, so a call that finds no reply and fails
                // is counted as well. `sent` and `bodies` grow together, and the same index in
                // both means the same call.
                sent.push_back(route + u' ' + body.value("operation").toString());
                bodies.push_back(body);
                if (replies.empty())
                    throw ZuvError(QStringLiteral("Server: ") + route);
                const QJsonObject reply = replies.front();
                replies.pop_front();
                return reply;
            },
            control, dir.filePath(QStringLiteral("USER/FIRMA_00123/USER_10001")));
    }
    // Runs the text as TEST.CMD and folds the result and the error into one string: "OK:" with the
    // displayed value, or "ERR:" with the message. A leading position such as "TEST.CMD:2: " is
    // cut off, so expectations do not depend on the line that failed. An exception other than
    // ZuvError is not caught and fails the test.
    QString run(const QString& text)
    {
        sources.add(QStringLiteral("TEST.CMD"), text);
        try {
            return QStringLiteral("OK:") + zuvDisplayText(engine->runtime().run(QStringLiteral("TEST.CMD")));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + QString(e.message()).remove(QRegularExpression(QStringLiteral("^TEST\\.CMD:\\d+: ")));
        }
    }
    // The same idea for a direct C++ call: "ok" when it returns, else the ZuvError message
    // unchanged.
    QString attempt(const std::function<void()>& f)
    {
        try {
            f();
            return QStringLiteral("ok");
        } catch (const ZuvError& e) {
            return e.message();
        }
    }

    // The tests below rely on two effects: `readonly` true refuses writing and sending, and `apl`
    // cut to "r" refuses access altogether.
    QJsonObject rights{{"apl", "re"}, {"readonly", false}};
    QTemporaryDir dir;
    test::MapSources sources;
    ZuvLocalControl control;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<ZuvReportRuntimeHost> host;
    std::mutex channel; // the session's keep-alive calls from its own thread
    std::deque<QJsonObject> replies;
    std::vector<QString> sent;
    std::vector<QJsonObject> bodies;
    std::deque<QVariant> answers;
    std::vector<QVariantMap> asked;
};

TEST_F(DocumentServices, AnInvoiceDocumentProgramOpensItsSessionAndFillsTheWorkspace)
{
    // An ordinary report neither opens a session nor fills a workspace. The queue is empty here,
    // so an opening call would also throw.
    host->prepare(QStringLiteral("REPORT.CMD"), {});
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(host->workspace().ready());

    replies = {opening()};
    // The program is recognised in lower case and behind a folder with a backslash; the tests
    // below use a bare name and a forward slash.
    host->prepare(QStringLiteral("erac\\erac_dok.cmd"), {});
    EXPECT_EQ(sent, (std::vector<QString>{"document-capability open"}));
    EXPECT_EQ(bodies[0].value("application").toString(), QStringLiteral("e"));
    ASSERT_TRUE(host->workspace().ready());
    EXPECT_EQ(host->workspace().request("file", {{"operation", "read"}, {"name", "@TMP/a.txt"}}).value("bytes").toString(),
              QStringLiteral("YQ=="));
    // The server published the name as g_matbr; it is read here in upper case, and the leading
    // zero survives because the value stays text.
    EXPECT_EQ(zuvDisplayText(engine->runtime().context().get(QStringLiteral("G_MATBR"))), QStringLiteral("07654321"));
    // The operator's own values stand in for the blank ones of the server.
    EXPECT_EQ(host->services().configuration().value("user_parameters").toArray(), (QJsonArray{"Ana", "", "ana@firma.rs"}));

    // The document's variables are read from the state the session handed over, not from the server.
    EXPECT_EQ(ZuvReportRuntimeHost::documentKey(engine->runtime()), (QJsonObject{{"vrsta", "IF"}, {"sifoj", "01"}, {"broj", "15"}}));
    // X is set to 0 first, so the 5 read back can only come from the variables of the workspace.
    engine->runtime().context().setPublic(QStringLiteral("X"), ZuvValue(std::int64_t(0)));
    engine->documentVariables({ZuvValue(QStringLiteral("READ")), zuvNewArray({ZuvValue(QStringLiteral("X"))})});
    EXPECT_EQ(zuvDisplayText(engine->runtime().context().get(QStringLiteral("X"))), QStringLiteral("5"));
    // Still the opening call alone: neither the file read nor the variable READ reached the
    // server.
    EXPECT_EQ(sent.size(), 1u);

    // The reply for the one close call. The second closeServices() finds the queue empty and must
    // not ask.
    replies = {QJsonObject{}};
    host->closeServices();
    EXPECT_EQ(sent.back(), QStringLiteral("document-capability close"));
    EXPECT_EQ(bodies.back().value("session").toString(), QStringLiteral("s-1"));
    host->closeServices();
    EXPECT_EQ(sent.size(), 2u) << "a closed session is not closed twice";
}

TEST_F(DocumentServices, AnOpenSessionIsKeptAliveUntilItIsClosed)
{
    // 20 ms instead of the default 120000 ms, so that the test need not wait minutes. It is set
    // before open() because the setter takes no lock and the session's thread does not run yet.
    host->services().setKeepAliveInterval(std::chrono::milliseconds(20));
    // Only the opening has a reply. The keep-alive calls that follow find the queue empty and
    // throw, so reaching a count of two also shows that a failed keep-alive does not end the
    // series.
    replies = {opening()};
    host->services().open();
    // Two keep-alive calls at least have gone out from the session's thread.
    const auto keptAlive = [this] {
        std::lock_guard lock(channel);
        return std::count(sent.begin(), sent.end(), QStringLiteral("document-capability keepalive"));
    };
    // The 30000 ms are an upper limit for a slow machine; the wait ends as soon as the count is
    // reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptAlive() >= 2; }, 30000)) << keptAlive();
    {
        // The session's thread may be inside the channel at this moment, so the queue is replaced
        // under the lock.
        std::lock_guard lock(channel);
        replies = {QJsonObject{}};
    }
    host->closeServices();
    const std::vector<QString> calls = sent;
    EXPECT_EQ(calls.front(), QStringLiteral("document-capability open"));
    EXPECT_EQ(calls.back(), QStringLiteral("document-capability close"));
    EXPECT_GE(std::count(calls.begin(), calls.end(), QStringLiteral("document-capability keepalive")), 2);
    // Leaves out the first body, the opening, which has no session yet, and the last, the close.
    // What lies between are the keep-alives, and they must name the session that was opened.
    for (size_t i = 1; i + 1 < bodies.size(); ++i)
        EXPECT_EQ(bodies[i].value("session").toString(), QStringLiteral("s-1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // a fixed time on purpose: three keep-alive intervals, and nothing may be sent in them
    std::lock_guard lock(channel);
    EXPECT_EQ(sent.size(), calls.size()) << "nothing is sent once the session is closed";
}

TEST_F(DocumentServices, ABootstrapStandsInForTheOpeningCall)
{
    // The opening reply is handed over as the second argument, so the workspace is filled from it
    // and no call goes out.
    host->prepare(QStringLiteral("ERAC_DOK.CMD"), opening());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(host->workspace().ready());
}

TEST_F(DocumentServices, AnOpeningWithoutAWorkspaceFailsThePreparation)
{
    // The session itself opens properly here; it is the missing workspace that makes prepare()
    // fail.
    replies = {opening(false)};
    EXPECT_EQ(attempt([&] { host->prepare(QStringLiteral("X/ERAC_DOK.CMD"), {}); }), QStringLiteral("API nema lokalni radni prostor dokumenta"));
    EXPECT_FALSE(host->workspace().ready());
}

TEST_F(DocumentServices, AFailedOpeningIsRememberedForTheRun)
{
    // The session is a number instead of text, which makes the reply invalid although `config` is
    // an object.
    replies = {QJsonObject{{"session", 7}, {"config", QJsonObject()}}};
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"SERVICE\")")), QStringLiteral("ERR:Neispravan kontekst servisa dokumenta"));
    // A different function, but the same stored failure. Had it tried to open again, the empty
    // queue would have given a "Server:" error and a second entry in `sent`.
    EXPECT_EQ(run(QStringLiteral("RETURN ID_SERV()")), QStringLiteral("ERR:Neispravan kontekst servisa dokumenta"));
    EXPECT_EQ(sent.size(), 1u);
}

// The session names one of the three services and exactly seven folders; anything else is refused
// before a program reads it, whether the run opens the session or is handed its opening.
TEST_F(DocumentServices, AnInvalidServiceConfigurationIsRefused)
{
    // A valid opening with one configuration key replaced, or removed when the value is undefined.
    // The configuration is a copy, so it has to be inserted back into the reply after the change.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject reply = opening();
        QJsonObject config = reply.value("config").toObject();
        if (value.isUndefined())
            config.remove(QLatin1String(key));
        else
            config.insert(QLatin1String(key), value);
        reply.insert("config", config);
        return reply;
    };
    const QString refused = QStringLiteral("Neispravna native eServis konfiguracija");
    const struct
    {
        const char* name;
        QJsonObject reply;
        QString answer;
    } cases[] = {
        {"SEF", with("service", "SEF"), "ok"},
        {"MER", with("service", "MER"), "ok"},
        {"unknown service", with("service", "EFAKT"), refused},
        {"service in lower case", with("service", "sef"), refused},
        {"no service", with("service", QJsonValue::Undefined), refused},
        {"six folders", with("paths", QJsonArray{"1", "2", "3", "4", "5", "6"}), refused},
        {"eight folders", with("paths", QJsonArray{"1", "2", "3", "4", "5", "6", "7", "8"}), refused},
        {"folders not a list", with("paths", "1,2,3,4,5,6,7"), refused},
    };
    for (const auto& c : cases) {
        // A run of its own for each case: a refused opening is remembered for the run.
        ZuvReportDocumentServices services(*engine, [&c](const QString&, const QJsonObject& body) {
            // Only "open" gets the case's reply. Other operations of the session, such as its
            // close, get an empty object, so they do not disturb the result.
            return body.value("operation").toString() == u"open" ? c.reply : QJsonObject{};
        }, {});
        // The order matters: seed() checks a reply already in hand, open() the same run
        // afterwards, and configuration() reads the outcome. All three have to agree, so a refusal
        // cannot be passed by taking another way in.
        EXPECT_EQ(attempt([&] { services.seed(c.reply); }), c.answer) << c.name;
        EXPECT_EQ(attempt([&] { services.open(); }), c.answer) << c.name;
        EXPECT_EQ(attempt([&] { services.configuration(); }), c.answer) << c.name;
    }
}

TEST_F(DocumentServices, TheServerAsksBeforeItSendsAndTellsOfBudgetUsers)
{
    // Three replies for three calls: the opening, the function call that comes back with a
    // question instead of a result, and the answer to that question, which brings the final value
    // and a file.
    replies = {opening(),
               QJsonObject{{"prompt", QJsonObject{{"type", "cmd_prompt"}, {"kind", "erac_ready"}, {"document", "F-15"}, {"service", "D"}}},
                           {"question", "q-1"},
                           {"value", QJsonValue()}},
               QJsonObject{{"value", "Budzet"}, {"files", QJsonArray{QJsonObject{{"name", "@TMP/odgovor.xml"}, {"bytes", "PHg+"}}}}}};
    answers = {QVariantMap{{"action", "send"}, {"confirmed", true}}};
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"FIRM_EXIST2\", \"101\")")), QStringLiteral("OK:Budzet"));
    EXPECT_EQ(sent, (std::vector<QString>{"document-capability open", "document-capability call", "document-capability answer"}));
    EXPECT_EQ(bodies[1].value("function").toString(), QStringLiteral("MOJ_ERACUN"));
    EXPECT_EQ(bodies[2].value("question").toString(), QStringLiteral("q-1"));
    EXPECT_EQ(bodies[2].value("answer").toObject(), (QJsonObject{{"action", "send"}, {"confirmed", true}}));
    // Two questions though the server asked one: the second is the run's own notice to the user,
    // raised by the value "Budzet".
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].value("kind").toString(), QStringLiteral("erac_ready"));
    EXPECT_EQ(asked[0].value("document").toString(), QStringLiteral("F-15"));
    EXPECT_EQ(asked[1].value("kind").toString(), QStringLiteral("info"));
    EXPECT_TRUE(asked[1].value("message").toString().startsWith(QStringLiteral("SEF prepoznaje partnera kao budžetskog korisnika.")));
    // The workspace is initialised only now, after the call, and with an empty file list. So
    // odgovor.xml can only be the file the server's reply returned, and it has to survive the
    // initialisation.
    host->workspace().initialize({{"files", QJsonArray()}, {"variables", QJsonObject{{"rows", QJsonArray()}}}, {"basename", "RAC_2"}});
    EXPECT_TRUE(host->workspace().request("file", {{"operation", "exists"}, {"name", "@TMP/odgovor.xml"}}).value("value").toBool());

    // Only CREATE_XML may ask for the invoice XML: from any other function the question ends the call.
    replies = {QJsonObject{{"prompt", QJsonObject{{"type", "invoice_generate"}}}, {"question", "q-2"}}};
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"FIRM_EXIST\", \"101\")")), QStringLiteral("ERR:Nepodržano pitanje servisa dokumenta"));

    // A returned file keeps its last path part only, inside the work area.
    replies = {QJsonObject{{"value", true}, {"files", QJsonArray{QJsonObject{{"name", "@TMP/sub/../../drugo.xml"}, {"bytes", "PHg+"}}}}}};
    EXPECT_EQ(run(QStringLiteral("RETURN ISLOCKREPL()")), QStringLiteral("OK:true"));
    EXPECT_TRUE(host->workspace().request("file", {{"operation", "exists"}, {"name", "@TMP/drugo.xml"}}).value("value").toBool());
}

// A run the server performs for a caller does not build the invoice itself: the question goes to
// the caller through the run's question channel, and the caller's answer goes back unchanged.
TEST_F(DocumentServices, AJobOnTheServerAsksItsCallerForTheInvoice)
{
    // Without this flag the run would build the invoice itself and the question would not show up
    // in `asked`.
    host->services().askForInvoices = true;
    replies = {opening(),
               QJsonObject{{"prompt", QJsonObject{{"type", "invoice_generate"}, {"target", "F-1.xml"}}}, {"question", "q-1"}},
               QJsonObject{{"value", true}, {"cerr", ""}}};
    const QVariantMap built{{"ok", true}, {"target", "F-1.xml"}, {"xml", "PHg+"}};
    answers = {built};
    // CREATE_XML is a method of the invoice object, so the program needs one first. The calls are
    // then open, call and answer, which gives the three bodies checked below.
    EXPECT_EQ(run(QStringLiteral("o := T_eRacun():New()\nRETURN o:CREATE_XML()")), QStringLiteral("OK:true"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("type").toString(), QStringLiteral("invoice_generate"));
    EXPECT_EQ(asked[0].value("target").toString(), QStringLiteral("F-1.xml"));
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[2].value("operation").toString(), QStringLiteral("answer"));
    EXPECT_EQ(bodies[2].value("question").toString(), QStringLiteral("q-1"));
    EXPECT_EQ(bodies[2].value("answer").toObject(), QJsonObject::fromVariantMap(built));
}

TEST_F(DocumentServices, PublishedValuesOfTheServerAreOnlyTheNamesItPublishes)
{
    // A name outside the published ones fails the whole call, and the next check makes sure that
    // the variable was not created on the way.
    EXPECT_EQ(attempt([&] { applyZuvDocumentPublic(engine->runtime(), {{"_LIC_RO_", true}}); }),
              QStringLiteral("Neispravan naziv PUBLIC podešavanja"));
    EXPECT_FALSE(engine->runtime().context().contains(QStringLiteral("_LIC_RO_")));
    applyZuvDocumentPublic(engine->runtime(), {{"g_matbr", "1"}, {"NVX_UI_OPERATOR_CODE", "02"}});
    EXPECT_EQ(zuvDisplayText(engine->runtime().context().get(QStringLiteral("NVX_UI_OPERATOR_CODE"))), QStringLiteral("02"));
}

TEST_F(DocumentServices, TheTaxReasonsComeFromTheDocumentSession)
{
    // A row already in native form: seven columns, with the last two null.
    const QJsonArray reason{"1", "PDV-RS-24", "Zakon cl.24", "Izvoz", "AE", QJsonValue(), QJsonValue()};
    // The row is wrapped in a value of its own, so that the reply is a list holding one row and
    // not the seven columns as the list.
    replies = {opening(), QJsonObject{{"value", QJsonArray{QJsonValue(reason)}}}};
    // Arrays of the language count from 1, so r[1][2] is the second column of the first row,
    // "PDV-RS-24".
    EXPECT_EQ(run(QStringLiteral("r := MOJ_ERACUN(\"REASONS\")\nRETURN r[1][2]")), QStringLiteral("OK:PDV-RS-24"));
    EXPECT_EQ(bodies[1].value("args").toArray().at(0).toString(), QStringLiteral("REASONS"));
    // A text where a list is expected is refused by the name of the code list, JM.
    replies = {QJsonObject{{"value", "nije spisak"}}};
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"JM\")")), QStringLiteral("ERR:Neispravan šifarnik JM"));

    // The SEF code list's own form becomes the native rows.
    const QJsonObject sef{{"ReasonId", 7}, {"Key", "PDV-RS-24-1"}, {"Law", "Zakon"}, {"Article", "24"}, {"Text", "Izvoz dobara"},
                          {"Category", "O"}, {"ActiveFrom", "2024-02-01T00:00:00"}};
    const struct
    {
        const char* program;
        QJsonValue value;
        const char* result;
    } cases[] = {
        {"r := MOJ_ERACUN(\"REASONS\")\nRETURN r[1][1] + \"|\" + r[1][3] + \"|\" + VALTYPE(r[1][6]) + \"|\" + VALTYPE(r[1][7])",
         QJsonArray{sef}, "OK:7|Zakon cl.24  |D|U"},
        {"RETURN MOJ_ERACUN(\"REASONS\")", QJsonArray{QJsonObject{{"ActiveFrom", "2024-02-30"}}}, "ERR:Neispravan datum rezona: ActiveFrom"},
        {"RETURN MOJ_ERACUN(\"JM\")", QJsonArray{QJsonValue(QJsonArray{"KOM", "komad", "x"})}, "ERR:Neispravan native šifarnik JM"},
        {"RETURN MOJ_ERACUN(\"JM\")[1][2]", QJsonArray{QJsonObject{{"Code", "H87"}, {"NameSrbLtn", "komad"}}}, "OK:komad"},
        {"RETURN Len(MOJ_ERACUN(\"JM\"))", QJsonArray(), "OK:0"},
    };
    // Each case queues its own reply, because the list is requested again at every call. 30
    // February is refused instead of rolling over into March, a unit row of three columns is
    // refused, and an empty list is a valid result of length 0.
    for (const auto& c : cases) {
        replies = {QJsonObject{{"value", c.value}}};
        EXPECT_EQ(run(QString::fromUtf8(c.program)), QString::fromUtf8(c.result)) << c.program;
    }
}

TEST_F(DocumentServices, ACodeListLookupWithoutADataSourceIsRefusedNotACrash)
{
    // The fixture connects no source for S_PP, so the lookup has to end in an ordinary error that
    // names the table.
    EXPECT_EQ(run(QStringLiteral("RETURN SRCH_FLD(\"S_PP\", \"1\", \"NAZIV\")")),
              QStringLiteral("ERR:Izvor podataka izveštaja nije povezan: S_PP"));
}

TEST_F(DocumentServices, CommandsRightsAndThePreparedInvoices)
{
    // One reply for the whole test. The last line checks that the opening stayed the only call, so
    // every command and refusal here is settled locally.
    replies = {opening()};
    EXPECT_EQ(run(QStringLiteral("RETURN ID_SERV()")), QStringLiteral("OK:D"));
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"USERPAR\")[1]")), QStringLiteral("OK:Ana"));
    EXPECT_EQ(run(QStringLiteral("MOJ_ERACUN(\"SERVICE\")\nRETURN _ESERVICE_")), QStringLiteral("OK:SEFD"));
    // The focus is made from the program's NVX_DOCFILE: "F_15" turns into "F_15.XML".
    EXPECT_EQ(run(QStringLiteral("NVX_DOCFILE := \"F_15\"\nRETURN MOJ_ERACUN(\"SHOW\")")), QStringLiteral("OK:true"));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().value("kind").toString(), QStringLiteral("erac_prepared"));
    EXPECT_EQ(asked.back().value("focus_xml").toString(), QStringLiteral("F_15.XML"));
    // Commands are case sensitive: "check" is unknown, while "CHECK" in the next line is accepted
    // and fails only on its fifth argument, a text where a logical value is needed. The bare
    // commas skip the three arguments between.
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"check\")")), QStringLiteral("ERR:Moj_eRacun komanda još nije podržana: check"));
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"CHECK\", , , , \"D\")")), QStringLiteral("ERR:Moj_eRacun check mora biti logički"));
    // With full rights STORE_XML gets as far as the missing service. The same command under
    // `readonly` below fails on the rights instead, so the rights are checked first.
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"STORE_XML\")")), QStringLiteral("ERR:Moj_eRacun servis nije povezan: STORE_XML"));
    rights.insert("readonly", true);
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"STORE_XML\")")), QStringLiteral("ERR:Operater nema pravo upisa/slanja eRačuna"));
    // `readonly` is still true, yet the message is now about access, which even the mere display
    // of the invoices needs.
    rights.insert("apl", "r");
    EXPECT_EQ(run(QStringLiteral("RETURN MOJ_ERACUN(\"SHOW\")")), QStringLiteral("ERR:Operater nema pravo pristupa eRačuna"));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(DocumentServices, TheAttachmentEditorNamesTheDocumentsRecipient)
{
    QString searched;
    // Stands in for the code list lookup, which has no source here. It keeps the value searched
    // for (the second item of the first condition) and the field list, so the test can check what
    // was asked.
    engine->runtime().registerFunction(QStringLiteral("SRCH_FLD"), [&](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        searched = zuvDisplayText(a[1].array()->items.at(0).array()->items.at(1)) + u' ' + a[2].text();
        // In the order of the requested fields, with POSTA and PIB empty. The recipient checked
        // below has no line for either of them, but does have one for MATBR.
        return zuvNewArray({ZuvValue(QStringLiteral("Kupac d.o.o.")), ZuvValue(QStringLiteral("Glavna 1")), ZuvValue(QString()),
                            ZuvValue(QString()), ZuvValue(QStringLiteral("0812"))});
    });
    // No answer is scripted for the editor's question, and the function returns false. What is
    // tested is the question itself.
    EXPECT_EQ(run(QStringLiteral("L_ZAGLP := .T.\nL_POTP := .T.\nRETURN NVX_ATTACHMENT_PDF(\"@TMP/prilog.pdf\")")), QStringLiteral("OK:false"));
    EXPECT_EQ(searched, QStringLiteral("101 {NAZIV,ADRESA,POSTA,PIB,MATBR}"));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().value("recipient").toStringList(), (QStringList{"Prima:", "Kupac d.o.o.", "Glavna 1", "Mat.broj: 0812"}));
    EXPECT_EQ(asked.back().value("footer").toStringList(), QStringList{QStringLiteral("Ana")});
    EXPECT_TRUE(asked.back().value("header").toStringList().isEmpty());
}

} // namespace
} // namespace zuv
