// The report run's storage routes against the real zuv_server on loopback: the server data
// source, legacy SQL under the read-only authorizer, files inside the firm's folder, stored arrays.

#include "legacy/data/data_test_support.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/data/zuv_remote_data.h"

#include "app/server/http_client.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;
using test::ZuvServerProcess;

// Signs the demo user in and returns the token of the session. The status is not looked at: a
// reply that is no JSON object or has no token gives an empty string.
QString login(const ZuvServerProcess& server)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/login"));
    r.body = QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName()},
                                       {"password", server.demoPassword()},
                                       {"oper_id", "00"},
                                       {"device_id", "data-test"}})
                 .toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(server::HttpClient::perform(r).body).object().value(QStringLiteral("token")).toString();
}

// The route channel as the report host sends it on: the run's firm and year merged into the
// payload, POST /rob/reports/local/<route>, the reply's detail as the failure.
ZuvRouteRequest routeTo(const ZuvServerProcess& server, const QString& token, const QString& firm = ZuvServerProcess::demoFirmId())
{
    // Address, token and firm are captured by value, so the returned function does not depend on
    // the arguments of this call staying alive.
    return [url = server.url(), token, firm](const QString& route, const QJsonObject& payload) {
        QJsonObject body = payload;
        // Inserted after the payload was copied, so these two replace fields of the same name that
        // a test passes.
        body.insert(QStringLiteral("firm_id"), firm);
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2025"));
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(url + QStringLiteral("/rob/reports/local/") + route);
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const server::HttpResponse reply = server::HttpClient::perform(r);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        // A reply that is not JSON parses to an empty object, so its failure reads for example
        // "HTTP 502" instead of a detail text.
        if (reply.status != 200)
            throw ZuvError(answer.value(QStringLiteral("detail")).toString(QStringLiteral("HTTP %1").arg(reply.status)));
        return answer;
    };
}

// One server process and one token serve all the tests of the suite. What a test stores stays for
// those after it, so tests that write use names of their own: the folder IZV, the arrays T1 and
// LOS.
class ReportsLocalRoutes : public ::testing::Test
{
protected:
    // When the server does not start, the token stays null. SetUp() then stops each test before
    // its body could dereference it.
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        if (server->isRunning())
            token = new QString(login(*server));
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete token;
        server = nullptr;
        token = nullptr;
    }
    // A fatal assertion in SetUp() keeps the test body from running, and the message carries the
    // reason the server gave.
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->error().toStdString(); }

    QString baseSql() const
    {
        QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        // EXPECT instead of ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
    // Each call builds a fresh source from the schema file, so no test inherits what another one's
    // source may have read.
    ZuvRemoteData source() { return ZuvRemoteData(routeTo(*server, *token), ZuvSchema::fromText(baseSql())); }
    QJsonObject file(const QJsonObject& payload) { return routeTo(*server, *token)(QStringLiteral("file"), payload); }

    static ZuvServerProcess* server;
    static QString* token;
};
ZuvServerProcess* ReportsLocalRoutes::server = nullptr;
QString* ReportsLocalRoutes::token = nullptr;

TEST_F(ReportsLocalRoutes, SelectLookupAndEmptyGoThroughTheDataRoute)
{
    ZuvRemoteData data = source();
    // The comparison is part of the condition's name ("CENA >=") and the direction part of the
    // order's ("CENA DESC"). A name without an operator, as in the lookup below, means equality.
    const auto rows = data.select(QStringLiteral("S_ROBA"), {{QStringLiteral("CENA >="), ZuvNumber::fromInt(930)}},
                                  {QStringLiteral("CENA DESC")});
    // Fatal, because the next lines read the first row.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]->find(u"SIFRA")->text(), QStringLiteral("1300"));
    EXPECT_TRUE(rows[0]->find(u"CENA")->isNumber());
    for (const ZuvRecord& r : rows)
        EXPECT_GE(r->find(u"CENA")->number(), ZuvNumber::fromInt(930));

    const ZuvRecord one = data.lookup(QStringLiteral("S_ROBA"), {{QStringLiteral("SIFRA"), QStringLiteral("1005")}});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->find(u"AUTO")->number(), ZuvNumber::fromInt(5));
    // No match gives a null record, not one with empty fields, so callers have to test the
    // pointer.
    EXPECT_EQ(data.lookup(QStringLiteral("S_ROBA"), {{QStringLiteral("SIFRA"), QStringLiteral("nema")}}), nullptr);
}

TEST_F(ReportsLocalRoutes, NamesOutsideTheSchemaAreRefused)
{
    ZuvRemoteData data = source();
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("sessions"), {}, {}); }), QStringLiteral("Nepoznata tabela: sessions"));
    // Conditions and orders are names with a fixed form. SQL text put into one is refused as a
    // whole, and the message shows the table in lower case although it was given as S_ROBA.
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("S_ROBA"), {{QStringLiteral("1=1 OR sifra"), 1}}, {}); }),
              QStringLiteral("Neispravan uslov za tabelu s_roba"));
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("S_ROBA"), {}, {QStringLiteral("naziv; DROP TABLE s_roba")}); }),
              QStringLiteral("Neispravan redosled za tabelu s_roba"));
}

TEST_F(ReportsLocalRoutes, LegacySqlReadsTheFirmsTablesOnly)
{
    ZuvRemoteData data = source();
    // The query names its columns in lower case and the result has them in upper case. The count
    // makes it exactly one row.
    const ZuvSqlResult r = data.executeSql(QStringLiteral("SELECT sifra, naziv, count(*) AS n FROM s_roba WHERE sifra = '1001'"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0]->find(u"SIFRA")->text(), QStringLiteral("1001"));
    EXPECT_EQ(r.rows[0]->find(u"N")->number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(r.defaults->fields()[0].first, QStringLiteral("SIFRA"));
    // The defaults describe an empty row in the order of the query's columns. For SIFRA that is 13
    // spaces, not an empty string.
    EXPECT_EQ(r.defaults->fields()[0].second.text(), QString(13, u' '));

    const QString refused = QStringLiteral("SQL upit nije dozvoljen: dozvoljeno je samo čitanje tabela firme.");
    for (const char* statement : {"DELETE FROM s_roba", "UPDATE s_roba SET naziv = 'x'", "SELECT * FROM _zuv_meta",
                                  "SELECT * FROM sqlite_master", "PRAGMA table_info(s_roba)",
                                  "ATTACH DATABASE '/tmp/x.db' AS x", "SELECT load_extension('x')"})
        EXPECT_EQ(errorOf([&] { data.executeSql(QString::fromLatin1(statement)); }), refused) << statement;
    EXPECT_EQ(errorOf([&] { data.executeSql(QStringLiteral("SELECT 1; DELETE FROM s_roba")); }),
              QStringLiteral("Dozvoljen je jedan SQL upit."));
    // The full table is counted after all the refused statements: 300 rows show that none of the
    // deletes took effect.
    EXPECT_EQ(data.select(QStringLiteral("S_ROBA"), {}, {}).size(), 300u);
}

TEST_F(ReportsLocalRoutes, FilesStayInsideTheFirmsFolder)
{
    // Letters outside ASCII make the comparison below cover the UTF-8 bytes, not just the number
    // of characters.
    const QString text = QStringLiteral("Čačak");
    // Three ways out of the folder are tried: going up, an absolute path and a drive letter. The
    // message repeats the path as it was sent.
    EXPECT_EQ(errorOf([&] { file({{"operation", "read"}, {"name", "../../central.db"}}); }),
              QStringLiteral("Nedozvoljena putanja fajla: ../../central.db"));
    EXPECT_EQ(errorOf([&] { file({{"operation", "read"}, {"name", "/etc/passwd"}}); }),
              QStringLiteral("Nedozvoljena putanja fajla: /etc/passwd"));
    EXPECT_EQ(errorOf([&] { file({{"operation", "read"}, {"name", "C:\\x.txt"}}); }),
              QStringLiteral("Nedozvoljena putanja fajla: C:\\x.txt"));

    EXPECT_TRUE(file({{"operation", "mkdir"}, {"name", "IZV"}, {"parents", false}}).value(QStringLiteral("value")).toBool());
    const QString bytes = QString::fromLatin1(text.toUtf8().toBase64());
    // The folder was made as IZV and is named izv here, with a backslash. Both spellings reach the
    // same file, as does IZV/A.TXT in the read that follows.
    EXPECT_TRUE(file({{"operation", "write"}, {"name", "izv\\a.txt"}, {"bytes", bytes}}).value(QStringLiteral("value")).toBool());
    const QJsonObject read = file({{"operation", "read"}, {"name", "IZV/A.TXT"}});
    EXPECT_TRUE(read.value(QStringLiteral("found")).toBool());
    EXPECT_EQ(QByteArray::fromBase64(read.value(QStringLiteral("bytes")).toString().toLatin1()), text.toUtf8());
    EXPECT_TRUE(file({{"operation", "exists"}, {"name", "IZV\\a.txt"}}).value(QStringLiteral("value")).toBool());
    // The mask matches regardless of case, while the listing returns the name as it was first
    // written.
    EXPECT_EQ(file({{"operation", "dirlist"}, {"name", "IZV"}, {"mask", "*.TXT"}}).value(QStringLiteral("value")).toArray(),
              QJsonArray{QStringLiteral("a.txt")});
    // A writer that read something else than what is there now does not overwrite it.
    EXPECT_EQ(errorOf([&] { file({{"operation", "write"}, {"name", "IZV/a.txt"}, {"bytes", ""}, {"expected_bytes", QJsonValue::Null}}); }),
              QStringLiteral("Fajl je promenjen u međuvremenu: IZV/a.txt"));
    // With the bytes that are really there the write goes through and leaves an empty file.
    EXPECT_TRUE(file({{"operation", "write"}, {"name", "IZV/a.txt"}, {"bytes", ""}, {"expected_bytes", bytes}})
                    .value(QStringLiteral("value")).toBool());
    // Erase answers with a number, 0 on success, unlike the other operations here that answer true
    // or false.
    EXPECT_EQ(file({{"operation", "erase"}, {"name", "IZV/a.txt"}}).value(QStringLiteral("value")).toInt(), 0);
    EXPECT_FALSE(file({{"operation", "exists"}, {"name", "IZV/a.txt"}}).value(QStringLiteral("value")).toBool());

    // A link planted in the folder is not followed.
    const QString folder = server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/files");
    // Fatal, because without the link the next check would say nothing about links, only about a
    // missing file.
    ASSERT_TRUE(QFile::link(server->dataDir() + QStringLiteral("/central.db"), folder + QStringLiteral("/link.db")));
    EXPECT_EQ(errorOf([&] { file({{"operation", "read"}, {"name", "link.db"}}); }),
              QStringLiteral("Nedozvoljena putanja fajla: link.db"));
}

// The token belongs to the demo firm while the body names another one. Only the fact of a refusal
// is checked, not its wording, and on two routes, since each has to refuse by itself.
TEST_F(ReportsLocalRoutes, OtherFirmsAreRefused)
{
    const ZuvRouteRequest other = routeTo(*server, *token, QStringLiteral("99999"));
    EXPECT_NE(errorOf([&] { other(QStringLiteral("file"), {{"operation", "exists"}, {"name", "a"}}); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([&] { other(QStringLiteral("data"), {{"operation", "dictionary"}, {"table", "S_ROBA"}}); }),
              QStringLiteral("<no error>"));
}

TEST_F(ReportsLocalRoutes, StoredArraysCarryTheirRevision)
{
    const ZuvRouteRequest farr = routeTo(*server, *token);
    // A name that was never saved is reported as not found; it is not an error.
    const QJsonObject none = farr(QStringLiteral("farr"), {{"operation", "load"}, {"name", "T1"}, {"mode", "FIRM"}});
    EXPECT_FALSE(none.value(QStringLiteral("found")).toBool());
    const QJsonValue value = zuvEncode(zuvNewArray({ZuvNumber::parse(u"1.5"), QStringLiteral("x")}));
    // A null revision states that nothing is stored yet, which is true for this first save. The
    // reply gives the revision that now belongs to the array.
    const QJsonObject saved = farr(QStringLiteral("farr"), {{"operation", "save"}, {"name", "T1"}, {"mode", "FIRM"},
                                                            {"value", value}, {"revision", QJsonValue::Null}});
    const QString revision = saved.value(QStringLiteral("revision")).toString();
    EXPECT_FALSE(revision.isEmpty());
    const QJsonObject loaded = farr(QStringLiteral("farr"), {{"operation", "load"}, {"name", "T1"}, {"mode", "FIRM"}});
    EXPECT_EQ(loaded.value(QStringLiteral("value")), value);
    // The same null revision no longer holds once T1 exists, so the second save is refused instead
    // of replacing the stored value.
    EXPECT_EQ(errorOf([&] {
                  farr(QStringLiteral("farr"), {{"operation", "save"}, {"name", "T1"}, {"mode", "FIRM"},
                                                {"value", value}, {"revision", QJsonValue::Null}});
              }),
              QStringLiteral("Niz T1 je u međuvremenu promenjen. Ponovite obradu."));
}

TEST_F(ReportsLocalRoutes, MalformedValuesAreRefusedAndNothingIsStored)
{
    const ZuvRouteRequest farr = routeTo(*server, *token);
    // The tag has to carry its number as text, as in "5"; here it is a JSON number.
    const QJsonArray bad{QJsonObject{{"$number", 5}}};
    EXPECT_EQ(errorOf([&] {
                  farr(QStringLiteral("farr"), {{"operation", "save"}, {"name", "LOS"}, {"mode", "FIRM"}, {"value", bad},
                                                {"revision", QJsonValue::Null}});
              }),
              QStringLiteral("Neispravan $number: očekivan tekst"));
    // The load shows that the refusal came before anything was written under LOS.
    EXPECT_FALSE(farr(QStringLiteral("farr"), {{"operation", "load"}, {"name", "LOS"}, {"mode", "FIRM"}})
                     .value(QStringLiteral("found"))
                     .toBool());
    // The function is not bound to a route; this call sends the same kind of broken value to
    // `data`, inside a condition.
    EXPECT_EQ(errorOf([&] {
                  farr(QStringLiteral("data"), {{"operation", "select"}, {"table", "S_ROBA"},
                                                {"where", QJsonArray{QJsonValue(QJsonArray{"CENA >", QJsonObject{{"$date", 1}}})}}});
              }),
              QStringLiteral("Neispravan $date: očekivan tekst ili null"));
}

} // namespace
} // namespace zuv
