// The report host in a signed-asset session, against the real zuv_server: runs take their
// programs, SYS and DOC files and BASE_SQL.INI from the firm's signed store, which they cannot
// write, and the editor's saves go to the server, the local copy refreshed after them.

#include "reports/host/zuv_report_host.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_legacy_path.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/host/zuv_run_request.h"
#include "testing/zuv_test_support.h"

#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// An absent path and a file that cannot be opened end in the same ZuvError, so a run sees one kind
// of failure for both. QFile is built before the path is checked, hence value_or.
QByteArray fileBytes(const std::optional<QString>& path)
{
    QFile f(path.value_or(QString()));
    if (!path || !f.open(QIODevice::ReadOnly))
        throw ZuvError(QStringLiteral("Fajl nije u manifestu"));
    return f.readAll();
}

// Each test gets the demo server, a temporary folder laid out like the signed store and a host
// whose session callbacks note their calls. A test steers the callbacks through active and
// refreshFails and reads stores and refreshes afterwards.
class SignedSession : public test::DemoServerTest
{
protected:
    void SetUp() override
    {
        DemoServerTest::SetUp();
        // INFO turns what the program could read into a question, which also holds the run before
        // FERASE. NEMA.PDF is not put into the store, so the message must be "potpisano|ne"; the
        // FERASE after it must then meet the read-only rule.
        put(QStringLiteral("APL/POTPISAN.CMD"),
            "INFO(READFILE(\"PATH_SYS/PODACI.TXT\") + \"|\" + IIF(FILE(\"PATH_DOC/NEMA.PDF\"), \"da\", \"ne\"))\n"
            "FERASE(\"PATH_SYS/PODACI.TXT\")\n");
        put(QStringLiteral("SYS/PODACI.TXT"), "potpisano");
        // A run does not start without the schema in the signed SYS area, so the server's own copy
        // goes there; ARunWithoutTheSignedSchemaDoesNotStart takes it away again.
        QFile schema(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        put(QStringLiteral("SYS/BASE_SQL.INI"), schema.readAll());
        // The local editor folder starts empty, so an X.CMD found there later can only have been
        // written by the editor.
        QDir().mkpath(dir.filePath(QStringLiteral("APL_LOKALNO")));
        // The three callbacks say whether the session is on, give a run its store and refresh the
        // local copy after a save. They read the fixture's members when they are called, so a test
        // may change active or refreshFails after the setup.
        host.setSignedSession({[this] { return active; },
                               [this](const QString& firm, const QString&, const QString&, const QString& authorization, const QString&) {
                                   // Seven characters keep "Bearer " with its blank: enough to
                                   // show that the caller's authorization arrived, without holding
                                   // the token itself.
                                   stores.append(firm + u' ' + authorization.left(7));
                                   return store();
                               },
                               [this](const QString& base, const QString& firm, const QString& year) {
                                   // Noted before the throw, so a refresh that fails counts as a
                                   // call too.
                                   refreshes.append(QStringList{base, firm, year}.join(u' '));
                                   if (refreshFails)
                                       throw ZuvError(QStringLiteral("Server nije dostupan"));
                               }});
    }
    // Makes the missing parent folders and replaces a file of the same name. A failed ASSERT_TRUE
    // leaves this helper, not the test that called it.
    void put(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The store as the run sees it: the signed tree in the temporary folder.
    std::shared_ptr<const ZuvSignedAssets> store()
    {
        auto assets = std::make_shared<ZuvSignedAssets>();
        const QString root = dir.path();
        // The root is captured by value because copies of this lambda live on in the returned
        // object, after store() has ended. A folder, or any lookup error, counts as absent.
        auto find = [root](const QString& area, const QString& name) -> std::optional<QString> {
            ZuvLegacyPath paths(root + u'/' + area);
            const ZuvLegacyPath::Found found = paths.find(name);
            return found.error == ZuvLegacyPath::Ok && !found.folder ? std::optional<QString>(found.path) : std::nullopt;
        };
        assets->lookupApl = [find](const QString& name) { return find(QStringLiteral("APL"), name); };
        // Unlike lookupApl, which answers nullopt for an absent program, reading one throws
        // through fileBytes(). The same holds for resolve and read below.
        assets->readApl = [find](const QString& name) { return fileBytes(find(QStringLiteral("APL"), name)); };
        assets->resolve = [find](const QString& area, const QString& name) { return find(area, name); };
        assets->read = [find](const QString& area, const QString& name) { return fileBytes(find(area, name)); };
        return assets;
    }
    // With untilQuestion it returns at the first question or once the job has left the running
    // state; without it, a question alone does not end the wait. After 60 seconds it returns the
    // last status seen, so the caller has to check what it got.
    ZuvReportStatus settle(const QString& id, bool untilQuestion)
    {
        const QString status = server->url() + report::kJobPrefix + id + QStringLiteral("?firm_id=00123&pos_god=2026");
        QElapsedTimer timer;
        timer.start();
        ZuvReportStatus s;
        do {
            QThread::msleep(20); // the pause between two looks at the job's state: the loop waits for the state itself
            s = ZuvReportStatus::fromJson(host.get(status, auth()).object());
        } while ((untilQuestion ? !s.question : true) && s.state == report::kRunning && timer.elapsed() < 60000);
        return s;
    }
    // Makes the server answer the next steps' POST to this path with a set status and body. The
    // request goes straight to the server, not through the host, and carries the body as JSON text
    // inside a JSON string.
    void fault(const char* path, int status, const QJsonObject& body)
    {
        test::performHttp("POST", server->url() + QStringLiteral("/__faults/set"), {{"Content-Type", "application/json"}},
                          QJsonDocument(QJsonObject{{"method", "POST"},
                                                    {"path", path},
                                                    {"status", status},
                                                    {"body", QString::fromUtf8(QJsonDocument(body).toJson())}})
                              .toJson());
    }
    // The MASTER grant that writes of the shared programs carry, once for the test.
    QJsonObject masterGrant()
    {
        // The password is read from the demo server's own DEMO.txt, as the run of non-blank
        // characters after the label. The grant is then kept, so later saves do not authorize
        // again.
        if (m_grant.isEmpty()) {
            QFile demo(server->dataDir() + QStringLiteral("/DEMO.txt"));
            EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
            const QString password = QRegularExpression(QStringLiteral("MASTER lozinka centrale \\(izmena zajedničkih izveštaja\\): (\\S+)"))
                                         .match(QString::fromUtf8(demo.readAll()))
                                         .captured(1);
            const QJsonObject body{{"firm_id", "00123"}, {"pos_god", "2026"}, {"password", password}};
            m_grant = host.post(server->url() + QStringLiteral("/rob/reports/editor/authorize"), auth(), QJsonDocument(body).toJson())
                          .object()
                          .value(QStringLiteral("grant"))
                          .toObject();
            EXPECT_FALSE(m_grant.isEmpty());
        }
        return m_grant;
    }
    // Posts the named editor operation, so it serves "create" and "open" as well as "save". The
    // four fixed fields replace any of the same name that the caller passed.
    ZuvReportReply save(const char* operation, QJsonObject fields)
    {
        for (const char* key : {"firm_id", "pos_god", "file", "scope"})
            fields.insert(QLatin1String(key), QJsonObject{{"firm_id", "00123"}, {"pos_god", "2026"}, {"file", "X.CMD"}, {"scope", "shared"}}
                                                  .value(QLatin1String(key)));
        // The first call makes the authorize request here, before the operation itself is posted.
        fields.insert(QStringLiteral("master_grant"), masterGrant());
        return host.post(server->url() + QStringLiteral("/rob/reports/editor/") + QLatin1String(operation), auth(),
                         QJsonDocument(fields).toJson());
    }

    QTemporaryDir dir;
    QJsonObject m_grant;
    bool active = true;
    bool refreshFails = false;
    QStringList stores;
    QStringList refreshes;
    QTemporaryDir logs;
    // Declared last and so destroyed first: its callbacks use the folders, flags and lists above
    // until then.
    ZuvReportHost host{test::performHttp, [this] { return dir.filePath(QStringLiteral("APL_LOKALNO")); },
                       std::make_shared<ZuvTimingLog>(logs.filePath(QStringLiteral("t.log")))};
};

// The run is followed in two stages: up to the question, which shows what the program read, and,
// once that is answered, on to the deletion, which must end it with an error.
TEST_F(SignedSession, ARunTakesItsProgramsAndSystemFilesFromTheSignedStoreAndWritesNoneOfThem)
{
    const ZuvReportReply start =
        host.post(server->url() + QStringLiteral("/rob/reports/order-jobs?firm_id=00123&pos_god=2026&report_entry=POTPISAN.CMD"), auth());
    ASSERT_EQ(start.status, 200) << start.body.toStdString();
    // One run opens the store once, for its own firm.
    EXPECT_EQ(stores, QStringList{QStringLiteral("00123 Bearer ")});
    const QString id = start.object().value("job_id").toString();
    const ZuvReportStatus asked = settle(id, true);
    ASSERT_TRUE(asked.question.has_value()) << asked.error.toStdString();
    EXPECT_EQ(asked.question->value("message").toString(), QStringLiteral("potpisano|ne"));
    // The signal names the question it answers; only then does the program go on from INFO to
    // FERASE.
    host.post(server->url() + report::kJobPrefix + id + QStringLiteral("/signal?firm_id=00123&pos_god=2026&action=answer&question_id=") +
                  asked.question->value("id").toString() + QStringLiteral("&answer=true"),
              auth());
    const ZuvReportStatus ended = settle(id, false);
    EXPECT_EQ(ended.state, report::kError);
    EXPECT_TRUE(ended.error.contains(QStringLiteral("Sinhronizovani SYS fajlovi su samo za čitanje"))) << ended.error.toStdString();
    // The error alone would not show that the deletion was stopped in time, so the file itself is
    // looked up too.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("SYS/PODACI.TXT"))));
}

// The refusal comes with the start request itself, so there is no job to poll.
TEST_F(SignedSession, ARunWithoutTheSignedSchemaDoesNotStart)
{
    QFile::remove(dir.filePath(QStringLiteral("SYS/BASE_SQL.INI")));
    const ZuvReportReply start =
        host.post(server->url() + QStringLiteral("/rob/reports/order-jobs?firm_id=00123&pos_god=2026&report_entry=POTPISAN.CMD"), auth());
    EXPECT_EQ(start.status, 422);
    EXPECT_EQ(start.detail(), QStringLiteral("BASE_SQL.INI nije u potpisanom manifestu"));
}

TEST_F(SignedSession, EditorSavesGoToTheServerAndRefreshTheLocalCopy)
{
    const QString empty;
    // The rows run in order against one X.CMD on the server, each building on the one before. The
    // second create meets the existing file, open changes nothing and so refreshes nothing, and
    // the second save repeats revisions that the first has already used up. A failed refresh
    // leaves the save at 200 and adds refresh_warning.
    const struct
    {
        const char* operation;
        QJsonObject fields;
        bool refreshFails;
        int status;
        int refreshes;
        bool warned;
    } cases[] = {
        {"create", {}, false, 200, 1, false},
        {"create", {}, false, 422, 0, false},
        {"open", {}, false, 200, 0, false},
        {"save", {{"text", "x := 1\n"}, {"revision", empty}, {"target_revision", empty}}, true, 200, 1, true},
        {"save", {{"text", "x := 2\n"}, {"revision", empty}, {"target_revision", empty}}, false, 422, 0, false},
    };
    for (const auto& c : cases) {
        refreshes.clear();
        refreshFails = c.refreshFails;
        const ZuvReportReply reply = save(c.operation, c.fields);
        EXPECT_EQ(reply.status, c.status) << c.operation << " " << reply.body.toStdString();
        EXPECT_EQ(refreshes.size(), c.refreshes) << c.operation;
        // The refresh is given the server's address, the firm and the year, in that order.
        if (c.refreshes == 1) {
            EXPECT_EQ(refreshes.value(0), server->url() + QStringLiteral(" 00123 2026"));
        }
        EXPECT_EQ(reply.object().contains("refresh_warning"), c.warned) << c.operation;
    }
    QFile saved(server->dataDir() + QStringLiteral("/firms/00123/APL/X.CMD"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The text of the first save shows that the refused one wrote nothing, and the empty local
    // folder that the session kept the editor off it.
    EXPECT_EQ(saved.readAll(), QByteArray("x := 1\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("APL_LOKALNO/X.CMD"))));

    // A save whose publication the server has not finished leaves the copy as it is.
    fault("/rob/reports/editor/save", 200, {{"ok", true}, {"publication", QJsonObject{{"pending", true}}}});
    // The list is cleared so that a refresh noted by the table above cannot pass for one made by
    // this save.
    refreshes.clear();
    EXPECT_EQ(save("save", {}).object().value("publication").toObject().value("pending"), QJsonValue(true));
    EXPECT_TRUE(refreshes.isEmpty());

    // Outside the session the editor works on the local program folder.
    active = false;
    const ZuvReportReply local = save("create", {});
    EXPECT_EQ(local.status, 200) << local.body.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("APL_LOKALNO/X.CMD"))));
    // Taken away so that the next create on the server does not meet an existing file and get 422.
    QFile::remove(server->dataDir() + QStringLiteral("/firms/00123/APL/X.CMD"));

    // Without a configured folder the editor works on the server's; a configured one that is
    // missing fails the request.
    host.setEditorFolder([] { return std::optional<QString>(); });
    // An empty optional means that no folder is configured and sends the operation to the server,
    // though the session is off.
    EXPECT_EQ(save("create", {}).status, 200);
    EXPECT_TRUE(QFile::exists(server->dataDir() + QStringLiteral("/firms/00123/APL/X.CMD")));
    host.setEditorFolder([]() -> std::optional<QString> { throw ZuvError(QStringLiteral("Lokalni APL folder ne postoji: /nema")); });
    const ZuvReportReply missing = save("open", {});
    // The text of the ZuvError thrown by the folder callback reaches the caller as the detail of a
    // 422.
    EXPECT_EQ(missing.status, 422);
    EXPECT_EQ(missing.detail(), QStringLiteral("Lokalni APL folder ne postoji: /nema"));
    QFile::remove(server->dataDir() + QStringLiteral("/firms/00123/APL/X.CMD"));
}

} // namespace
} // namespace zuv
