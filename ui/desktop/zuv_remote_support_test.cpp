#include "ui/desktop/zuv_remote_support.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

const QByteArray kClient = QByteArrayLiteral("MZ the pinned support client build");

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class RemoteSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.pinnedSha256 = sha(kClient);
        server.route(QString::fromLatin1(kRemoteSupportDownloadPath), [this](const QHttpServerRequest&) {
            ++requests;
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), body, status);
        });
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_GT(port, 0);
        settings.downloadBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        directory = folders.path() + QStringLiteral("/local/ZUVWEB/ZUVPodrska");
    }

    QString prepare()
    {
        return runTask(prepareZuvRemoteSupport(directory, [this](const QString& s) { statuses.append(s); }, settings));
    }

    QString failure()
    {
        try {
            prepare();
        } catch (const AppError& error) {
            return error.message();
        }
        return {};
    }

    TempFolders folders;
    ScopedEnv profile{"USERPROFILE", folders.path() + QStringLiteral("/home")};
    ZuvRemoteSupportSettings settings;
    QHttpServer server;
    quint16 port = 0;
    QByteArray body = kClient;
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
    int requests = 0;
    QString directory;
    QStringList statuses;
};

TEST_F(RemoteSupportTest, WithoutAPinnedDigestNothingIsStartedOrFetched)
{
    settings.pinnedSha256.clear();
    writeFile(folders.path() + QStringLiteral("/local/Programs/ZUVPodrskaKlijent/ZUVPodrskaKlijent.exe"), kClient);
    EXPECT_EQ(QCoro::waitFor(zuvInstalledRemoteSupportClient(settings)), std::nullopt);
    EXPECT_EQ(failure(), QStringLiteral("ZUV Podrška nije podešena: nedostaje provereni otisak klijenta."));
    EXPECT_EQ(requests, 0);
}

TEST_F(RemoteSupportTest, InstalledClientsAreTakenOnlyWithThePinnedDigest)
{
    const QString programs = folders.path() + QStringLiteral("/local/Programs/ZUVPodrskaKlijent/ZUVPodrskaKlijent.exe");
    const QString downloads = folders.path() + QStringLiteral("/home/Downloads/ZUV_Podrska_Klijent.exe");
    writeFile(programs, QByteArrayLiteral("some other program"));
    writeFile(downloads, QByteArrayLiteral("another build"));
    EXPECT_EQ(QCoro::waitFor(zuvInstalledRemoteSupportClient(settings)), std::nullopt);
    writeFile(downloads, kClient);
    EXPECT_EQ(QCoro::waitFor(zuvInstalledRemoteSupportClient(settings)), downloads);
    writeFile(programs, kClient);
    EXPECT_EQ(QCoro::waitFor(zuvInstalledRemoteSupportClient(settings)), programs) << "the program folder comes first";
}

TEST_F(RemoteSupportTest, CachedVerifiedClientNeedsNoNetwork)
{
    writeFile(directory + QStringLiteral("/ZUV_Podrska_Klijent.exe"), kClient);
    settings.downloadBaseUrl = QStringLiteral("https://download.invalid");
    EXPECT_EQ(prepare(), directory + QStringLiteral("/ZUV_Podrska_Klijent.exe"));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Proveravam ZUV Podrška Klijent…")});
}

TEST_F(RemoteSupportTest, CachedClientWithAnotherDigestIsReplacedByAVerifiedDownload)
{
    const QString target = directory + QStringLiteral("/ZUV_Podrska_Klijent.exe");
    writeFile(target, QByteArrayLiteral("tampered"));
    EXPECT_EQ(prepare(), target);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(zuvFileSha256(target), settings.pinnedSha256);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Preuzimam ZUV Podrška Klijent… 100%")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Proveravam preuzeti program…"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

TEST_F(RemoteSupportTest, FailedDownloadsLeaveNothingBehind)
{
    struct Case
    {
        QByteArray body;
        QHttpServerResponse::StatusCode status;
        qint64 limit;
        QString message;
    };
    const Case cases[] = {
        {kClient, QHttpServerResponse::StatusCode::NotFound, 157286400, QStringLiteral("Preuzimanje nije uspelo (HTTP 404).")},
        {QByteArrayLiteral("a different build"), QHttpServerResponse::StatusCode::Ok, 157286400,
         QStringLiteral("Paket ne odgovara proverenoj verziji ZUV podrške.")},
        {kClient, QHttpServerResponse::StatusCode::Ok, kClient.size() - 1, QStringLiteral("Preuzeti paket je prevelik.")},
    };
    for (const Case& c : cases) {
        body = c.body;
        status = c.status;
        settings.sizeLimit = c.limit;
        EXPECT_EQ(failure(), c.message);
        EXPECT_TRUE(QDir(directory).entryList(QDir::Files).isEmpty()) << c.message.toStdString();
    }
    settings.sizeLimit = kClient.size();
    body = kClient;
    EXPECT_EQ(prepare(), directory + QStringLiteral("/ZUV_Podrska_Klijent.exe")) << "exactly the limit is accepted";
}

TEST_F(RemoteSupportTest, PlainHttpOnlyOnLoopback)
{
    settings.downloadBaseUrl = QStringLiteral("http://download.example");
    EXPECT_EQ(failure(), QStringLiteral("Adresa za preuzimanje ZUV podrške nije ispravna."));
    EXPECT_EQ(requests, 0);
}

TEST_F(RemoteSupportTest, DialogStartsTheVerifiedClientAndClosesOnce)
{
    auto window = shownWindow();
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.sha256"), settings.pinnedSha256));
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.downloadUrl"), settings.downloadBaseUrl));
    QStringList started;
    setZuvRemoteSupportStarter([&](const QString& path) {
        started.append(path);
        return true;
    });
    auto first = showZuvRemoteSupport(window.get());
    auto second = showZuvRemoteSupport(window.get());
    EXPECT_TRUE(second.isReady()) << "a second call while the dialog is open does nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isReady(); }, 10000));
    EXPECT_EQ(started, QStringList{directory + QStringLiteral("/ZUV_Podrska_Klijent.exe")});
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);

    // A failure stays on screen until "U redu".
    QFile::remove(started.first());
    status = QHttpServerResponse::StatusCode::InternalServerError;
    auto failed = showZuvRemoteSupport(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* label = window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"));
        return label && label->text().startsWith(QStringLiteral("Preuzimanje nije uspelo"));
    }, 10000));
    settle();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"))->text(),
              QStringLiteral("Preuzimanje nije uspelo (HTTP 500)."));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isReady(); }, 5000));
    EXPECT_EQ(started.size(), 1);
    setZuvRemoteSupportStarter([](const QString&) { return false; });
}

} // namespace
} // namespace zuv
