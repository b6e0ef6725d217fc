#include "app/desktop/zuv_remote_support.h"

#include "platform/app_error.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "testing/zuv_wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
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
    EXPECT_EQ(ZUV_WAIT(zuvInstalledRemoteSupportClient(settings)), std::nullopt);
    EXPECT_EQ(failure(), QStringLiteral("ZUV Podrška nije podešena: nedostaje provereni otisak klijenta."));
    EXPECT_EQ(requests, 0);
}

TEST_F(RemoteSupportTest, InstalledClientsAreTakenOnlyWithThePinnedDigest)
{
    const QString programs = folders.path() + QStringLiteral("/local/Programs/ZUVPodrskaKlijent/ZUVPodrskaKlijent.exe");
    const QString downloads = folders.path() + QStringLiteral("/home/Downloads/ZUV_Podrska_Klijent.exe");
    writeFile(programs, QByteArrayLiteral("some other program"));
    writeFile(downloads, QByteArrayLiteral("another build"));
    EXPECT_EQ(ZUV_WAIT(zuvInstalledRemoteSupportClient(settings)), std::nullopt);
    writeFile(downloads, kClient);
    EXPECT_EQ(ZUV_WAIT(zuvInstalledRemoteSupportClient(settings)), downloads);
    writeFile(programs, kClient);
    EXPECT_EQ(ZUV_WAIT(zuvInstalledRemoteSupportClient(settings)), programs) << "the program folder comes first";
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

TEST(RemoteSupportProgress, PercentOfAnAnnouncedSizeElseMegabytes)
{
    struct Case
    {
        qint64 received;
        qint64 total;
        const char* text;
    };
    const Case cases[] = {
        {1, 200, "Preuzimam ZUV Podrška Klijent… 0%"},
        {199, 200, "Preuzimam ZUV Podrška Klijent… 99%"},
        {200, 200, "Preuzimam ZUV Podrška Klijent… 100%"},
        {157286400, 157286400, "Preuzimam ZUV Podrška Klijent… 100%"},
        {13107200, -1, "Preuzimam ZUV Podrška Klijent… 12.5 MB"},
        {13107200, 0, "Preuzimam ZUV Podrška Klijent… 12.5 MB"},
        {1000, -1, "Preuzimam ZUV Podrška Klijent… 0.0 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvRemoteSupportProgressText(c.received, c.total), QString::fromUtf8(c.text)) << c.received;
}

TEST_F(RemoteSupportTest, TheDownloadShowsItsPercentageAsItArrives)
{
    body = QByteArray(6 * 1024 * 1024, 'x');
    body.prepend(kClient);
    settings.pinnedSha256 = sha(body);
    EXPECT_EQ(prepare(), directory + QStringLiteral("/ZUV_Podrska_Klijent.exe"));
    QList<int> percents;
    for (const QString& s : std::as_const(statuses)) {
        if (s.endsWith(u'%'))
            percents.append(s.section(u' ', -1).chopped(1).toInt());
    }
    EXPECT_GE(percents.size(), 2) << statuses.join(u'|').toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()) << "each figure once";
    EXPECT_EQ(percents.last(), 100);
    EXPECT_EQ(statuses.last(), QStringLiteral("Proveravam preuzeti program…"));
}

// A download server that stops sending halfway: zuv_server's stalling download.
class RemoteSupportStallTest : public RemoteSupportTest
{
protected:
    static void SetUpTestSuite() { s_server = new ZuvServerProcess(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        RemoteSupportTest::SetUp();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    // Points the download at a transfer that sends 40 of 100 bytes and then holds for holdMs.
    void stallAfterFortyPercent(int holdMs)
    {
        const QUrl stalling = stallingDownload(*s_server, 100, 40, holdMs);
        ASSERT_TRUE(stalling.isValid());
        settings.downloadBaseUrl = stalling.adjusted(QUrl::RemovePath).toString();
    }
    // The dialog over the window, its download stalled at 40 %, the client's digest pinned.
    QCoro::Task<void> showStalledDialog(QWidget* window)
    {
        stallAfterFortyPercent(2500);
        EXPECT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.sha256"), settings.pinnedSha256));
        EXPECT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.downloadUrl"), settings.downloadBaseUrl));
        return showZuvRemoteSupport(window);
    }

    static inline ZuvServerProcess* s_server = nullptr;
};

TEST_F(RemoteSupportStallTest, ADownloadWithoutDataForTheIdleLimitStopsAndLeavesNothing)
{
    stallAfterFortyPercent(30000);
    settings.idleTimeoutMs = 1200;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure(), QStringLiteral("Preuzimanje je prekinuto: server ne šalje podatke."));
    EXPECT_LT(clock.elapsed(), 15000) << "the idle limit, not the server, ended it";
    EXPECT_GE(clock.elapsed(), 1200);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Preuzimam ZUV Podrška Klijent… 40%"))) << statuses.join(u'|').toStdString();
    EXPECT_TRUE(QDir(directory).entryList(QDir::Files).isEmpty());
}

TEST_F(RemoteSupportStallTest, DataWithinTheIdleLimitKeepsTheDownloadGoing)
{
    // The server goes quiet for less than the limit and then ends the body early: the download
    // waits it out and then fails because the body was cut, not because it stalled.
    stallAfterFortyPercent(800);
    settings.idleTimeoutMs = 5000;
    EXPECT_EQ(failure(), QStringLiteral("Preuzimanje nije završeno. Pokušajte ponovo."));
    EXPECT_TRUE(QDir(directory).entryList(QDir::Files).isEmpty());
}

TEST_F(RemoteSupportStallTest, TheDialogShowsTheLivePercentageAndStaysOpenWhileItWaits)
{
    auto window = shownWindow();
    auto shown = showStalledDialog(window.get());
    const auto statusText = [&] {
        auto* label = window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"));
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Preuzimam ZUV Podrška Klijent… 40%"); }, 15000))
        << statusText().toStdString();
    saveScreenshot(window.get(), QStringLiteral("desktop_remote_support_download"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(shown.isReady()) << "Esc does not close a working download";
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Preuzimanje nije završeno. Pokušajte ponovo."); }, 10000))
        << statusText().toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
}

// The dialog's content, the progress text over its bar, is 380 wide as shown; the dialog's insets
// come around it.
TEST_F(RemoteSupportStallTest, TheProgressTextAndItsBarStand380Wide)
{
    auto window = shownWindow();
    auto shown = showStalledDialog(window.get());
    QPointer<QLabel> label;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        label = window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"));
        return label && label->isVisible() && label->text().endsWith(QStringLiteral("40%"));
    }, 15000));
    settle();
    QWidget* content = label->parentWidget();
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("zuvRemoteSupportProgress"));
    ASSERT_TRUE(content && bar);
    EXPECT_EQ(content->width(), 380);
    EXPECT_TRUE(content->isAncestorOf(bar));
    // The text and the bar take the content's whole width.
    EXPECT_EQ(label->width(), 380);
    EXPECT_EQ(bar->width(), 380);
    EXPECT_TRUE(bar->isVisible());
    // The dialog is wider than its content by its insets.
    auto* dialog = window->findChild<ZuvConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(content));
    EXPECT_GT(dialog->width(), 380);
    saveScreenshot(window.get(), QStringLiteral("desktop_remote_support_content"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label && label->text() == QStringLiteral("Preuzimanje nije završeno. Pokušajte ponovo."); }, 10000));
    // The final message stands alone: no bar and no gap under it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && content->height() == label->height(); }, 10000))
        << content->height() << " " << label->height();
    // "U redu" is offered, whole: its label is not squeezed.
    QAbstractButton* ok = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("U redu") && b->isVisible())
                ok = b;
        return ok && ok->height() >= ok->sizeHint().height();
    }, 10000)) << (ok ? ok->height() : -1) << " < " << (ok ? ok->sizeHint().height() : -1);
    settle();
    saveScreenshot(window.get(), QStringLiteral("desktop_remote_support_failed"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
}

TEST_F(RemoteSupportTest, DialogStartsTheVerifiedClientAndClosesOnce)
{
    auto window = shownWindow();
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.sha256"), settings.pinnedSha256));
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("zuv.remoteSupport.downloadUrl"), settings.downloadBaseUrl));
    QStringList started;
    const auto start = [&](const QString& path) {
        started.append(path);
        return true;
    };
    auto first = showZuvRemoteSupport(window.get(), start);
    auto second = showZuvRemoteSupport(window.get(), start);
    EXPECT_TRUE(second.isReady()) << "a second call while the dialog is open does nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isReady(); }, 10000));
    EXPECT_EQ(started, QStringList{directory + QStringLiteral("/ZUV_Podrska_Klijent.exe")});
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);

    // A failure stays on screen until "U redu".
    QFile::remove(started.first());
    status = QHttpServerResponse::StatusCode::InternalServerError;
    auto failed = showZuvRemoteSupport(window.get(), start);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* label = window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"));
        return label && label->text().startsWith(QStringLiteral("Preuzimanje nije uspelo"));
    }, 10000));
    settle();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("zuvRemoteSupportStatus"))->text(),
              QStringLiteral("Preuzimanje nije uspelo (HTTP 500)."));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isReady(); }, 15000));
    EXPECT_EQ(started.size(), 1);
}

} // namespace
} // namespace zuv
