/*
 * Runs the asset store against a live server process whose data directory is filled with a few
 * known files. SetUp logs in for a token and installs the server's public key as the central key,
 * which lives outside the fixture and is cleared in TearDown. Each test then builds a store over a
 * temporary directory, usually synchronises it, and compares the local files, the progress
 * messages or the text of the refusal.
 */
#include "app/shell/assets/zuv_asset_store.h"

#include "app/session/zuv_task_wait.h"
#include "app/shell/assets/zuv_asset_trust.h"
#include "app/shell/assets/zuv_asset_test_support.h"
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

using namespace zuv;
using namespace zuv::assets;
using namespace zuv::assets::assettest;

namespace {

class AssetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        // The files are in place before the first synchronisation. BASE_SQL.INI exists in a
        // general and a firm copy, and firm 00999 is one the configured identity may not see.
        const QString assets = m_server.dataDir() + "/assets";
        writeFile(assets + "/APL/A.CMD", "? 'zdravo'\r\n");
        writeFile(assets + "/SYS/BASE_SQL.INI", "[ERAC]\r\n");
        writeFile(assets + "/SYS/FIRMA_00123/BASE_SQL.INI", "[ERAC]\r\nfirma\r\n");
        writeFile(assets + "/SYS/FIRMA_00999/TAJNO.INI", "tuđe");
        writeFile(assets + "/DOC/Help/uputstvo.pdf", "%PDF-1.4");
        writeFile(assets + "/TEMPLATE/faktura.txt", "faktura");
        const QJsonObject login = call(m_server.url() + "/login", "POST",
                                       {{"user_name", test::ZuvServerProcess::demoUserName()}, {"password", m_server.demoPassword()}});
        m_token = login.value("token").toString();
        ASSERT_FALSE(m_token.isEmpty());
        // The key is taken from the running server, so that manifests signed by it pass the
        // signature check.
        setCentralAssetKey(decodeAssetKey(call(m_server.url() + "/rob/reports/local/assets/authority", "GET").value("public_key").toString()));
        ASSERT_FALSE(centralAssetKey().isEmpty());
    }
    void TearDown() override { setCentralAssetKey({}); }

    // Only the APL folder is named; the tests find SYS beside it under ZUV. The firm stays unset
    // unless a test chooses one.
    ZuvAssetStore::Config config() const
    {
        ZuvAssetStore::Config c;
        c.identity.server = m_server.url();
        c.identity.user = "10001";
        c.identity.oper = "00";
        c.identity.allowedFirms = {"00123"};
        c.token = m_token;
        c.aplRoot = m_dir.path() + "/ZUV/APL";
        c.supportFolder = m_dir.path() + "/support";
        return c;
    }

    // Keeps the message texts in order and drops the other progress values. A failed
    // synchronisation comes out of awaitTask as an exception.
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
    EXPECT_TRUE(messages.contains("Preuzimanje fajlova"));
    EXPECT_EQ(messages.last(), QString("Lokalni fajlovi su usklađeni"));
    EXPECT_EQ(readFile(m_dir.path() + "/ZUV/APL/A.CMD"), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(readFile(m_dir.path() + "/ZUV/SYS/FIRMA_00123/BASE_SQL.INI"), QByteArray("[ERAC]\r\nfirma\r\n"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/ZUV/SYS/FIRMA_00999/TAJNO.INI"));
    // A path of another firm is refused with its own text, distinct from that for a permitted path
    // which the manifest does not list.
    EXPECT_EQ(failure([&] { awaitTask(store.read("SYS/FIRMA_00999/TAJNO.INI")); }), QString("Manifest sadrži tuđu firmu/korisnika"));
    EXPECT_EQ(failure([&] { awaitTask(store.read("APL/NEMA.CMD")); }), QString("Fajl nije u potpisanom manifestu: APL/NEMA.CMD"));
}

TEST_F(AssetStoreTest, SecondSynchronisationWithUnchangedRevisionSkipsTheScan)
{
    ZuvAssetStore first(config());
    sync(first);
    // A second object with the same folders: the revision must be known from what the first one
    // left behind.
    ZuvAssetStore second(config());
    EXPECT_EQ(sync(second).last(), QString("Fajlovi su usklađeni — revizija nije promenjena"));
}

TEST_F(AssetStoreTest, StaleLocalFileIsRefusedAndRestoredFromTheVerifiedCopy)
{
    ZuvAssetStore store(config());
    sync(store);
    const QString local = m_dir.path() + "/ZUV/APL/A.CMD";
    // The altered file must not be returned, and reading it also repairs the copy on disk.
    writeFile(local, "? 'podmetnuto'\r\n");
    EXPECT_EQ(awaitTask(store.read("APL/A.CMD")), QByteArray("? 'zdravo'\r\n"));
    EXPECT_EQ(readFile(local), QByteArray("? 'zdravo'\r\n"));
    QFile::remove(local);
    ZuvAssetStore again(config());
    again.load();
    // With the ready file still there, the unchanged revision could end the synchronisation before
    // the missing file is noticed. load comes first so that the envelope is known; without one the
    // path is empty and nothing is removed.
    QFile::remove(again.state().envelope ? m_dir.path() + "/support/zuv_manifests/" + again.id() + ".json.ready" : QString());
    const QStringList messages = sync(again);
    EXPECT_TRUE(messages.contains("Vraćanje proverenih fajlova"));
    // The file comes back with no download message, so the content was taken from a copy already
    // held locally.
    EXPECT_FALSE(messages.contains("Preuzimanje fajlova"));
    EXPECT_EQ(readFile(local), QByteArray("? 'zdravo'\r\n"));
}

TEST_F(AssetStoreTest, ResolvePrefersTheFirmsCopy)
{
    ZuvAssetStore::Config c = config();
    // Given without padding, yet it must match the folder FIRMA_00123.
    c.identity.firm = "123";
    ZuvAssetStore store(c);
    sync(store);
    EXPECT_EQ(store.resolve("SYS", "BASE_SQL.INI"), std::optional<QString>("SYS/FIRMA_00123/BASE_SQL.INI"));
    EXPECT_EQ(store.resolve("SYS", "USER_10001/BASE_SQL.INI"), std::nullopt);
    // A firm outside the allowed list is an error, while a name that is simply not found gives
    // nullopt.
    EXPECT_EQ(failure([&] { store.resolve("SYS", "BASE_SQL.INI", "55"); }), QString("Manifest sadrži tuđu firmu/korisnika"));
    EXPECT_EQ(store.resolve("SYS", "NEMA.INI"), std::nullopt);
}

TEST_F(AssetStoreTest, SymbolicLinkRootIsRefused)
{
    ZuvAssetStore::Config c = config();
    QDir().mkpath(m_dir.path() + "/elsewhere");
    // The parent folder must exist before the link can be made in it, and the link before the
    // store first synchronises.
    QDir().mkpath(m_dir.path() + "/ZUV");
    QFile::link(m_dir.path() + "/elsewhere", m_dir.path() + "/ZUV/TEMPLATE");
    ZuvAssetStore store(c);
    EXPECT_EQ(failure([&] { sync(store); }), QString("Folder ne sme biti simbolička veza"));
}

TEST_F(AssetStoreTest, ManifestSignedByAnotherAuthorityIsRefused)
{
    // Replaces the key from SetUp, so the server's manifest is checked against a key that did not
    // sign it.
    setCentralAssetKey(QByteArray(32, 'k'));
    ZuvAssetStore store(config());
    EXPECT_EQ(failure([&] { sync(store); }), QString("Potpis manifesta nije ispravan"));
    // The refusal must come before files are written.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/ZUV/APL/A.CMD"));
}

TEST_F(AssetStoreTest, HelpDocumentsAreReadOnlyFromVerifiedLocalCopies)
{
    ZuvAssetStore store(config());
    sync(store);
    // Read without awaiting: the help topic comes from the copy the synchronisation left on disk.
    EXPECT_EQ(store.readLocal("DOC/Help/uputstvo.pdf"), QByteArray("%PDF-1.4"));
    EXPECT_EQ(failure([&] { store.readLocal("DOC/Help/nema.pdf"); }),
              QString("Tema pomoći nije navedena u sinhronizovanoj listi: DOC/Help/nema.pdf. Proverite naziv teme povezan sa dijalogom."));
}

} // namespace
