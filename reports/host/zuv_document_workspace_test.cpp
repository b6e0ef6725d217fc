// The document workspace of a local e-invoice run, its variables saved through the real
// zuv_server (refusals made with --test-faults) and kept in the local VAR file.

#include "reports/host/zuv_document_workspace.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "reports/host/zuv_run_request.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::ZuvServerProcess;

// Each test gets a fresh user folder, and the runs within one test share it and thereby its VAR
// file.
class DocumentWorkspace : public test::DemoServerTest
{
protected:

    ZuvRouteRequest transport(const QJsonObject& document)
    {
        const QJsonObject common{{"firm_id", "00123"}, {"pos_god", "2026"}, {"document", document}, {"local_apl", true}};
        // Held by a shared pointer because the returned function outlives this call, and its
        // copies must use the same request object.
        auto request = std::make_shared<ZuvRunRequest>(test::performHttp, server->url(),
                                                       ZuvReportHost::Headers{{"Authorization", "Bearer " + *token}}, common, nullptr);
        return [request](const QString& route, const QJsonObject& body) { return (*request)(route, body); };
    }
    // Makes the server refuse a save with 503. The rule names a method and a path but no
    // operation, so it is set directly before the save that is to fail.
    static void failNextSave()
    {
        test::performHttp("POST", server->url() + QStringLiteral("/__faults/set"), {},
                          QJsonDocument(QJsonObject{{"method", "POST"}, {"path", "/rob/reports/local/document-vars"},
                                                    {"status", 503}, {"body", R"({"detail": "Server je zauzet"})"}})
                              .toJson());
    }
    // Asks through the bare transport, past any workspace, and so shows what the server itself
    // holds.
    QJsonObject serverState(ZuvRouteRequest& t) { return t(QStringLiteral("document-vars"), {{"operation", "read"}}); }
    // The name with a backslash is stored under the key @TMP/ulaz.xml. The fixed basename makes
    // successive workspaces of a test meet in RACUN_17.VAR.
    QJsonObject workspaceObject(const QJsonObject& variables)
    {
        return {{"files", QJsonArray{QJsonObject{{"name", "@TMP\\ulaz.xml"}, {"bytes", QString::fromLatin1(QByteArray("<a/>").toBase64())}}}},
                {"variables", variables},
                {"basename", "RACUN_17"}};
    }
    QJsonObject fileOf(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // dir must stay above userFolder, whose initializer uses it. The nested folder does not exist
    // at first; initialize creates it.
    QTemporaryDir dir;
    QString userFolder = dir.filePath(QStringLiteral("USER/FIRMA_00123/USER_10001"));
};

// Two runs over one VAR file: the first save fails and leaves its rows pending, and the second run
// takes them over because the revision is unchanged, then saves them.
TEST_F(DocumentWorkspace, AnUnconfirmedSaveIsTakenUpByTheNextRunWhileTheServerStillHoldsItsRevision)
{
    auto t = transport({{"vrsta", "RAC"}, {"broj", "17"}});
    const QJsonObject initial = serverState(t);
    {
        ZuvDocumentWorkspace workspace(t, userFolder);
        workspace.initialize(workspaceObject(initial));
        failNextSave();
        try {
            workspace.request(QStringLiteral("document-vars"),
                              {{"operation", "save"}, {"rows", QJsonArray{QJsonObject{{"name", "X"}}}}, {"revision", initial.value("revision")}});
            ADD_FAILURE() << "the refused save passed";
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Server je zauzet"));
        }
        // The refused rows are on disk because the pending copy was written before the transport
        // threw.
        const QJsonObject stored = fileOf(workspace.variableFile());
        EXPECT_TRUE(stored.value("pending").toBool());
        EXPECT_EQ(stored.value("state").toObject().value("rows").toArray().size(), 1);
    }
    // The next run: the server never saw the rows and still holds the revision they were made over.
    ZuvDocumentWorkspace next(t, userFolder, [](const QString&) { ADD_FAILURE() << "no notice expected"; });
    next.initialize(workspaceObject(serverState(t)));
    // The row comes from the VAR file: this read is answered locally, and the server has no such
    // row yet.
    EXPECT_EQ(next.request(QStringLiteral("document-vars"), {{"operation", "read"}}).value("rows").toArray().size(), 1);
    // Saved for real this time: the server confirms and the local copy is no longer pending.
    const QJsonObject saved = next.request(QStringLiteral("document-vars"),
                                           {{"operation", "save"}, {"rows", QJsonArray{QJsonObject{{"name", "X"}}}}, {"revision", initial.value("revision")}});
    EXPECT_NE(saved.value("revision"), initial.value("revision"));
    EXPECT_FALSE(fileOf(next.variableFile()).value("pending").toBool());
    EXPECT_EQ(serverState(t).value("rows").toArray().size(), 1);
    // The temporary file used for writing must not stay behind beside the VAR file.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), QStringList{QStringLiteral("RACUN_17.VAR")});
}

// Starts like the test above, but another save moves the server's revision between the two runs,
// so the pending rows no longer fit and the server's win.
TEST_F(DocumentWorkspace, APendingStateOverAnOlderRevisionIsNotAppliedAndTheUserIsTold)
{
    auto t = transport({{"vrsta", "RAC"}, {"broj", "18"}});
    const QJsonObject initial = serverState(t);
    {
        ZuvDocumentWorkspace workspace(t, userFolder);
        workspace.initialize(workspaceObject(initial));
        failNextSave();
        EXPECT_THROW(workspace.request(QStringLiteral("document-vars"),
                                       {{"operation", "save"}, {"rows", QJsonArray{QJsonObject{{"name", "LOKALNO"}}}},
                                        {"revision", initial.value("revision")}}),
                     ZuvError);
    }
    // Meanwhile somebody else saved the document on the server.
    t(QStringLiteral("document-vars"),
      {{"operation", "save"}, {"rows", QJsonArray{QJsonObject{{"name", "SERVER"}}}}, {"revision", initial.value("revision")}});
    QStringList notices;
    ZuvDocumentWorkspace next(t, userFolder, [&](const QString& m) { notices.append(m); });
    next.initialize(workspaceObject(serverState(t)));
    // Comparing the whole list also proves that the notice came just once.
    EXPECT_EQ(notices, QStringList{ZuvDocumentWorkspace::kStaleLocalState});
    const QJsonArray rows = next.request(QStringLiteral("document-vars"), {{"operation", "read"}}).value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("name").toString(), QStringLiteral("SERVER"));
    // initialize has already overwritten the file with the server's state, so a third run would
    // find nothing pending.
    EXPECT_FALSE(fileOf(next.variableFile()).value("pending").toBool());
}

TEST_F(DocumentWorkspace, WorkFilesLiveInMemoryUnderTheirKeys)
{
    ZuvDocumentWorkspace workspace(transport({{"vrsta", "RAC"}, {"broj", "19"}}), userFolder);
    // The file operations below are answered from memory, so a made-up variable state with a null
    // revision will do.
    workspace.initialize(workspaceObject(QJsonObject{{"rows", QJsonArray()}, {"revision", QJsonValue()}}));
    auto file = [&](QJsonObject body) { return workspace.request(QStringLiteral("file"), body); };
    EXPECT_TRUE(file({{"operation", "read"}, {"name", "@TMP/./ulaz.xml"}}).value("found").toBool());
    EXPECT_EQ(file({{"operation", "write"}, {"name", "@TMP/novi.xml"}, {"bytes", "eA=="}, {"expected_bytes", QJsonValue()}}).value("value"), true);
    // The same write fails the second time: null stands for a file that does not exist yet, and
    // now it does.
    EXPECT_THROW(file({{"operation", "write"}, {"name", "@TMP/novi.xml"}, {"bytes", "eA=="}, {"expected_bytes", QJsonValue()}}), ZuvError);
    // Order of entry, not of the alphabet: ulaz.xml came with the workspace, novi.xml was written
    // later.
    EXPECT_EQ(file({{"operation", "dirlist"}, {"name", "@TMP/"}}).value("value").toArray(), (QJsonArray{"ulaz.xml", "novi.xml"}));
    EXPECT_EQ(file({{"operation", "erase"}, {"name", "@TMP/nema.xml"}}), (QJsonObject{{"value", -1}, {"error", 2}}));
    // The last path shows that backslashes are converted before the segments are checked.
    for (const char* bad : {"@TMP/../x", "@TXT/a:b", "@TMP/a\\..\\b"})
        EXPECT_THROW(ZuvDocumentWorkspace::key(QString::fromLatin1(bad)), ZuvError) << bad;
    EXPECT_FALSE(ZuvDocumentWorkspace::owns(QStringLiteral("@tmp/x")));
    EXPECT_TRUE(ZuvDocumentWorkspace::matches(QStringLiteral("@TMP/*.XML"), QStringLiteral("@TMP/ulaz.xml")));
    EXPECT_FALSE(ZuvDocumentWorkspace::matches(QStringLiteral("@TMP/*.xml"), QStringLiteral("@TMP/a/ulaz.xml")));
    // The files and variables given here are acceptable, so the blank in the basename is what
    // makes it throw.
    EXPECT_THROW(ZuvDocumentWorkspace(transport({}), userFolder).initialize({{"files", QJsonArray()}, {"variables", QJsonObject()}, {"basename", "a b"}}),
                 ZuvError);
}

} // namespace
} // namespace zuv
