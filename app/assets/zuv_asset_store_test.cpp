/*
 * Runs the asset store against a real server process and a temporary folder, and checks which
 * files it installs, refuses, restores or downloads. The fixture fills the server's tree, logs in
 * and installs the server's public key, after which a test builds one or more stores from the same
 * configuration. Stores of one test share the local tree and the support folder on disk, so a
 * later store starts from what an earlier one left there. Where the requests themselves matter, a
 * wrapped transport records them and can change the server's tree or the reply between two steps.
 * Failures are checked by their exact message text, so rewording a message in the store breaks
 * tests here.
 */
#include "app/assets/zuv_asset_store.h"

#include "app/session/zuv_task_wait.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/assets/zuv_asset_test_support.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace zuv;
using namespace zuv::assets;
using namespace zuv::assets::assettest;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own server, folder
// and token. The central asset key is set through a free function outside the fixture and
// therefore has to be set and cleared explicitly.
class AssetStoreTest : public ::testing::Test
{
protected:
    // The order matters: the token comes from the login, and the key has to be in place before a
    // store checks its first manifest. The fatal ASSERT checks stop the setup here instead of
    // letting a test fail later with a misleading message.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        const QString assets = m_server.dataDir() + "/assets";
        writeFile(assets + "/APL/A.CMD", "? 'zdravo'\r\n");
        writeFile(assets + "/SYS/BASE_SQL.INI", "[ERAC]\r\n");
        // Firm 00123 is among the firms allowed in config() and 00999 is not, so one firm folder
        // must arrive locally and the other must stay out.
        writeFile(assets + "/SYS/FIRMA_00123/BASE_SQL.INI", "[ERAC]\r\nfirma\r\n");
        writeFile(assets + "/SYS/FIRMA_00999/TAJNO.INI", "tuđe");
        writeFile(assets + "/DOC/Help/uputstvo.pdf", "%PDF-1.4");
        writeFile(assets + "/TEMPLATE/faktura.txt", "faktura");
        const QJsonObject login = call(m_server.url() + "/login", "POST",
                                       {{"user_name", test::ZuvServerProcess::demoUserName()}, {"password", m_server.demoPassword()}});
        m_token = login.value("token").toString();
        ASSERT_FALSE(m_token.isEmpty());
        // The key is taken from the running server, so manifests signed by this server instance
        // verify.
        setCentralAssetKey(decodeAssetKey(call(m_server.url() + "/rob/reports/local/assets/authority", "GET").value("public_key").toString()));
        ASSERT_FALSE(centralAssetKey().isEmpty());
    }
    // Clears the key so that it does not carry over into the next test of the same process.
    void TearDown() override { setCentralAssetKey({}); }

    // Leaves roots empty, so the other areas land beside the APL root: SYS becomes ZUV/SYS under
    // the temporary folder. The firm is not set either; tests that need one set it on their copy.
    ZuvAssetStore::Config config() const
    {
        ZuvAssetStore::Config c;
        c.identity.server = m_server.url();
        c.identity.user = "10001";
        c.identity.oper = "00";
        // The main operator's firms: the demo firm, the demo user's second one and the firm of
        // another owner he reads.
        c.identity.allowedFirms = {"00123", "00125", "00131"};
        c.token = m_token;
        c.aplRoot = m_dir.path() + "/ZUV/APL";
        c.supportFolder = m_dir.path() + "/support";
        return c;
    }

    // The store's requests as "operation" or "manifest:refresh", and a hook that may change the
    // server's tree or the reply after each of them.
    struct Traffic
    {
        QStringList requests;
        // Runs once the server has answered but before the store sees the reply, so a change made
        // here falls exactly between two requests of the store.
        std::function<void(const QString& operation, AssetReply& reply)> after;
    };
    // The returned transport keeps a reference to traffic, so the Traffic object must outlive the
    // store; tests declare it before the store for that reason. The HTTP transport is captured by
    // value.
    ZuvAssetStore::Transport watched(Traffic& traffic) const
    {
        auto http = ZuvAssetStore::httpTransport(m_server.url(), m_token);
        return [&traffic, http](QString operation, QJsonObject body) -> QCoro::Task<AssetReply> {
            // Recorded before sending, so a request that fails is listed as well.
            traffic.requests.append(operation + (body.value("refresh").toBool() ? ":refresh" : ""));
            QCoro::Task<AssetReply> sending = http(operation, body);
            AssetReply reply = co_await sending;
            if (traffic.after)
                traffic.after(operation, reply);
            co_return reply;
        };
    }
    QString serverFile(const QString& path) const { return m_server.dataDir() + "/assets/" + path; }
    QString localFile(const QString& path) const { return m_dir.path() + "/ZUV/" + path; }
    // The local copy and every verified copy gone: the next read has to download.
    void loseLocalCopies(const QString& path)
    {
        // Removing just the local file would not be enough, because the store could restore it
        // from its content cache without a request. The cache folder goes as a whole, so the
        // cached copies of all other files are lost too, while their local files stay.
        QFile::remove(localFile(path));
        QDir(m_dir.path() + "/support/zuv_asset_content").removeRecursively();
    }

    // Waits for the synchronisation to finish and returns its messages in the order reported,
    // repeats included. An error thrown by the store passes through to the caller.
    QStringList sync(ZuvAssetStore& store)
    {
        QStringList messages;
        awaitTask(store.synchronize([&](const QString& m, const QString&, int, int) { messages << m; }));
        return messages;
    }

    test::ZuvServerProcess m_server;
    QTemporaryDir m_dir;
    QString m_token;
};

TEST_F(AssetStoreTest, SynchronisesTheScopeAndLeavesOtherFirmsOut)
{
    ZuvAssetStore store(config());
    const QStringList messages = sync(store);
    // The local tree starts empty, so this first run has to download.
    EXPECT_TRUE(messages.contains("Preuzimanje fajlova"));
    EXPECT_EQ(messages.last(), QString("Lokalni fajlovi su usklađeni"));
    EXPECT_EQ(readFile(m_dir.path() + "/ZUV/APL/A.CMD"), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(readFile(m_dir.path() + "/ZUV/SYS/FIRMA_00123/BASE_SQL.INI"), QByteArray("[ERAC]\r\nfirma\r\n"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/ZUV/SYS/FIRMA_00999/TAJNO.INI"));
    // A path of a foreign firm fails with its own message, distinct from the one for a path that
    // is merely not listed.
    EXPECT_EQ(failure([&] { awaitTask(store.read("SYS/FIRMA_00999/TAJNO.INI")); }), QString("Manifest sadrži tuđu firmu/korisnika"));
    EXPECT_EQ(failure([&] { awaitTask(store.read("APL/NEMA.CMD")); }), QString("Fajl nije u potpisanom manifestu: APL/NEMA.CMD"));
}

TEST_F(AssetStoreTest, SecondSynchronisationWithUnchangedRevisionSkipsTheScan)
{
    ZuvAssetStore first(config());
    sync(first);
    // A new object with nothing in memory: it can know the revision only from what the first store
    // left in the support folder.
    ZuvAssetStore second(config());
    EXPECT_EQ(sync(second).last(), QString("Fajlovi su usklađeni — revizija nije promenjena"));
}

TEST_F(AssetStoreTest, StaleLocalFileIsRefusedAndRestoredFromTheVerifiedCopy)
{
    ZuvAssetStore store(config());
    sync(store);
    const QString local = m_dir.path() + "/ZUV/APL/A.CMD";
    writeFile(local, "? 'podmetnuto'\r\n");
    // The altered file is still present under the right name, so this passes only if read checks
    // the content and not mere existence. The next line checks that the good bytes were also
    // written back to disk.
    EXPECT_EQ(awaitTask(store.read("APL/A.CMD")), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(readFile(local), QByteArray("? 'zdravo'\r\n"));
    QFile::remove(local);
    ZuvAssetStore again(config());
    again.load();
    // Without the .ready file the synchronisation cannot stop at the unchanged revision and has to
    // scan, which is how it notices the deleted file.
    QFile::remove(again.state().envelope ? m_dir.path() + "/support/zuv_manifests/" + again.id() + ".json.ready" : QString());
    const QStringList messages = sync(again);
    // The restoring message without a download message shows that the bytes came from the content
    // cache.
    EXPECT_TRUE(messages.contains("Vraćanje proverenih fajlova"));
    EXPECT_FALSE(messages.contains("Preuzimanje fajlova"));
    EXPECT_EQ(readFile(local), QByteArray("? 'zdravo'\r\n"));
}

TEST_F(AssetStoreTest, ResolvePrefersTheFirmsCopy)
{
    ZuvAssetStore::Config c = config();
    // Given without leading zeros, yet it must select the folder FIRMA_00123.
    c.identity.firm = "123";
    ZuvAssetStore store(c);
    sync(store);
    EXPECT_EQ(store.resolve("SYS", "BASE_SQL.INI"), std::optional<QString>("SYS/FIRMA_00123/BASE_SQL.INI"));
    // An explicit subfolder that is not listed gives no result; it does not fall back to the plain
    // BASE_SQL.INI, which does exist.
    EXPECT_EQ(store.resolve("SYS", "USER_10001/BASE_SQL.INI"), std::nullopt);
    // Firm 55 is not among the allowed firms, so this throws instead of returning an empty result
    // like the unlisted name below.
    EXPECT_EQ(failure([&] { store.resolve("SYS", "BASE_SQL.INI", "55"); }), QString("Manifest sadrži tuđu firmu/korisnika"));
    EXPECT_EQ(store.resolve("SYS", "NEMA.INI"), std::nullopt);
}

TEST_F(AssetStoreTest, SymbolicLinkRootIsRefused)
{
    ZuvAssetStore::Config c = config();
    QDir().mkpath(m_dir.path() + "/elsewhere");
    QDir().mkpath(m_dir.path() + "/ZUV");
    // No root is configured for TEMPLATE, so ZUV/TEMPLATE is its root, and here that is a link to
    // another folder. It has to exist before the store first synchronises.
    QFile::link(m_dir.path() + "/elsewhere", m_dir.path() + "/ZUV/TEMPLATE");
    ZuvAssetStore store(c);
    EXPECT_EQ(failure([&] { sync(store); }), QString("Folder ne sme biti simbolička veza"));
}

TEST_F(AssetStoreTest, ManifestSignedByAnotherAuthorityIsRefused)
{
    // Replaces the key installed by SetUp, so the server's manifest no longer verifies although
    // the server and the login are unchanged.
    setCentralAssetKey(QByteArray(32, 'k'));
    ZuvAssetStore store(config());
    EXPECT_EQ(failure([&] { sync(store); }), QString("Potpis manifesta nije ispravan"));
    // The refusal must come before any file is installed.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/ZUV/APL/A.CMD"));
}

TEST_F(AssetStoreTest, HelpDocumentsAreReadOnlyFromVerifiedLocalCopies)
{
    ZuvAssetStore store(config());
    sync(store);
    // readLocal returns the bytes directly instead of a task, so there is nothing to await.
    EXPECT_EQ(store.readLocal("DOC/Help/uputstvo.pdf"), QByteArray("%PDF-1.4"));
    EXPECT_EQ(failure([&] { store.readLocal("DOC/Help/nema.pdf"); }),
              QString("Tema pomoći nije navedena u sinhronizovanoj listi: DOC/Help/nema.pdf. Proverite naziv teme povezan sa dijalogom."));
}

TEST_F(AssetStoreTest, ADownloadIsReportedAsADownloadBeforeAndAfterTheFile)
{
    ZuvAssetStore store(config());
    QList<std::pair<QString, int>> reports;
    awaitTask(store.synchronize([&](const QString& m, const QString& path, int done, int) {
        // The scan reports the same path under its own message; leaving those out keeps just the
        // reports around the transfer.
        if (path == u"APL/A.CMD" && m != u"Provera lokalnih fajlova")
            reports.append({m, done});
    }));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].first, QString("Preuzimanje fajlova"));
    EXPECT_EQ(reports[1].first, QString("Preuzimanje fajlova"));
    // The count goes up by exactly one across the file: if 3 files were done before it, the
    // reports carry 3 and then 4.
    EXPECT_EQ(reports[1].second, reports[0].second + 1);
}

TEST_F(AssetStoreTest, ConcurrentReadsOfOnePathShareOneDownload)
{
    Traffic traffic;
    ZuvAssetStore store(config(), watched(traffic));
    sync(store);
    loseLocalCopies("APL/A.CMD");
    traffic.requests.clear();
    QCoro::Task<QByteArray> first = store.read("APL/A.CMD");
    // Written with a backslash and in lower case on purpose: reads in progress are kept under the
    // upper-cased path, so both spellings must meet in one entry. Both tasks are started before
    // either is awaited, since otherwise the first would be finished before the second began.
    QCoro::Task<QByteArray> second = store.read("APL\\a.cmd");
    EXPECT_EQ(awaitTask(std::move(first)), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(awaitTask(std::move(second)), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(traffic.requests, QStringList{"file"});

    // A failed shared read fails every reader that waited for it.
    loseLocalCopies("APL/A.CMD");
    QFile::remove(serverFile("APL/A.CMD"));
    traffic.requests.clear();
    QCoro::Task<QByteArray> failing = store.read("APL/A.CMD");
    QCoro::Task<QByteArray> waiting = store.read("APL/A.CMD");
    EXPECT_EQ(failure([&] { awaitTask(std::move(failing)); }), QString("Fajl je uklonjen sa servera"));
    EXPECT_EQ(failure([&] { awaitTask(std::move(waiting)); }), QString("Fajl je uklonjen sa servera"));
    // The file request fails, the manifest is refreshed, and the new one no longer lists the file,
    // so no second file request follows. Two readers still cause just this one sequence.
    EXPECT_EQ(traffic.requests, (QStringList{"file", "manifest:refresh"}));
}

// The server keeps the digests of unchanged files between requests: a file rewritten in place with
// the same size, right after the last list, is still listed and served with its new bytes.
TEST_F(AssetStoreTest, AFileRewrittenInPlaceWithTheSameSizeIsListedAnew)
{
    ZuvAssetStore store(config());
    sync(store);
    const QString server = serverFile("APL/A.CMD");
    QFile file(server);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // the same file, overwritten in place
    // Old and new content are both 12 bytes long, so size alone cannot reveal the change.
    // ReadWrite does not truncate, so the file is overwritten and not recreated.
    ASSERT_EQ(file.write("? 'ZDRAVO'\r\n"), 12);
    file.close();
    sync(store);
    EXPECT_EQ(store.state().files.value("APL/A.CMD").value("sha256").toString(), sha256Hex("? 'ZDRAVO'\r\n"));
    EXPECT_EQ(readFile(localFile("APL/A.CMD")), QByteArray("? 'ZDRAVO'\r\n"));
}

TEST_F(AssetStoreTest, AFileOfAnOutdatedManifestRefreshesTheManifestOnce)
{
    Traffic traffic;
    ZuvAssetStore store(config(), watched(traffic));
    sync(store);
    loseLocalCopies("APL/A.CMD");
    writeFile(serverFile("APL/A.CMD"), "? 'novo'\r\n");
    traffic.requests.clear();
    EXPECT_EQ(awaitTask(store.read("APL/A.CMD")), QByteArray("? 'novo'\r\n"));
    // The first request asks for a version the server no longer has, the refresh brings the new
    // digest, and the repeated request succeeds.
    EXPECT_EQ(traffic.requests, (QStringList{"file", "manifest:refresh", "file"}));
    // The refreshed manifest is the one on disk now.
    ZuvAssetStore later(config());
    // Loads without synchronising, so the digest checked below can come only from the manifest
    // stored on disk.
    later.load();
    EXPECT_EQ(later.state().files.value("APL/A.CMD").value("sha256").toString(), sha256Hex("? 'novo'\r\n"));

    // The tree changes again between the refresh and the second file request: no further refresh.
    loseLocalCopies("APL/A.CMD");
    writeFile(serverFile("APL/A.CMD"), "? 'treće'\r\n");
    // The refreshed manifest already lists the third content when the hook writes the fourth, so
    // the second file request is outdated again. The store must then report the conflict;
    // refreshing again could go on as long as the tree keeps changing.
    traffic.after = [this](const QString& operation, AssetReply&) {
        if (operation == u"manifest")
            writeFile(serverFile("APL/A.CMD"), "? 'četvrto'\r\n");
    };
    traffic.requests.clear();
    const QString message = failure([&] { awaitTask(store.read("APL/A.CMD")); });
    EXPECT_TRUE(message.startsWith("Usklađivanje fajlova (409): ")) << message.toStdString();
    EXPECT_EQ(traffic.requests, (QStringList{"file", "manifest:refresh", "file"}));
}

TEST_F(AssetStoreTest, AServerWithoutShortFileRequestsStillServesValidLocalFiles)
{
    {
        ZuvAssetStore first(config());
        sync(first);
    }
    Traffic traffic;
    traffic.after = [](const QString& operation, AssetReply& reply) {
        if (operation != u"manifest")
            return;
        QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
        // Only this field is taken out of the reply. The expected error is the one about the short
        // request and not the one about the signature, so the manifest is still accepted without
        // it.
        envelope.remove("file_protocol");
        reply.body = QJsonDocument(envelope).toJson();
    };
    ZuvAssetStore store(config(), watched(traffic));
    // No earlier manifest: the server's whole list, without the short file requests, is taken over.
    QFile::remove(m_dir.path() + "/support/zuv_manifests/" + store.id() + ".json");
    // One file has to be missing, or the synchronisation would need no download and would not run
    // into the limitation.
    loseLocalCopies("SYS/BASE_SQL.INI");
    EXPECT_EQ(failure([&] { sync(store); }),
              QString("API treba ažurirati za preuzimanje fajlova preko kratkog zahteva. Lokalni ispravni fajlovi ostaju dostupni."));
    // The content cache is gone, but the local A.CMD is intact and matches the manifest, so it is
    // served without a file request.
    EXPECT_EQ(awaitTask(store.read("APL/A.CMD")), QByteArray("? 'zdravo'\r\n"));
    EXPECT_FALSE(traffic.requests.contains("file"));
}

TEST_F(AssetStoreTest, TheScanReportsProgressEveryHundredFiles)
{
    // Creates F000.TXT to F249.TXT, enough entries to pass the hundred mark more than once.
    for (int i = 0; i < 250; ++i)
        writeFile(serverFile(QString("TRANSFER/F%1.TXT").arg(i, 3, 10, QChar('0'))), QByteArray::number(i));
    ZuvAssetStore store(config());
    QList<int> before;
    int total = 0;
    int compared = 0;
    awaitTask(store.synchronize([&](const QString& m, const QString& path, int done, int all) {
        if (m != u"Provera lokalnih fajlova")
            return;
        // A scan report without a path carries the number of entries compared and is kept apart
        // from the reports made before an entry.
        if (path.isEmpty()) {
            compared = done;
        } else {
            before.append(done);
            total = all;
        }
    }));
    // The 250 transfer files and the demo tree's own: a report before every hundredth entry
    // compared (documents other than PDF and JSON are not compared).
    EXPECT_EQ(total, int(store.state().files.size()));
    // More than 250, because files outside TRANSFER, such as A.CMD, are compared too. The total
    // counts every manifest entry, including those not compared, so it may be larger.
    ASSERT_GT(compared, 250);
    ASSERT_LE(compared, total);
    QList<int> expected;
    // With 260 entries compared, for example, the expected reports are 0, 100 and 200; there is
    // none at the end for the incomplete hundred.
    for (int at = 0; at < compared; at += 100)
        expected.append(at);
    EXPECT_EQ(before, expected);
}

TEST_F(AssetStoreTest, ProgramLookupAndReadGoThroughTheManifest)
{
    ZuvAssetStore store(config());
    sync(store);
    loseLocalCopies("APL/A.CMD");
    // The lower-case name must find A.CMD, and since the local copies were removed, the lookup has
    // to fetch the file before it can return a path.
    const std::optional<QString> found = awaitTask(store.lookupApl("a.cmd"));
    ASSERT_TRUE(found);
    // Canonical paths are compared so that a link in the temporary folder's own path does not
    // matter.
    EXPECT_EQ(QFileInfo(*found).canonicalFilePath(), QFileInfo(localFile("APL/A.CMD")).canonicalFilePath());
    EXPECT_EQ(readFile(*found), QByteArray("? 'zdravo'\r\n"));
    // An unlisted name is an ordinary empty result for the lookup, while reading it below is an
    // error.
    EXPECT_EQ(awaitTask(store.lookupApl("NEMA.CMD")), std::nullopt);
    EXPECT_EQ(awaitTask(store.readApl("A.CMD")), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(failure([&] { awaitTask(store.readApl("NEMA.CMD")); }), QString("Fajl nije u potpisanom manifestu: APL/NEMA.CMD"));
}

TEST_F(AssetStoreTest, RefreshingSavedFilesFetchesTheNewManifestAndTheFiles)
{
    Traffic traffic;
    ZuvAssetStore store(config(), watched(traffic));
    sync(store);
    writeFile(serverFile("APL/A.CMD"), "? 'sačuvano'\r\n");
    writeFile(serverFile("APL/B.CMD"), "? 'novi'\r\n");
    traffic.requests.clear();
    awaitTask(store.refreshFiles({"APL/A.CMD", "APL/B.CMD"}));
    // One manifest request serves both files. It must come first: the local A.CMD is still valid
    // by the old manifest, and B.CMD is not listed there at all.
    EXPECT_EQ(traffic.requests, (QStringList{"manifest", "file", "file"}));
    EXPECT_EQ(readFile(localFile("APL/A.CMD")), QByteArray("? 'sačuvano'\r\n"));
    EXPECT_EQ(readFile(localFile("APL/B.CMD")), QByteArray("? 'novi'\r\n"));
    ZuvAssetStore later(config());
    later.load();
    EXPECT_TRUE(later.state().files.contains("APL/B.CMD"));
}

TEST_F(AssetStoreTest, AFirmStoreLeavesTheCommonFilesToItsFallback)
{
    ZuvAssetStore::Config commonConfig = config();
    commonConfig.identity.distribution = "common";
    Traffic commonTraffic;
    // Held by a shared pointer because the firm's store keeps it as its fallback. Both stores use
    // the same local roots and support folder and differ in their identity.
    auto common = std::make_shared<ZuvAssetStore>(commonConfig, watched(commonTraffic));
    sync(*common);
    ZuvAssetStore::Config firmConfig = config();
    firmConfig.identity.firm = "123";
    firmConfig.identity.allowedFirms = {"123"};
    firmConfig.identity.distribution = "firm";
    firmConfig.fallback = common;
    Traffic firmTraffic;
    ZuvAssetStore firm(firmConfig, watched(firmTraffic));
    sync(firm);
    // The template is not in the firm's manifest, so the read is answered through the common
    // store.
    EXPECT_EQ(awaitTask(firm.read("TEMPLATE/faktura.txt")), QByteArray("faktura"));

    writeFile(serverFile("TEMPLATE/faktura.txt"), "faktura 2");
    writeFile(serverFile("SYS/FIRMA_00123/BASE_SQL.INI"), "[ERAC]\r\nfirma 2\r\n");
    commonTraffic.requests.clear();
    firmTraffic.requests.clear();
    awaitTask(firm.refreshFiles({"TEMPLATE/faktura.txt", "SYS/FIRMA_00123/BASE_SQL.INI"}));
    // The two paths are divided between the stores: each fetches its own manifest and just the one
    // file it lists.
    EXPECT_EQ(commonTraffic.requests, (QStringList{"manifest", "file"}));
    EXPECT_EQ(firmTraffic.requests, (QStringList{"manifest", "file"}));
    EXPECT_EQ(readFile(localFile("TEMPLATE/faktura.txt")), QByteArray("faktura 2"));
    EXPECT_EQ(readFile(localFile("SYS/FIRMA_00123/BASE_SQL.INI")), QByteArray("[ERAC]\r\nfirma 2\r\n"));

    // Only common paths: the firm's own manifest is not asked for.
    firmTraffic.requests.clear();
    awaitTask(firm.refreshFiles({"TEMPLATE/faktura.txt"}));
    EXPECT_TRUE(firmTraffic.requests.isEmpty());
}

TEST_F(AssetStoreTest, ReplacingAFileLeavesTheOldOneWhenTheNewCannotTakeItsPlace)
{
    const QString target = m_dir.path() + "/zamena/A.TXT";
    // The folder zamena does not exist yet, so the first call has to create it; the second
    // replaces an existing file.
    replaceAssetFile(target, "prvo");
    replaceAssetFile(target, "drugo");
    EXPECT_EQ(readFile(target), QByteArray("drugo"));
    // A folder with content in the way: the rename fails, the folder stays, no temporary file is left.
    const QString blocked = m_dir.path() + "/zamena/FOLDER";
    writeFile(blocked + "/unutra.txt", "ostaje");
    EXPECT_EQ(failure([&] { replaceAssetFile(blocked, "novo"); }), QString("Fajl nije sačuvan: ") + blocked);
    EXPECT_EQ(readFile(blocked + "/unutra.txt"), QByteArray("ostaje"));
    // The Files filter leaves FOLDER out, so A.TXT must be the only name listed.
    EXPECT_EQ(QDir(m_dir.path() + "/zamena").entryList(QDir::Files), QStringList{"A.TXT"});
}

#ifdef Q_OS_LINUX
TEST_F(AssetStoreTest, TheStampOfALocalFileCarriesMicroseconds)
{
    ZuvAssetStore store(config());
    sync(store);
    // The two entries are the access and the modification time, each as seconds and nanoseconds.
    const timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(localFile("APL/A.CMD")).constData(), times, 0), 0);
    // Forces a new scan, which has to read the changed time and record it in the inventory file.
    QFile::remove(m_dir.path() + "/support/zuv_manifests/" + store.id() + ".json.ready");
    ZuvAssetStore again(config());
    sync(again);
    const QJsonObject inventory =
        QJsonDocument::fromJson(readFile(m_dir.path() + "/support/zuv_manifests/" + again.id() + ".json.local")).object();
    const QStringList stamp = inventory.value("APL/A.CMD").toObject().value("stamp").toString().split('|');
    ASSERT_EQ(stamp.size(), 3);
    // 1,700,000,000 seconds and 123,456,789 nanoseconds give 1700000000123456 microseconds; the
    // last 789 nanoseconds are dropped.
    EXPECT_EQ(stamp[0], QString("1700000000123456"));
    // The last part is the file size: the content of A.CMD is 12 bytes with its line end.
    EXPECT_EQ(stamp[2], QString("12"));
}
#endif

} // namespace
