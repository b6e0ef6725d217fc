// The report-job protocol as a client meets it, one table of cases run against both sides that
// speak it: the in-process report host (its menus and jobs over the local program folder, its
// context from the real zuv_server) and zuv_server's own report service.

#include "reports/host/zuv_report_host.h"

#include "legacy/data/sqlite_test_database.h"
#include "reports/host/zuv_report_runtime_host.h"
#include "reports/host/zuv_run_request.h"

#include "app/server/http_client.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <ostream>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString, which these macros name when Qt is built inside one. Failed comparisons then show the
// text itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zuv {
namespace {

using test::ZuvServerProcess;

// Used twice: ServerSide sends the case's own requests with it, and the local host gets it as its
// transport for what it asks of the server.
const auto perform = test::performHttp;

// The firm's report programs, in the server's APL folder of the demo firm; the local host reads
// the same folder as its local program folder.
void writeProgramTree(const QString& folder)
{
    QDir().mkpath(folder);
    // The expectations below rest on these texts. Entry ids are positions in the menu file, from
    // 0: Pitanje 0, Bez izlaza 1, Podmeni 2, Skriveno 3, Meni u izvestaju 4, so a new entry
    // belongs at the end. The { in the first title is read as š. Programs that no menu names, such
    // as TOTALI.CMD, are started through report_entry.
    const std::pair<const char*, const char*> files[] = {
        {"IZVESTAJI.MNU", "TITLE=Izve{taji firme\n"
                          "PROMPT=Pitanje\nCALL=PITAJ.CMD\n"
                          "PROMPT=Bez izlaza\nCALL=PRAZNO.CMD\n"
                          "PROMPT=Podmeni\nCALL=POD.MNU\n"
                          "PROMPT=Skriveno\nIF=.F.\nCALL=PRAZNO.CMD\n"
                          "PROMPT=Meni u izvestaju\nCALL=BIRAJ.CMD\n"},
        {"POD.MNU", "TITLE=Podmeni\nPROMPT=Prazno\nCALL=PRAZNO.CMD\n"},
        {"PRAZNO.CMD", "x := 1\n"},
        {"PITAJ.CMD", "IF CHOICEYN(\"Nastaviti?\", .T.)\n  x := 1\nENDIF\n"},
        {"BIRAJ.CMD", "n := VMENU(1, 1, 5, 20, {\"Prvi\", \"Drugi\"})\n"},
        {"LOKALNO.CMD", "USE_LSQL(\"S_ROBA\")\nINFO(AllTrim(S_ROBA->NAZIV))\n"},
        {"ZATVORI.CMD", "h := FOPEN(\"PATH_APL/POD.MNU\", 2)\nFWRITE(h, \"a\")\nNEPOSTOJECA()\n"},
        {"ERAC_DOK.CMD", "INFO(\"radni prostor \" + IIF(FILE(\"@TMP/nema.xml\"), \"pun\", \"prazan\"))\n"},
        {"TOTALI.CMD", "INFO(AllTrim(Str(R_TOT->UKUPNO, 15, 2)))\n"},
        {"DOKUMENT.CMD", "INFO(M_VR + \"|\" + M_OJ + \"|\" + M_BR + \"|\" + IME_OJ + \"|\" + PATH_APL + \"|\" + G_FNAME + \"|\" + AllTrim(Str(Len(APRIKAZ))))\n"},
    };
    for (const auto& [name, text] : files) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
}

// One side of the protocol: paths with their query, as a client sends them.
class Side
{
public:
    virtual ~Side() = default;
    virtual ZuvReportReply get(const QString& pathAndQuery, const ZuvReportHost::Headers& headers) = 0;
    virtual ZuvReportReply post(const QString& pathAndQuery, const ZuvReportHost::Headers& headers, const QByteArray& body) = 0;
};

// Sends each path to the running server over HTTP, so the replies are those of its report service.
class ServerSide : public Side
{
public:
    explicit ServerSide(QString url)
        : m_url(std::move(url))
    {}
    ZuvReportReply get(const QString& p, const ZuvReportHost::Headers& h) override { return perform("GET", m_url + p, h, {}); }
    ZuvReportReply post(const QString& p, const ZuvReportHost::Headers& h, const QByteArray& b) override
    {
        return perform("POST", m_url + p, h, b);
    }

private:
    QString m_url;
};

// Hands the same addresses to a ZuvReportHost in this process. The server's URL stays in front
// because the host reaches that server through perform for its context.
class LocalSide : public Side
{
public:
    LocalSide(QString url, QString apl)
        : m_url(std::move(url))
        , m_host(perform, [apl] { return apl; },
                 std::make_shared<ZuvTimingLog>(m_logs.filePath(QStringLiteral("zuv_report_timing.log"))))
    {}
    ZuvReportReply get(const QString& p, const ZuvReportHost::Headers& h) override { return m_host.get(m_url + p, h); }
    ZuvReportReply post(const QString& p, const ZuvReportHost::Headers& h, const QByteArray& b) override
    {
        return m_host.post(m_url + p, h, b);
    }

private:
    QString m_url;
    // Must stay declared before m_host: members are initialised in this order and the host's log
    // path comes from this folder. On destruction the host goes first, then the folder with its
    // log.
    QTemporaryDir m_logs;
    ZuvReportHost m_host;
};

// One server process and one login serve a whole suite, while each test gets its own side. The
// static pointers are filled in SetUpTestSuite and cleared in TearDownTestSuite, so a derived
// fixture's suite starts with a server of its own.
class ReportProtocol : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        // Leaves token null when the server did not start. SetUp then fails its assertion before
        // it reads the token, and the test body is not run.
        if (!server->isRunning())
            return;
        // The folder lies in the server's data directory, so it can be written only once the
        // server object exists.
        writeProgramTree(apl());
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(server->url() + QStringLiteral("/login"));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName()},
                                           {"password", server->demoPassword()},
                                           {"oper_id", "00"},
                                           {"device_id", "report-protocol-test"}})
                     .toJson(QJsonDocument::Compact);
        token = new QString(QJsonDocument::fromJson(server::HttpClient::perform(r).body).object().value("token").toString());
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete token;
        server = nullptr;
        token = nullptr;
    }
    // The firm number in this path has to match the firm_id that scope() sends; otherwise the two
    // sides would look at different program folders.
    static QString apl() { return server->dataDir() + QStringLiteral("/firms/00123/APL"); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        // GetParam may be called only in a parameterised test, which is why ReportProtocolLocal
        // replaces this method as a whole.
        if (QString::fromLatin1(GetParam()) == u"local")
            side = std::make_unique<LocalSide>(server->url(), apl());
        else
            side = std::make_unique<ServerSide>(server->url());
        auth = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token}};
    }

    // The year can be changed so that a case can ask for a job under a scope it was not started
    // in.
    static QString scope(const QString& year = QStringLiteral("2026"))
    {
        return QStringLiteral("firm_id=00123&pos_god=") + year;
    }
    ZuvReportReply menu(const QString& choices)
    {
        // Brackets and commas are percent-encoded, so [1,0] travels as %5B1%2C0%5D.
        return side->get(QStringLiteral("/rob/reports/order-menu?") + scope() + QStringLiteral("&choices=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(choices)),
                         auth);
    }
    ZuvReportReply startJob(const QString& choices)
    {
        return side->post(QStringLiteral("/rob/reports/order-jobs?") + scope() + QStringLiteral("&choices=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(choices)) +
                              QStringLiteral("&ui_operator_name=&ui_operator_email=&ui_operator_code="),
                          auth, {});
    }
    QString started(const QString& choices)
    {
        const ZuvReportReply reply = startJob(choices);
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function
        // returning void. After a refusal the id is empty and the caller's own checks fail next.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.object().value(QStringLiteral("job_id")).toString();
    }
    ZuvReportReply status(const QString& id, const QString& year = QStringLiteral("2026"))
    {
        return side->get(report::kJobPrefix + id + QStringLiteral("?") + scope(year), auth);
    }
    // Polls until the job leaves "running" and no longer shows the question just answered.
    ZuvReportStatus settled(const QString& id, const QString& answered = {})
    {
        QElapsedTimer timer;
        timer.start();
        ZuvReportStatus s;
        do {
            // A refused status request parses to an empty state, which is not "running", so the
            // loop ends at once and the caller's comparison fails without waiting for the time
            // limit.
            s = ZuvReportStatus::fromJson(status(id).object());
            // The question just answered may still be shown until the run takes the answer up.
            // Without this test the loop would return it as a new stop. A following question has
            // another id and ends the wait.
            const bool stale = !answered.isEmpty() && s.question && s.question->value("id").toString() == answered;
            if (s.state != report::kRunning && !stale)
                break;
            QThread::msleep(20); // the pause between two looks at the job's state: the loop waits for the state itself
        } while (timer.elapsed() < 60000);
        // After 60 seconds the last status seen is returned, so a job that hangs fails the
        // caller's check on the state and does not block the suite.
        return s;
    }
    // With the default empty body the answer comes from the query's answer text; a body that is
    // given takes its place.
    ZuvReportReply signal(const QString& id, const QString& action, const QString& questionId = {},
                          const QString& answer = QStringLiteral("false"), const QByteArray& body = {})
    {
        return side->post(report::kJobPrefix + id + QStringLiteral("/signal?") + scope() + QStringLiteral("&action=") + action +
                              QStringLiteral("&question_id=") + questionId + QStringLiteral("&answer=") + answer,
                          auth, body);
    }
    ZuvReportReply pdf(const QString& id) { return side->get(report::kJobPrefix + id + QStringLiteral("/pdf?") + scope(), auth); }

    static inline ZuvServerProcess* server = nullptr;
    static inline QString* token = nullptr;
    std::unique_ptr<Side> side;
    ZuvReportHost::Headers auth;
};

// The suite's server and program tree, for the tests of the local host alone.
class ReportProtocolLocal : public ReportProtocol
{
protected:
    // Builds no side and does not touch GetParam, which is not available in a TEST_F. These tests
    // make their own hosts, each with the callbacks it needs.
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->error().toStdString(); }
};

// A refusal is compared by status, exact text and content type, so both sides have to agree on the
// wording a user sees.
void expectRefusal(const ZuvReportReply& reply, int status, const QString& detail)
{
    EXPECT_EQ(reply.status, status) << reply.body.toStdString();
    EXPECT_EQ(reply.detail(), detail);
    EXPECT_TRUE(reply.contentType.startsWith("application/json")) << reply.contentType.toStdString();
}

TEST_P(ReportProtocol, AnswersTheTableOfCases)
{
    // Each case is a lambda of its own: a failed ASSERT leaves only that case and the next ones
    // still run. Cases that need a job start a new one, so none depends on the state another left
    // behind.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"the top menu lists its entries with their ids; a false condition leaves its entry out",
         [&] {
             const ZuvReportReply reply = menu(QStringLiteral("[]"));
             ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
             const QJsonObject m = reply.object();
             EXPECT_EQ(m.value("kind").toString(), QStringLiteral("menu"));
             EXPECT_EQ(m.value("title").toString(), QStringLiteral("Izveštaji firme"));
             QList<int> ids;
             for (const QJsonValue& e : m.value("entries").toArray())
                 ids.append(e.toObject().value("id").toInt());
             // Id 3 is missing and 4 keeps its number. Hidden entries leave a gap, so an id still
             // names the same entry when a condition changes.
             EXPECT_EQ(ids, (QList<int>{0, 1, 2, 4}));
         }},
        {"a chain of choices walks into a submenu",
         [&] {
             const QJsonObject m = menu(QStringLiteral("[2]")).object();
             EXPECT_EQ(m.value("kind").toString(), QStringLiteral("menu"));
             EXPECT_EQ(m.value("title").toString(), QStringLiteral("Podmeni"));
         }},
        {"choices ending on a report answer the report on the menu address",
         [&] {
             const QJsonObject m = menu(QStringLiteral("[1]")).object();
             EXPECT_EQ(m.value("kind").toString(), QStringLiteral("report"));
             EXPECT_EQ(m.value("file").toString(), QStringLiteral("PRAZNO.CMD"));
         }},
        {"refused choices",
         [&] {
             // Naming the hidden entry directly is refused too; leaving it out of the list is not
             // the only barrier.
             expectRefusal(menu(QStringLiteral("[3]")), 422, QStringLiteral("Izabrana opcija nije dostupna"));
             // Entry 1 is a report, so there is no menu in which the second id could choose.
             expectRefusal(menu(QStringLiteral("[1,0]")), 422, QStringLiteral("Izbor više ne odgovara meniju"));
             // The chain holds 17 ids, one more than kMaxMenuDepth, and is refused for its length.
             expectRefusal(menu(QStringLiteral("[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]")), 422, report::kTooDeep);
             // Entry 2 is a submenu: fine for the menu address, but nothing a job could run.
             expectRefusal(startJob(QStringLiteral("[2]")), 422, report::kNoReportChosen);
         }},
        {"a job without output ends done without a PDF; its PDF is empty; cancel drops it",
         [&] {
             const QString id = started(QStringLiteral("[1]"));
             const ZuvReportStatus s = settled(id);
             EXPECT_EQ(s.state, report::kDone);
             EXPECT_EQ(s.error, QString());
             EXPECT_FALSE(s.question.has_value());
             EXPECT_FALSE(s.hasPdf);
             // A finished run that printed nothing answers 200 with an empty body. The refusal
             // with 409 is for a job that has not ended, as the next case shows.
             const ZuvReportReply p = pdf(id);
             EXPECT_EQ(p.status, 200);
             EXPECT_EQ(p.contentType, report::kPdfType);
             EXPECT_TRUE(p.body.isEmpty());
             EXPECT_EQ(signal(id, report::kCancel).status, 200);
             // Cancel removes the record, so its status is no longer found. Break, tested further
             // down, ends the run but keeps the record.
             expectRefusal(status(id), 404, report::kJobNotFound);
         }},
        {"a question: a stale id is refused and leaves it open, the right answer lets the run go on",
         [&] {
             const QString id = started(QStringLiteral("[0]"));
             const ZuvReportStatus s = settled(id);
             ASSERT_EQ(s.state, report::kQuestion);
             ASSERT_TRUE(s.question.has_value());
             EXPECT_EQ(s.question->value("kind").toString(), QStringLiteral("choice"));
             EXPECT_EQ(s.question->value("message").toString(), QStringLiteral("Nastaviti?"));
             EXPECT_TRUE(s.question->value("default").toBool());
             const QString question = s.question->value("id").toString();
             expectRefusal(pdf(id), 409, report::kPdfNotReady);
             // The added x makes an id that no open question has, like an answer that arrives too
             // late. The answer must not reach the run.
             expectRefusal(signal(id, report::kAnswer, question + QStringLiteral("x"), "true"), 409, report::kQuestionGone);
             EXPECT_EQ(settled(id).state, report::kQuestion);
             EXPECT_EQ(signal(id, report::kAnswer, question, "true").status, 200);
             // The answered id is passed along so that a status still showing the old question is
             // not taken for the result.
             EXPECT_EQ(settled(id, question).state, report::kDone);
         }},
        {"a vmenu in the run is answered with a payload",
         [&] {
             const QString id = started(QStringLiteral("[4]"));
             const ZuvReportStatus s = settled(id);
             ASSERT_EQ(s.state, report::kQuestion) << s.error.toStdString();
             EXPECT_EQ(s.question->value("kind").toString(), QStringLiteral("vmenu"));
             EXPECT_EQ(s.question->value("items").toStringList(), (QStringList{"Prvi", "Drugi"}));
             // The query says false while the body carries the choice. The payload has to win,
             // since a plain false names no menu item.
             EXPECT_EQ(signal(id, report::kAnswer, s.question->value("id").toString(), "false", R"({"selected": 2})").status, 200);
             EXPECT_EQ(settled(id, s.question->value("id").toString()).state, report::kDone);
         }},
        {"break ends a waiting job cancelled with an empty error",
         [&] {
             const QString id = started(QStringLiteral("[0]"));
             ASSERT_EQ(settled(id).state, report::kQuestion);
             // No question id is sent: break is aimed at the job itself and works while a question
             // is open.
             EXPECT_EQ(signal(id, report::kBreak).status, 200);
             const ZuvReportStatus s = settled(id);
             EXPECT_EQ(s.state, report::kCancelled);
             EXPECT_EQ(s.error, QString());
             EXPECT_FALSE(s.question.has_value());
             // Break leaves the record readable.
             EXPECT_EQ(status(id).status, 200);
         }},
        {"another scope, another caller, an unknown action",
         [&] {
             const QString id = started(QStringLiteral("[0]"));
             // A job asked for under another year gets the same reply as an id that does not
             // exist, so the reply does not reveal that there is such a job.
             expectRefusal(status(id, QStringLiteral("2025")), 404, report::kJobNotFound);
             expectRefusal(status(id + QStringLiteral("9")), 404, report::kJobNotFound);
             expectRefusal(signal(id, QStringLiteral("jump")), 400, report::kUnknownAction);
             // A signal without any action parameter is handled like one with an unknown action.
             expectRefusal(side->post(report::kJobPrefix + id + QStringLiteral("/signal?") + scope(), auth, {}), 400,
                           report::kUnknownAction);
             // Both bad signals left the job waiting at its question. Escape ends it, so no run
             // stays behind waiting for an answer.
             EXPECT_EQ(signal(id, report::kEscape).status, 200);
             EXPECT_EQ(settled(id).state, report::kCancelled);
         }},
    };
    for (const auto& [name, run] : cases) {
        // Puts the case's description into the message of each failure raised while it runs.
        SCOPED_TRACE(name);
        run();
    }
}

TEST_F(ReportProtocolLocal, AMenuSessionAsksTheServerForItsContextOnce)
{
    int contextCalls = 0;
    QTemporaryDir logs;
    ZuvReportHost host(
        [&](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            // Adds 1 for each request whose address ends in /menu-context and passes all of them
            // on unchanged, so the host works against the real server.
            contextCalls += address.endsWith(u"/menu-context");
            return perform(method, address, headers, body);
        },
        [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    // Passed by pointer to the two calls of one menu session; what the first call fetched is there
    // for the second.
    ZuvReportHost::MenuContexts session;
    const QString menu = server->url() + QStringLiteral("/rob/reports/order-menu?firm_id=00123&pos_god=2026&choices=");
    EXPECT_EQ(host.get(menu + QStringLiteral("%5B%5D"), auth, &session).status, 200);
    EXPECT_EQ(host.get(menu + QStringLiteral("%5B2%5D"), auth, &session).object().value("title").toString(), QStringLiteral("Podmeni"));
    // Two menus were read, the top one and the submenu, with a single request for the context.
    EXPECT_EQ(contextCalls, 1);
    // Another session, or none, asks again.
    EXPECT_EQ(host.get(menu + QStringLiteral("%5B%5D"), auth).status, 200);
    EXPECT_EQ(contextCalls, 2);
}

// The status of a local job that the reply started once it asks its first question or ends.
ZuvReportStatus firstStop(ZuvReportHost& host, const QString& url, const ZuvReportHost::Headers& auth, const ZuvReportReply& start)
{
    // Firm and year repeat those the tests start their jobs with; under another scope the job
    // would not be found.
    const QString status = url + report::kJobPrefix + start.object().value("job_id").toString() + QStringLiteral("?firm_id=00123&pos_god=2026");
    QElapsedTimer timer;
    timer.start();
    ZuvReportStatus s;
    do {
        QThread::msleep(20); // the pause between two looks at the job's state: the loop waits for the state itself
        // A question ends the wait whatever the state says. So does a refused request, whose empty
        // state is not "running".
        s = ZuvReportStatus::fromJson(host.get(status, auth).object());
    } while (!s.question && s.state == report::kRunning && timer.elapsed() < 60000);
    return s;
}

// The message of the first question of a local job that the reply started, or the job's error.
QString firstInfoOf(ZuvReportHost& host, const QString& url, const ZuvReportHost::Headers& auth, const ZuvReportReply& start)
{
    // The ERR: prefix keeps a failure from passing for a program's message, and the comparison
    // that fails then prints the reason.
    if (start.status != 200)
        return QStringLiteral("ERR:") + start.detail();
    const ZuvReportStatus s = firstStop(host, url, auth, start);
    return s.question ? s.question->value("message").toString() : QStringLiteral("ERR:") + s.error;
}

// The same of a job started with the query.
QString firstInfo(ZuvReportHost& host, const QString& url, const ZuvReportHost::Headers& auth, const QString& query)
{
    return firstInfoOf(host, url, auth, host.post(url + QStringLiteral("/rob/reports/order-jobs") + query, auth));
}

TEST_F(ReportProtocolLocal, ALocalRunKnowsItsDocumentAndItsProgramFolder)
{
    QTemporaryDir logs;
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    QString identityOf;
    host.setFirmIdentity([&](const QString& authorization, const QString& firmId) {
        // Seven characters are just the scheme and its space, enough to show that the caller's
        // authorization arrives without comparing the token.
        identityOf = authorization.left(7) + firmId;
        return QList<QPair<QString, QString>>{{"G_FNAME", "Demo firma d.o.o."}};
    });
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    // DOKUMENT.CMD shows seven values joined by |. The first three come back from vrsta, sifoj and
    // broj of the query, the others from the run's surroundings.
    const QStringList parts =
        firstInfo(host, server->url(), auth, QStringLiteral("?firm_id=00123&pos_god=2026&vrsta=KAL&sifoj=01&broj=5&report_entry=DOKUMENT.CMD"))
            .split(u'|');
    ASSERT_EQ(parts.size(), 7) << parts.join(u'|').toStdString();
    EXPECT_EQ(parts.mid(0, 3), (QStringList{"KAL", "01", "5"}));
    // The unit is shown as its code, a comma and its name. Only the code is compared, because the
    // name comes from the demo data.
    EXPECT_TRUE(parts[3].startsWith(QStringLiteral("01, "))) << parts[3].toStdString();
    // PATH_APL ends in a slash, so a program can put a file name straight after it.
    EXPECT_EQ(parts[4], QDir::cleanPath(apl()) + u'/');
    EXPECT_EQ(parts[5], QStringLiteral("Demo firma d.o.o."));
    EXPECT_EQ(parts[6], QStringLiteral("20")) << "the document-print names of the run";
    EXPECT_EQ(identityOf, QStringLiteral("Bearer 00123"));
}

TEST_F(ReportProtocolLocal, AFailedRunStillClosesItsFilesAndTellsWhenThatFailed)
{
    QTemporaryDir logs;
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    // ZATVORI.CMD opens POD.MNU for writing, writes one letter and then calls a function that does
    // not exist, so the run fails while the file is still open.
    const ZuvReportStatus ended = firstStop(
        host, server->url(), auth,
        host.post(server->url() + QStringLiteral("/rob/reports/order-jobs?firm_id=00123&pos_god=2026&report_entry=ZATVORI.CMD"), auth));
    EXPECT_EQ(ended.state, report::kError);
    EXPECT_TRUE(ended.error.contains(QStringLiteral("NEPOSTOJECA"))) << ended.error.toStdString();
    // The error starts from the failed call and ends with the refusal met on closing the file;
    // neither message may hide the other.
    EXPECT_TRUE(ended.error.endsWith(QStringLiteral(" Operater ima samo pravo pregleda"))) << ended.error.toStdString();
    QFile menu(apl() + QStringLiteral("/POD.MNU"));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    // Had the letter been written over the start of the file, the first line would begin with
    // aITLE.
    EXPECT_TRUE(menu.readAll().startsWith("TITLE=Podmeni")) << "a program file is not the run's to change";
}

TEST_F(ReportProtocolLocal, AnInvoiceDocumentProgramRunsInTheWorkspaceOfItsDocumentSession)
{
    QTemporaryDir logs;
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    // The program looks for a file under @TMP and reports prazan when it is not there, which is
    // what a newly made workspace gives.
    EXPECT_EQ(firstInfo(host, server->url(), auth,
                        QStringLiteral("?firm_id=00123&pos_god=2026&vrsta=IF&sifoj=01&broj=15&report_entry=ERAC_DOK.CMD")),
              QStringLiteral("radni prostor prazan"));
    // The workstation keeps its copy of the document's variables beside the user's files.
    const QStringList copies = QDir(apl() + QStringLiteral("/USER/FIRMA_00123/USER_") + ZuvServerProcess::demoUserId())
                                   .entryList({QStringLiteral("*.VAR")}, QDir::Files);
    // The folder belongs to the suite's one demo user, so another test that leaves a .VAR file
    // there would break this count.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^D[0-9a-f]{18}\\.VAR$")).match(copies[0]).hasMatch()) << copies[0].toStdString();
}

TEST_F(ReportProtocolLocal, TheTotalsAreReadWhenAProgramFirstUsesThem)
{
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("t.log"));
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(log));
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    // Asks the server directly for the figure that the program should show, so the test does not
    // depend on a fixed amount in the demo data.
    const QJsonObject totals =
        perform("POST", server->url() + QStringLiteral("/rob/reports/local/document-totals"), auth,
                QJsonDocument(QJsonObject{{"firm_id", "00123"}, {"pos_god", "2026"}, {"document", QJsonObject()}}).toJson())
            .object();
    const QString expected = totals.value("rows").toArray().at(0)["UKUPNO"]["$number"].toString();
    ASSERT_FALSE(expected.isEmpty());
    const QString shown = firstInfo(host, server->url(), auth, QStringLiteral("?firm_id=00123&pos_god=2026&report_entry=TOTALI.CMD"));
    // Compared as numbers: the program prints two decimals and the server sends its own text form,
    // so 5 and 5.00 have to count as equal.
    EXPECT_EQ(shown.toDouble(), expected.toDouble()) << shown.toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log entry shows that the totals were loaded during this run.
    EXPECT_TRUE(file.readAll().contains("\"totals_loaded_ms\""));
}

TEST_F(ReportProtocolLocal, TheEditorRunsItsUnsavedTextOfTheFileItOpened)
{
    QTemporaryDir logs;
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    QFile stored(apl() + QStringLiteral("/UREDJEN.CMD"));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("x := 1\n");
    // Closing flushes the text to disk, so the host compares the revision with the complete file.
    stored.close();
    // The revision an editor sends back is the Base64 form of the file's bytes as it opened them,
    // and it must still match the file when the run starts.
    const QString revision = QString::fromLatin1(QByteArray("x := 1\n").toBase64());
    auto run = [&](const QJsonObject& fields) {
        // The file is named in lower case while it is stored as UREDJEN.CMD, so this also covers
        // finding it regardless of case.
        QJsonObject body{{"firm_id", "00123"}, {"pos_god", "2026"}, {"file", "uredjen.cmd"}, {"revision", revision},
                         {"text", "INFO(\"nesačuvano\")\n"}, {"document", QJsonObject()}};
        // Given fields replace the defaults key by key, so each call below names only what differs
        // from a valid request.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body.insert(it.key(), it.value());
        return host.post(server->url() + QStringLiteral("/rob/reports/editor/run"), auth, QJsonDocument(body).toJson());
    };
    // The stored program shows no message at all, so this text can only come from the unsaved
    // version.
    EXPECT_EQ(firstInfoOf(host, server->url(), auth, run({})), QStringLiteral("nesačuvano"));

    // A debug run stops in the debugger when the program has finished, its watches evaluated.
    const ZuvReportReply debugged =
        run({{"text", "x := 1\n"}, {"debug", QJsonObject{{"command", "continue"}, {"watches", QJsonArray{"41 + 1"}}, {"breakpoints", QJsonArray()}}}});
    ASSERT_EQ(debugged.status, 200) << debugged.body.toStdString();
    const ZuvReportStatus stop = firstStop(host, server->url(), auth, debugged);
    ASSERT_TRUE(stop.question.has_value()) << stop.error.toStdString();
    EXPECT_EQ(stop.question->value("kind").toString(), QStringLiteral("debug"));
    EXPECT_EQ(stop.question->value("reason").toString(), QStringLiteral("finished"));
    EXPECT_EQ(stop.question->value("watches").toList().value(0).toMap().value("value").toString(), QStringLiteral("42"));

    // Each row changes one field of the valid request. A file that is missing gets the same
    // refusal as one that has changed, and a starting program that cannot be found is named in its
    // own message.
    const struct
    {
        QJsonObject fields;
        const char* detail;
    } refused[] = {
        {{{"revision", "c3Rhcm8="}}, "Lokalni fajl je promenjen. Ponovo ga učitajte."},
        {{{"file", "NEMA.CMD"}}, "Lokalni fajl je promenjen. Ponovo ga učitajte."},
        {{{"document", QJsonObject{{"debug_entry", "ERAC/ERAC_DOK.CMD"}}}}, "Početni ERAC_DOK.CMD nije pronađen"},
    };
    for (const auto& c : refused) {
        const ZuvReportReply reply = run(c.fields);
        EXPECT_EQ(reply.status, 422);
        EXPECT_EQ(reply.detail(), QString::fromUtf8(c.detail));
    }
    // Restores the program folder that the suite's other tests share.
    QFile::remove(apl() + QStringLiteral("/UREDJEN.CMD"));
}

TEST_F(ReportProtocolLocal, ARunReadsTheWorkstationsOwnTablesThroughUseLsql)
{
    QTemporaryDir logs;
    ZuvReportHost host(perform, [] { return apl(); }, std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log"))));
    auto db = std::make_shared<test::SqliteTestDatabase>(logs.filePath(QStringLiteral("l.db")));
    // Firm and year are set to those of the query below, so the database belongs to the scope the
    // job runs in.
    db->firm = QStringLiteral("00123");
    db->year = QStringLiteral("2026");
    // The name is inserted here alone, so seeing it in the message shows that the row came from
    // this database and not from the server.
    db->exec(QStringLiteral("CREATE TABLE s_roba(sifra TEXT, naziv TEXT);"
                            "INSERT INTO s_roba VALUES('L1','Samo na ovom računaru');"));
    // The callback holds the shared pointer by value, so the database lives as long as the host
    // may ask for it.
    host.setLocalDatabase([db] { return db; });
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + *token}};
    const QString shown = firstInfo(host, server->url(), auth, QStringLiteral("?firm_id=00123&pos_god=2026&report_entry=LOKALNO.CMD"));
    EXPECT_EQ(shown, QStringLiteral("Samo na ovom računaru"));
    // Confirms that the run really queried this database.
    EXPECT_GT(db->queries, 0);
}

TEST(EracDebugEntry, TheDocumentProgramIsRunEvenWhenAFileItCallsIsEdited)
{
    // The edited file is a part that the document program calls; what has to run is the program
    // named in report_entry.
    EXPECT_EQ(zuvEracDebugEntry("ERAC\\STAVKE.CMD", {{"report_entry", "ERAC_DOK.CMD"}}).value_or("(none)"), QStringLiteral("ERAC_DOK.CMD"));
    // With both fields present, debug_entry decides, and its folder is kept.
    EXPECT_EQ(zuvEracDebugEntry("ERAC\\STAVKE.CMD", {{"report_entry", "ERAC_DOK.CMD"}, {"debug_entry", "X/ERAC_DOK.CMD"}}).value_or("(none)"),
              QStringLiteral("X/ERAC_DOK.CMD"));
    // With no fields at all, an edited file that is itself the document program is its own start,
    // whatever its letter case.
    EXPECT_EQ(zuvEracDebugEntry("erac\\erac_dok.cmd", {}).value_or("(none)"), QStringLiteral("erac\\erac_dok.cmd"));
    // An ordinary report gets no substitute start, even when report_entry names a different
    // program.
    EXPECT_FALSE(zuvEracDebugEntry("REPORT.CMD", {{"report_entry", "DRUGI.CMD"}}).has_value());
}

// Runs the parameterised cases once for each value. SetUp compares the value with "local" and
// takes anything else as the server, and the lambda puts it into the test's name so a failure
// shows which side it came from.
INSTANTIATE_TEST_SUITE_P(BothSides, ReportProtocol, ::testing::Values("local", "server"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace zuv
