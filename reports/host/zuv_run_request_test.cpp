// The run's request function against the real zuv_server (its refusals made by --test-faults),
// and the timing log on disk.

#include "reports/host/zuv_run_request.h"

#include "reports/host/zuv_report_run.h"

#include "app/server/http_client.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "legacy/data/sqlite_test_database.h"
#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/data/zuv_local_files.h"
#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zuv {
namespace {

using test::ZuvServerProcess;

// Calls through this transport really go over HTTP. The cases that expect a local answer pair it
// with port 1, where a call passed on to the server ends in an exception instead of a reply.
const auto perform = test::performHttp;

// Only a ZuvError is turned into its text; any other exception leaves this function and fails the
// test. The fixed text for a normal return keeps a call that did not throw apart from a refusal
// with an empty message.
QString failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

TEST(RunRequest, RefusalsCarryTheServersTextAndAreMeasured)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QTemporaryDir dir;
    auto log = std::make_shared<ZuvTimingLog>(dir.filePath(QStringLiteral("logs/timing.log")));
    auto timing = std::make_shared<ZuvRunTiming>(QStringLiteral("report"), log);
    const QJsonObject common{{"firm_id", "00123"}, {"pos_god", "2026"}, {"document", QJsonObject()}, {"local_apl", true}};
    const ZuvRunRequest request(perform, server.url(), {}, common, timing);
    // Tells the running server what to answer to the next POST on the context route. The path,
    // status, body and content type travel as JSON, so the refusal still comes back over the real
    // transport and through the same reply handling as a genuine one.
    auto fault = [&](int status, const QByteArray& body, const QByteArray& type) {
        perform("POST", server.url() + QStringLiteral("/__faults/set"), {{"Content-Type", "application/json"}},
                QJsonDocument(QJsonObject{{"method", "POST"},
                                          {"path", "/rob/reports/local/context"},
                                          {"status", status},
                                          {"body", QString::fromUtf8(body)},
                                          {"content_type", QString::fromUtf8(type)}})
                    .toJson());
    };
    // The server as the messages and the timing record name it: host and port without the scheme,
    // so it has to be built from the port of this run.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());

    // Without a token the server's own refusal text comes through.
    const QString unauthorized = failure([&] { request(QStringLiteral("context"), {}); });
    EXPECT_FALSE(unauthorized.isEmpty());
    EXPECT_NE(unauthorized, QStringLiteral("(no error)"));

    // An HTML body cannot supply a `detail`, so the longer text with route, status and server is
    // expected. The timing record keeps the same three facts under "http_error".
    fault(500, "<html>Greška</html>", "text/html");
    EXPECT_EQ(failure([&] { request(QStringLiteral("context"), {{"defer_totals", true}}); }),
              QStringLiteral("API zahtev /rob/reports/local/context nije uspeo (HTTP 500, server ") + host + QStringLiteral(")."));
    EXPECT_EQ(timing->record().value("http_error").toObject(),
              (QJsonObject{{"server", host}, {"route", "context"}, {"status", 500}}));

    // This body is a JSON object, but it has no `detail`; the message therefore falls back to the
    // bare status.
    fault(503, R"({"ok": false})", "application/json");
    EXPECT_EQ(failure([&] { request(QStringLiteral("context"), {}); }), QStringLiteral("HTTP 503"));

    // Failed calls are measured too: the refusal without a token, the 500 and the 503 make three
    // entries. Index 1 is the 500, and the size is asserted first because the entries are then
    // read by position.
    const QJsonArray requests = timing->record().value("requests").toArray();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].toObject().value("route").toString(), QStringLiteral("context"));
    EXPECT_TRUE(requests[1].toObject().contains("elapsed_ms"));
}

TEST(RunRequest, TheWorkstationsOwnRegistersAnswerWithoutTheServer)
{
    QTemporaryDir dir;
    test::SqliteTestDatabase db(dir.filePath(QStringLiteral("l.db")));
    // One of the three rows can match. Row 2 belongs to F1 but lies in box C, and row 3 lies in
    // box B but belongs to F2, so the result proves that both the firm and the where condition
    // were applied.
    db.exec(QStringLiteral("CREATE TABLE zeva_cache(firm_id TEXT, pos_god TEXT, id TEXT, box TEXT, raw_json TEXT);"
                           "INSERT INTO zeva_cache VALUES('F1','2025','1','B',''),('F1','2025','2','C',''),('F2','2025','3','B','');"));
    // No server listens there: every answer below is the workstation's own.
    ZuvRunRequest request(perform, QStringLiteral("http://127.0.0.1:1"), {}, {{"firm_id", "F1"}, {"pos_god", "2025"}}, nullptr);
    request.setLocalTables(std::make_shared<ZuvCmdLocalTables>(db, QStringLiteral("F1"), QStringLiteral("2025")));
    const QJsonObject reply = request(QStringLiteral("local-data"), {{"operation", "select"},
                                                                      {"table", "ZEVA"},
                                                                      {"where", QJsonArray{QJsonValue(QJsonArray{"BOX", "B"})}},
                                                                      {"order", QJsonValue()}});
    const QJsonArray rows = reply.value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["ID"].toString(), QStringLiteral("1"));
    // A table the registers do not hold is refused with their own text. With no server behind the
    // address, that text also shows that "local-data" was not passed on.
    EXPECT_EQ(failure([&] { request(QStringLiteral("local-data"), {{"table", "S_ROBA"}}); }), QStringLiteral("Nepodržana lokalna CMD tabela"));
}

TEST(RunRequest, AProgramReadsAWorkstationFileByItsFullPath)
{
    QTemporaryDir dir;
    QFile small(dir.filePath(QStringLiteral("uvoz.txt")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("red 1");
    small.close();
    QFile large(dir.filePath(QStringLiteral("veliki.bin")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused.
    large.write(QByteArray(ZuvLocalFiles::kLimit + 1, 'x'));
    large.close();
    // No server listens there: what is answered is the workstation's own.
    const ZuvRunRequest request(perform, QStringLiteral("http://127.0.0.1:1"), {}, {}, nullptr);
    // Folds the three possible outcomes into one string: a reply becomes compact JSON, an
    // exception becomes "ERR:" and its text. An answered call therefore starts with '{', which is
    // what the closing loop tests. The second handler takes failures that are not a ZuvError.
    auto file = [&](const char* operation, const QString& name) {
        try {
            return QString::fromUtf8(QJsonDocument(request(QStringLiteral("file"), {{"operation", operation}, {"name", name}}))
                                         .toJson(QJsonDocument::Compact));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        } catch (const std::exception& e) {
            return QStringLiteral("ERR:") + QString::fromUtf8(e.what());
        }
    };
    // The bytes travel as Base64: the five characters "red 1" give "cmVkIDE=". QJsonObject keeps
    // its keys sorted, so the compact text can be compared literally.
    EXPECT_EQ(file("read", small.fileName()), QStringLiteral(R"({"bytes":"cmVkIDE=","error":0,"found":true})"));
    EXPECT_EQ(file("exists", small.fileName()), QStringLiteral(R"({"value":true})"));
    EXPECT_EQ(file("isdir", dir.path()), QStringLiteral(R"({"value":true})"));
    // A missing file is a normal reply with "found" false and an error number, not an exception; a
    // file over the limit does throw.
    EXPECT_EQ(file("read", dir.filePath(QStringLiteral("nema.txt"))), QStringLiteral(R"({"bytes":"","error":2,"found":false})"));
    EXPECT_EQ(file("read", large.fileName()), QStringLiteral("ERR:Lokalni fajl prelazi ograničenje od 8 MiB"));
    // Writes, relative names and logical roots are not the workstation's to answer.
    for (const auto& [operation, name] : {std::pair{"write", small.fileName()}, std::pair{"read", QStringLiteral("uvoz.txt")},
                                          std::pair{"read", QStringLiteral("PATH_DOC/uvoz.txt")}})
        EXPECT_FALSE(file(operation, name).startsWith(u'{')) << operation << " " << name.toStdString();
}

TEST(RunRequest, TheDocumentTablesComeThroughTheDocumentServicesOnceTheyExist)
{
    const ZuvRunRequest request(perform, QStringLiteral("http://127.0.0.1:1"), {}, {}, nullptr);
    // The copy is taken before the function is set. It sees the later assignment only because both
    // objects point to the same holder; a holder for each copy would leave this one empty.
    const ZuvRunRequest copy = request; // as the data source holds it
    QString asked;
    *request.documentTables() = [&](const QString& table, const ZuvValue& where, const ZuvValue&) {
        // Records what arrives: the where [["ID","7"]] gives its first condition's second element,
        // 7, and the table asked for as "erac" arrives in upper case, hence "ERAC 7".
        asked = table + u' ' + zuvDisplayText(where.array()->items.at(0).array()->items.at(1));
        return ZuvValue(zuvNewArray({zuvNewRecord({{QStringLiteral("ID"), QStringLiteral("7")}})}));
    };
    const QJsonObject reply =
        copy(QStringLiteral("data"), {{"operation", "select"}, {"table", "erac"}, {"where", QJsonArray{QJsonValue(QJsonArray{"ID", "7"})}}});
    EXPECT_EQ(asked, QStringLiteral("ERAC 7"));
    EXPECT_EQ(reply.value("rows").toArray().at(0)["ID"].toString(), QStringLiteral("7"));
    // S_ROBA is not one of the document tables, so the call goes on to the transport and fails
    // there. Its text depends on the network layer, so it is replaced by a fixed one; an answer
    // from the function above would give "(no error)".
    EXPECT_EQ(failure([&] {
                  try {
                      copy(QStringLiteral("data"), {{"operation", "select"}, {"table", "S_ROBA"}, {"where", QJsonArray()}});
                  } catch (const std::exception&) {
                      throw ZuvError(QStringLiteral("server"));
                  }
              }),
              QStringLiteral("server"));
}

TEST(ReportSnapshot, TheOperatorSeesOnlyTheWarehousesAllowedToHim)
{
    auto rows = [](std::initializer_list<const char*> codes) {
        std::vector<ZuvRecord> list;
        for (const char* code : codes)
            list.push_back(zuvNewRecord({{QStringLiteral("sifra"), QString::fromUtf8(code)}}));
        return list;
    };
    auto codes = [](const std::vector<ZuvRecord>& list) {
        QStringList result;
        for (const ZuvRecord& r : list)
            result.append(r->find(u"sifra")->text());
        return result;
    };
    const struct
    {
        // Null and an empty list differ: null takes the s_mag table out altogether, while an empty
        // list keeps it without rows.
        QJsonValue allowed;
        QStringList mag;
        QStringList magD;
        // Whether the s_mag key is still present afterwards. The row comparison cannot tell, since
        // value() gives an empty list for a missing key as well.
        bool kept;
    } cases[] = {
        {QJsonValue(), {}, {}, false},
        {QJsonArray(), {}, {}, true},
        {QJsonArray{"   1 ", "2"}, {"   1", "2   "}, {"   1A", "   1   B"}, true},
    };
    for (const auto& c : cases) {
        // Built anew for each case because zuvReportSnapshot changes the hash in place. Codes are
        // compared without their padding: "   1 " admits "   1", and "2" admits "2   ". In s_mag_d
        // the first four characters of "   1A", "   1   B" and "3   C" read as 1, 1 and 3, so the
        // last row goes.
        QHash<QString, std::vector<ZuvRecord>> tables{{"s_mag", rows({"   1", "2   ", "3"})},
                                                      {"s_mag_d", rows({"   1A", "   1   B", "3   C"})},
                                                      {"s_roba", rows({"R1"})}};
        zuvReportSnapshot(tables, c.allowed);
        EXPECT_EQ(tables.contains("s_mag"), c.kept);
        EXPECT_EQ(codes(tables.value("s_mag")), c.mag);
        EXPECT_EQ(codes(tables.value("s_mag_d")), c.magD);
        // Tables that do not concern warehouses must come through untouched, whatever the allowed
        // list is.
        EXPECT_EQ(tables.value("s_roba").size(), 1u);
    }
}

TEST(DocumentTransport, LargeDocumentCallsTravelAsAMultipartForm)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const ZuvReportReply login = test::performHttp(
        "POST", server.url() + QStringLiteral("/login"), {},
        QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName()}, {"password", server.demoPassword()}, {"oper_id", "00"}})
            .toJson());
    const ZuvReportHost::Headers auth{{"Authorization", "Bearer " + login.object().value("token").toString()}};
    const QJsonObject common{{"firm_id", "00123"}, {"pos_god", "2026"}, {"document", QJsonObject()}, {"local_apl", true}};
    QList<QByteArray> sentTypes;
    // Passes each call on to the real server and notes its content type, so one run checks both
    // the form chosen and that the server can read it.
    auto recording = [&](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
        sentTypes.append(headers.value(QStringLiteral("Content-Type")).toUtf8());
        return test::performHttp(method, address, headers, body);
    };
    const ZuvRunRequest request(recording, server.url(), auth, common, nullptr);
    // The attachment alone has as many characters as the limit has bytes; its quotes and the other
    // fields push the JSON body above 65536.
    const QString attachment = QString(kZuvDocumentJsonLimit, u'A');
    for (const QString& padding : {QString(), attachment}) {
        const QJsonObject reply = request(QStringLiteral("document-capability"), {{"application", "e"}, {"operation", "open"}, {"attachment", padding}});
        EXPECT_FALSE(reply.value("session").toString().isEmpty());
        EXPECT_EQ(reply.value("config").toObject().value("service").toString(), QStringLiteral("SEF"));
    }
    ASSERT_EQ(sentTypes.size(), 2);
    EXPECT_EQ(sentTypes[0], QByteArray("application/json; charset=utf-8"));
    EXPECT_TRUE(sentTypes[1].startsWith("multipart/form-data; boundary=")) << sentTypes[1].toStdString();
    // The refusal must survive the multipart path too. Its text repeats the operation "erase", so
    // the server did read the fields of this call.
    EXPECT_EQ(failure([&] { request(QStringLiteral("document-capability"), {{"operation", "erase"}, {"attachment", attachment}}); }),
              QStringLiteral("Nepodržana operacija servisa dokumenta: erase"));
}

TEST(RunRequest, TheDocumentsOwnRowsAreAnsweredWithoutTheServer)
{
    int calls = 0;
    // Refuses whatever reaches it and counts the calls, so a local answer shows both as a normal
    // reply and as an unchanged count.
    auto counting = [&](const QByteArray&, const QString&, const ZuvReportHost::Headers&, const QByteArray&) {
        ++calls;
        return ZuvReportReply::refusal(400, QStringLiteral("Nepoznata tabela: UNOS_S"));
    };
    ZuvRunRequest request(counting, QStringLiteral("http://127.0.0.1:9"), {}, {}, nullptr);
    const QJsonObject row1{{"VRSTA", "OTP"}, {"SIFOJ", "01"}, {"BROJ", 17}, {"SIFRA", "A1"}};
    const QJsonObject row2{{"VRSTA", "OTP"}, {"SIFOJ", "01"}, {"BROJ", 17}, {"SIFRA", "B2"}};
    request.setLocalAreas({{QStringLiteral("UNOS_S"), QJsonArray{row1, row2}}});
    auto select = [&](const QJsonArray& where) {
        return request(QStringLiteral("data"), {{"operation", "select"}, {"table", "unos_s"}, {"where", where}});
    };
    // The condition differs from the stored rows in form only: "vrsta" is in lower case, and the
    // number 17 comes as {"$number": "17"} against a plain JSON 17. Both must still match.
    const QJsonArray document{QJsonArray{"vrsta", "OTP"}, QJsonArray{"SIFOJ", "01"}, QJsonArray{"BROJ", QJsonObject{{"$number", "17"}}}};
    EXPECT_EQ(select(document).value("rows").toArray().size(), 2);
    QJsonArray one = document;
    // Conditions beyond the three document keys filter the local rows further: of A1 and B2 only
    // B2 remains.
    one.append(QJsonArray{"SIFRA", "B2"});
    const QJsonArray rows = select(one).value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("SIFRA").toString(), QStringLiteral("B2"));
    // A three-element condition: no local rows.
    QJsonArray odd = document;
    // The three keys still name the local document, so the select stays local and gives no rows;
    // the call count below confirms that it was not forwarded.
    odd.append(QJsonArray{"SIFRA", ">=", "A"});
    EXPECT_TRUE(select(odd).value("rows").toArray().isEmpty());
    EXPECT_EQ(calls, 0);
    // Another document goes to the server.
    EXPECT_EQ(failure([&] { select({QJsonArray{"VRSTA", "OTP"}, QJsonArray{"SIFOJ", "01"}, QJsonArray{"BROJ", 18}}); }),
              QStringLiteral("Nepoznata tabela: UNOS_S"));
    EXPECT_EQ(calls, 1);
}

class TimingLog : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. The logs folder does not exist yet;
    // the first append has to create it.
    QString path = dir.filePath(QStringLiteral("logs/zuv_report_timing.log"));
    QByteArray contents()
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(TimingLog, LinesAreOwnerOnlyAndTheFileIsEmptiedBeyondOneMebibyte)
{
    const ZuvTimingLog log(path);
    log.append({{"operation", "menu"}});
    const QByteArray line = contents();
    // Only the end is compared, because the line begins with the current local time.
    EXPECT_TRUE(line.endsWith(" {\"operation\":\"menu\"}\n")) << line.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Replaces the log with a file of an exact size. The file object closes when the lambda ends,
    // so the bytes are on disk before the next append.
    auto fill = [&](qint64 size) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
    };
    // Exactly at the limit is not yet beyond it: the new line is added and the file grows past
    // 1048576 bytes.
    fill(ZuvTimingLog::kLimit);
    log.append({{"n", 1}});
    EXPECT_GT(contents().size(), ZuvTimingLog::kLimit);
    // One byte more and the old content goes before the line is written; the size below 100 shows
    // that this line alone is left.
    fill(ZuvTimingLog::kLimit + 1);
    log.append({{"n", 2}});
    EXPECT_TRUE(contents().endsWith(" {\"n\":2}\n"));
    EXPECT_LT(contents().size(), 100);
}

TEST_F(TimingLog, ALinkUnderTheLogsNameIsNotWrittenThrough)
{
    const QString target = dir.filePath(QStringLiteral("other.txt"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep");
    t.close();
    // The folder must exist before the link can be made, since no append has created it here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(target, path));
    // A refused write is not reported, so the unchanged "keep" in the target is the only evidence.
    ZuvTimingLog(path).append({{"operation", "report"}});
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
}

TEST(TimingLogPlace, LiesInTheUsersOwnDataFolder)
{
    QTemporaryDir dir;
    const test::ScopedEnv local("LOCALAPPDATA", dir.path());
    EXPECT_EQ(ZuvTimingLog::defaultPath(), dir.filePath(QStringLiteral("ZUVWEB/logs/zuv_report_timing.log")));
    // The prefix includes the start of a file name because the folder used here may itself lie
    // under the temporary path; testing that path alone would then fail.
    EXPECT_FALSE(ZuvTimingLog::defaultPath().startsWith(QDir::tempPath() + QStringLiteral("/zuv_report_timing")));
}

} // namespace
} // namespace zuv
