/*
 * Tests the update service in three layers. Version comparison, manifest parsing, file names and
 * the installer script are checked by direct calls. Download and signature tests publish a release
 * into a running zuv_server, read its manifest back and hand a changed or unchanged copy to
 * download(). Dialog tests install the same settings as an override, start a check in the
 * background and then find and click the dialogs while the event loop turns. A release has to be
 * published before its manifest or the server's key is asked for, and the settings must be
 * complete before a check starts.
 */
#include "app/shell/app_update_service.h"
#include "app/shell/zuv_child_window_process.h"
#include "app/session/app_session_test_services.h"
#include "app/shell/zuv_root_view.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_task_wait.h"
#include "app/assets/zuv_asset_test_signer.h"
#include "app/server/http_client.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sodium.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

// The program that takes PowerShell's place in the installer tests; it is expected beside the test
// binary. The environment variable ZUV_STANDIN_ELEVATION steers it: unset it starts the installer,
// "decline" acts as a refused elevation, and "hang" gives no answer.
QString standin()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zuv_update_installer_standin");
}

TEST(UpdateVersions, PartsAndComparison)
{
    // Parts are whole numbers between dots. A leading "v" and a suffix such as "-beta" fall away,
    // and text without a number gives the single part 0. A part too large for qint64 also becomes
    // 0 while the parts after it are kept: 99999999999999999999 is above 9223372036854775807, so
    // that text gives {0, 1}.
    EXPECT_EQ(AppUpdateService::versionParts("1.0.14"), (QList<qint64>{1, 0, 14}));
    EXPECT_EQ(AppUpdateService::versionParts("v2.0-beta"), (QList<qint64>{2, 0}));
    EXPECT_EQ(AppUpdateService::versionParts("beta"), (QList<qint64>{0}));
    EXPECT_EQ(AppUpdateService::versionParts("99999999999999999999.1"), (QList<qint64>{0, 1}));
    struct Case
    {
        const char* remote;
        const char* current;
        // Whether remote must be offered to a program that runs current.
        bool newer;
    };
    // The first differing part decides: 1.1 beats 1.0.20 because 1 > 0 in the second part, before
    // the 20 counts. Missing parts count as 0, so 1.0 equals 1.0.0. Build numbers after "+" play
    // no part, so +16 is not newer than +15. "nova" reads as 0 and therefore beats nothing here,
    // not even "0".
    const Case cases[] = {
        {"1.0.15", "1.0.14", true},     {"1.1", "1.0.20", true},         {"1.0", "1.0.0", false},
        {"1.0.14+16", "1.0.14+15", false}, {"1.0.14", "1.0.14", false},   {"1.0.13", "1.0.14", false},
        {"v2.0-beta", "1.9.9", true},   {"nova", "0.0.1", false},        {"nova", "0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppUpdateService::isNewerVersion(c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
}

TEST(UpdateManifest, FieldsAsTheDownloadServerSendsThem)
{
    // One reply with several rules in it: text fields are trimmed, the build number is cut from
    // the compared version, an unknown field is ignored, and the string "true" does not make the
    // update mandatory.
    auto m = AppUpdateManifest::parse(R"({"version":" 1.2.3+77 ","url":" https://x/y ","mandatory":"true","notes":"  Ispravke  ","extra":1})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, "1.2.3");
    EXPECT_EQ(m->url, "https://x/y");
    EXPECT_FALSE(m->mandatory); // only the JSON value true makes an update mandatory
    EXPECT_EQ(m->notes, "Ispravke");
    EXPECT_TRUE(AppUpdateManifest::parse(R"({"version":2,"url":"u","mandatory":true})")->mandatory);
    // A version sent as a JSON number is accepted and becomes text.
    EXPECT_EQ(AppUpdateManifest::parse(R"({"version":2,"url":"u"})")->version, "2");
    // The refusals from here on: an empty version, an address of blanks, an array in place of an
    // object, and text that is not JSON. Each gives no manifest instead of a half-filled one.
    EXPECT_FALSE(AppUpdateManifest::parse(R"({"version":"","url":"u"})"));
    EXPECT_FALSE(AppUpdateManifest::parse(R"({"version":"1.0","url":"  "})"));
    EXPECT_FALSE(AppUpdateManifest::parse(R"(["version"])"));
    EXPECT_FALSE(AppUpdateManifest::parse("nije json"));
}

TEST(UpdateManifest, SizeOutsideTheIntegerRangeCountsAsUnknown)
{
    // 1e19 and -1e19 lie outside qint64, whose limit is about 9.22e18, 1.5 is not whole, and "12"
    // is a string. The manifest itself is still accepted; just its size falls back to -1.
    for (const char* size : {"1e19", "-1e19", "1.5", "\"12\""})
        EXPECT_EQ(AppUpdateManifest::parse(QByteArray(R"({"version":"2","url":"u","size":)") + size + "}")->size, -1) << size;
    EXPECT_EQ(AppUpdateManifest::parse(R"({"version":"2","url":"u","size":4096})")->size, 4096);
}

TEST(UpdateInstaller, FileNameAndScript)
{
    // The space and the slash become underscores, so a version text cannot add a folder to the
    // path. The platform picks the ending.
    EXPECT_EQ(AppUpdateService::installerFileName("1.2.3 beta/rc", "windows"), "ZUV_WEB_Setup_1.2.3_beta_rc.exe");
    EXPECT_EQ(AppUpdateService::installerFileName("1.2.3", "linux"), "ZUV_WEB_Setup_1.2.3.deb");
    const QString script = AppUpdateService::windowsUpdateScript("C:\\Temp\\O'Brien\\ZUV_WEB_Setup_1.exe");
    // PowerShell reads two apostrophes inside a single-quoted string as one, so O'Brien has to be
    // written O''Brien or the string would end in the middle of the path. The verb RunAs is what
    // asks Windows for elevation.
    EXPECT_TRUE(script.startsWith("try { Start-Process -FilePath 'C:\\Temp\\O''Brien\\ZUV_WEB_Setup_1.exe' -Verb RunAs"));
    EXPECT_TRUE(script.contains("'/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS'"));
    // UTF-16 little-endian, then Base64.
    EXPECT_EQ(AppUpdateService::encodeCommand("ab"), QString::fromLatin1(QByteArray("a\0b\0", 4).toBase64()));
}

TEST(UpdateInstaller, StartThroughTheElevationStandIn)
{
    QTemporaryDir dir;
    // The folder name holds an apostrophe and a space on purpose: both break a command line that
    // is quoted carelessly.
    const QString installer = dir.filePath("O'Neil dir/ZUV_WEB_Setup_1.0.15.exe");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installer).path()));
    QFile file(installer);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ");
    file.close();

    // A started installer leaves a ".started" file beside itself that holds the path it was
    // started by. The tests use that file as proof of the start.
    EXPECT_TRUE(awaitTask(AppUpdateService::launchWindowsUpdate(installer, standin())));
    QFile marker(installer + ".started");
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly)); // the apostrophe reached the installer intact
    EXPECT_EQ(QString::fromUtf8(marker.readAll()), installer);
    {
        // The variable is set for this block alone, so the launches after it meet the normal
        // answer again. A declined elevation is an ordinary result, false, and not an error.
        test::ScopedEnv declined("ZUV_STANDIN_ELEVATION", "decline");
        EXPECT_FALSE(awaitTask(AppUpdateService::launchWindowsUpdate(installer, standin())));
    }
    try {
        // Here elevation is not refused but the start itself fails, so the launch raises, with
        // PowerShell's own reason behind the "Windows Setup: " prefix.
        awaitTask(AppUpdateService::launchWindowsUpdate(dir.filePath("missing.exe"), standin()));
        FAIL() << "a missing installer must fail";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Windows Setup: "));
        EXPECT_TRUE(e.message().contains("cannot find the file"));
    }
    // A PowerShell that cannot be started at all must also end in an AppError, so a caller can
    // tell it from the false of a declined elevation.
    EXPECT_THROW(awaitTask(AppUpdateService::launchWindowsUpdate(installer, dir.filePath("no-such-program"))), AppError);
}

TEST(UpdateInstaller, APowerShellThatNeverAnswersIsEndedAtTheLimitWhileTheWindowStaysLive)
{
    QTemporaryDir dir;
    const QString installer = dir.filePath("ZUV_WEB_Setup_1.0.15.exe");
    QFile file(installer);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    test::ScopedEnv hanging("ZUV_STANDIN_ELEVATION", "hang");
    // The event loop keeps turning while the launch waits: the window never freezes.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // The timer fires just when the event loop runs. At 20 ms, a wait of 400 ms leaves room for
    // about 20 ticks; the test asks for 5, so a busy machine still passes, while a blocked loop
    // would give none.
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    try {
        awaitTask(AppUpdateService::launchWindowsUpdate(installer, standin(), std::chrono::milliseconds(400)));
        FAIL() << "a launch that never answers must fail";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString("Windows Setup nije odgovorio na vreme; instalacija nije pokrenuta."));
    }
    // Far above the 400 ms limit to allow for slow machines, yet far below the default limit of
    // three minutes, so a launch that ignored its limit argument would fail here.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(ticks, 5);
    // The stand-in was ended: it wrote no start marker and left no process behind.
    EXPECT_FALSE(QFile::exists(installer + ".started"));
}

// A published release in the running zuv_server's data folder.
class UpdateServerTest : public ::testing::Test
{
protected:
    UpdateServerTest()
    {
        // Member initialisers run before this body, so the marks of earlier tests are already
        // forgotten here. 1.0.14 is the running version that the published releases are compared
        // with.
        m_update = AppUpdateService::setVersionForTests(QStringLiteral("1.0.14"));
        m_settings.serverUrl = m_server.url();
        m_settings.platform = QStringLiteral("linux");
        m_settings.downloadFolder = m_downloads.path();
        // Short enough that a test does not sit through the default of 45 s. The publisher key
        // stays empty; a test that wants a successful download sets it from serverKey().
        m_settings.stallTimeout = 2s;
    }

    // Writes release.json and the package it names into the Linux folder. Opening for writing
    // truncates, so a second call replaces a release of the same file name. The ASSERT macros
    // leave just this helper, not the calling test.
    void publish(const QJsonObject& release, const QByteArray& package)
    {
        const QDir folder(m_server.dataDir() + "/updates/linux");
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        QFile r(folder.filePath("release.json"));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(QJsonDocument(release).toJson());
        r.close();
        QFile p(folder.filePath(release.value("file").toString()));
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        // The destructor closes the file when the function returns, so the package is complete on
        // disk before the test goes on.
        p.write(package);
    }

    // Fetches the manifest over HTTP for the platform in m_settings. A failed request or parse is
    // recorded as a test failure and gives an empty manifest, so the caller does not read an empty
    // optional.
    AppUpdateManifest manifest()
    {
        server::HttpRequest request;
        request.url = QUrl(m_settings.manifestUrl());
        const server::HttpResponse r = server::HttpClient::perform(request);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return AppUpdateManifest::parse(r.body).value_or(AppUpdateManifest{});
    }

    // The server makes its signing key with its first signature.
    QByteArray serverKey()
    {
        // The reply is dropped; the request is made so that the key file exists. manifest()
        // expects status 200, so a release for the platform in m_settings must be published before
        // serverKey() is called.
        manifest();
        QFile pub(m_server.dataDir() + "/asset_authority.pub");
        EXPECT_TRUE(pub.open(QIODevice::ReadOnly));
        // The file holds the key as Base64 text, while the settings want the raw bytes. trimmed()
        // takes off a line end.
        return QByteArray::fromBase64(pub.readAll().trimmed());
    }

    // Members are destroyed in reverse order, so the server outlives the download folder, the
    // settings and the overrides. The constructor also relies on it running, because it reads its
    // address.
    test::ZuvServerProcess m_server;
    QTemporaryDir m_downloads;
    AppUpdateSettings m_settings;
    // Last: the version, the settings and the marks of the start are undone before anything above goes.
    ZuvScopedOverride m_update = AppUpdateService::freshForTests();
};

TEST_F(UpdateServerTest, DownloadedPackageIsCheckedAgainstTheSignedManifest)
{
    const QByteArray package(300000, 'z');
    publish({{"version", "1.0.15+3"}, {"file", "zuv-web_1.0.15_amd64.deb"}, {"notes", "Ispravke"}}, package);
    const AppUpdateManifest m = manifest();
    EXPECT_EQ(m.version, "1.0.15");
    EXPECT_EQ(m.size, package.size());
    m_settings.publisherKey = serverKey();

    std::vector<double> fractions;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // Calls without a fraction mean that the length is not known yet; they are skipped so that the
    // checks below see numbers alone.
    const QString path = awaitTask(AppUpdateService::download(m, m_settings, [&](std::optional<double> f) {
        if (f)
            fractions.push_back(*f);
    }, cancel));
    // The local name is built from the compared version and the platform. Neither the published
    // file name zuv-web_1.0.15_amd64.deb nor the build number +3 reaches it.
    EXPECT_EQ(QFileInfo(path).fileName(), "ZUV_WEB_Setup_1.0.15.deb");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    ASSERT_FALSE(fractions.empty());
    // Progress must end at exactly 1.0 and must not step back on the way; equal neighbours are
    // allowed.
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

TEST_F(UpdateServerTest, EveryRejectionOfAPackageLeavesNoFileBehind)
{
    publish({{"version", "1.0.15"}, {"file", "pkg.deb"}}, QByteArray(1000, 'a'));
    const AppUpdateManifest good = manifest();
    m_settings.publisherKey = serverKey();
    QByteArray otherKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray otherSecret(crypto_sign_SECRETKEYBYTES, '\0');
    // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so both 0 and 1 are good. It has to run before the key pair is made.
    ASSERT_EQ(sodium_init() >= 0, true);
    // A well-formed key pair that did not sign this release: the check must fail on the signature,
    // not on the key's length.
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(otherKey.data()), reinterpret_cast<unsigned char*>(otherSecret.data()));

    struct Case
    {
        const char* name;
        // Changes one thing in fresh copies of the good manifest and settings.
        std::function<void(AppUpdateManifest&, AppUpdateSettings&)> change;
        // A part of the error text the user must see; it tells which check refused the package.
        const char* text;
    };
    // Each part of the signed text is changed once: version, size, digest and platform. The
    // version case changes publishedVersion, since that is the text the signature covers. The
    // platform comes from the settings, so a Linux release offered to a Windows device fails
    // although its manifest is untouched. A missing key and a missing signature have messages of
    // their own.
    const Case cases[] = {
        {"no publisher key", [](auto&, auto& s) { s.publisherKey.clear(); }, "Izdavač nadogradnje nije podešen"},
        {"wrong key", [&](auto&, auto& s) { s.publisherKey = otherKey; }, "Potpis nove verzije nije ispravan."},
        {"changed version", [](auto& m, auto&) { m.publishedVersion = "1.0.16"; }, "Potpis nove verzije nije ispravan."},
        {"changed size", [](auto& m, auto&) { m.size = 999; }, "Potpis nove verzije nije ispravan."},
        {"changed digest", [](auto& m, auto&) { m.sha256 = QString(64, u'a'); }, "Potpis nove verzije nije ispravan."},
        {"other platform", [](auto&, auto& s) { s.platform = "windows"; }, "Potpis nove verzije nije ispravan."},
        {"no signature", [](auto& m, auto&) { m.signature.clear(); }, "ne sadrži potpis"},
    };
    for (const Case& c : cases) {
        AppUpdateManifest m = good;
        AppUpdateSettings s = m_settings;
        c.change(m, s);
        try {
            // The progress callback is empty here, so download() also has to work without one.
            awaitTask(AppUpdateService::download(m, s, {}, std::make_shared<std::atomic_bool>(false)));
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
            // where FAIL would leave the test.
            ADD_FAILURE() << c.name;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty()) << c.name;
    }

    // A package that changed on the server after the manifest was signed.
    publish({{"version", "1.0.15"}, {"file", "pkg.deb"}}, QByteArray(1000, 'b'));
    // The new package has the same 1000 bytes in length and the old manifest is still validly
    // signed, so neither the signature nor the size can tell. The digest is the check that has to
    // catch it.
    try {
        awaitTask(AppUpdateService::download(good, m_settings, {}, std::make_shared<std::atomic_bool>(false)));
        ADD_FAILURE() << "changed package";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("SHA-256")) << e.message().toStdString();
    }
    EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateServerTest, ReleaseNamingAFileOutsideItsFolderIsNotServed)
{
    QFile secret(m_server.dataDir() + "/updates/secret.bin");
    // This also creates the parent folder "updates", which must exist before the file in it can be
    // opened for writing.
    ASSERT_TRUE(QDir().mkpath(m_server.dataDir() + "/updates/linux"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("tajna");
    secret.close();
    // Three ways to name something other than a plain package: a step up to the parent folder, an
    // absolute path and a hidden file.
    for (const char* name : {"../secret.bin", "/etc/passwd", ".hidden"}) {
        QFile r(m_server.dataDir() + "/updates/linux/release.json");
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(QJsonDocument(QJsonObject{{"version", "9.0"}, {"file", name}}).toJson());
        r.close();
        // Both addresses must refuse: the manifest would otherwise announce the file, and the
        // installer address would send it. The body is searched as well, so that an error reply
        // cannot carry the content either.
        for (const char* path : {"/nuvex/download/linux/version.json", "/nuvex/download/linux/installer"}) {
            server::HttpRequest request;
            request.url = QUrl(m_server.url() + path);
            const server::HttpResponse reply = server::HttpClient::perform(request);
            EXPECT_NE(reply.status, 200) << name << " " << path;
            EXPECT_FALSE(reply.body.contains("tajna")) << name;
        }
    }
}

TEST_F(UpdateServerTest, NothingPublishedOrNothingNewerOffersNothing)
{
    QWidget window;
    window.resize(600, 500);
    window.show();
    // A workstation without a download server asks nobody.
    AppUpdateSettings none = m_settings;
    none.serverUrl.clear();
    m_update = AppUpdateService::setSettingsForTests(none);
    // With no server address the check still counts as done, so it is not tried again in this
    // process.
    awaitTask(AppUpdateService::checkForUpdates(&window));
    EXPECT_TRUE(AppUpdateService::checkDone());
    m_update = AppUpdateService::freshForTests();

    m_update = AppUpdateService::setSettingsForTests(m_settings);
    awaitTask(AppUpdateService::checkForUpdates(&window)); // 404: quietly done
    EXPECT_TRUE(AppUpdateService::checkDone());
    EXPECT_EQ(window.findChild<ZuvConfirmDialog*>(), nullptr);

    // 1.0.14+99 compares as 1.0.14, equal to the running version, so a higher build number alone
    // brings no offer.
    publish({{"version", "1.0.14+99"}, {"file", "pkg.deb"}}, "x");
    m_update = AppUpdateService::freshForTests();
    awaitTask(AppUpdateService::checkForUpdates(&window)); // the same version: no offer
    EXPECT_EQ(window.findChild<ZuvConfirmDialog*>(), nullptr);

    // 9.0 would be offered if the server were asked, and the marks are not forgotten before this
    // check. That no dialog appears therefore shows that the earlier check's mark holds.
    publish({{"version", "9.0"}, {"file", "pkg.deb"}}, "x");
    awaitTask(AppUpdateService::checkForUpdates(&window)); // asked once per process only
    EXPECT_EQ(window.findChild<ZuvConfirmDialog*>(), nullptr);
}

// A check running in the background, as the root view starts it after the first frame.
struct RunningCheck
{
    // Must stay declared before task. Members are initialised in declaration order, and a QCoro
    // task starts running at once, so run() may set this flag while task is still being built;
    // declared later, the flag would be reset to false afterwards.
    bool finished = false;
    QCoro::Task<> task;
    explicit RunningCheck(QWidget* window)
        : task(run(window, finished))
    {}
    // The coroutine keeps a reference to the flag, so the RunningCheck must neither move nor go
    // away before the check has ended. The tests hold it in a unique_ptr and wait for it with
    // waitFinished().
    static QCoro::Task<> run(QWidget* window, bool& finished)
    {
        QCoro::Task<> checking = AppUpdateService::checkForUpdates(window);
        co_await checking;
        finished = true;
    }
    // Turns the event loop while it waits, which the check needs to make progress. False after ten
    // seconds.
    bool waitFinished() { return QTest::qWaitFor([this] { return finished; }, 10000); }
};

// Waits until a dialog with this object name is visible, for ten seconds at most. One that exists
// but is hidden does not count.
ZuvConfirmDialog* waitForDialog(QWidget* window, const char* name)
{
    ZuvConfirmDialog* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = window->findChild<ZuvConfirmDialog*>(QString::fromLatin1(name));
        return found && found->isVisible();
    }, 10000);
    // found may point to a dialog that did not become visible, so the result of the wait decides
    // and not the pointer.
    return shown ? found : nullptr;
}

// Finds a button by its exact text. Null when there is none, which the test of the mandatory offer
// uses to show that "Kasnije" is missing.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The texts of every label below the dialog, hidden labels included, so callers check the dialog's
// visibility themselves.
QStringList texts(QWidget* dialog)
{
    QStringList out;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        out.append(l->text());
    return out;
}

// The shown message whose texts hold the given words.
ZuvConfirmDialog* waitForMessage(QWidget* window, const char* words)
{
    // Messages are found by their words and not by an object name, so each visible dialog is
    // searched. Should several match, the last one is returned. The longer limit of 15 seconds
    // leaves time for the download that runs before the message.
    ZuvConfirmDialog* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (ZuvConfirmDialog* d : window->findChildren<ZuvConfirmDialog*>()) {
            if (d->isVisible() && texts(d).join(' ').contains(QString::fromUtf8(words)))
                found = d;
        }
        return found != nullptr;
    }, 15000);
    return shown ? found : nullptr;
}

TEST_F(UpdateServerTest, LaterLeavesTheProgramRunningAndUpgradeDownloadsChecksAndSaysWhoInstalls)
{
    publish({{"version", "1.0.15"}, {"file", "pkg.deb"}, {"notes", "Nove funkcije"}}, QByteArray(5000, 'p'));
    m_settings.publisherKey = serverKey();
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    QWidget window;
    window.resize(700, 560);
    window.show();

    // The check runs on while the test clicks: awaiting it here would block, as it does not end
    // before the offer is answered.
    auto first = std::make_unique<RunningCheck>(&window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(texts(offer).contains("Dostupna je nova verzija za Linux."));
    EXPECT_TRUE(texts(offer).contains("Trenutna verzija: 1.0.14"));
    EXPECT_TRUE(texts(offer).contains("Nova verzija: 1.0.15"));
    EXPECT_TRUE(texts(offer).contains("Nove funkcije"));
    EXPECT_FALSE(texts(offer).contains("Ova nadogradnja je obavezna za nastavak rada."));
    test::saveScreenshot(&window, "update_offer");
    ASSERT_NE(button(offer, "Kasnije"), nullptr);
    QTest::mouseClick(button(offer, "Kasnije"), Qt::LeftButton);
    ASSERT_TRUE(first->waitFinished());
    // Postponing must come before any download, so the folder is still empty.
    EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());

    m_update = AppUpdateService::freshForTests(); // the next start
    auto second = std::make_unique<RunningCheck>(&window);
    offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(button(offer, "Nadogradi"), Qt::LeftButton);
    ZuvConfirmDialog* done = waitForMessage(&window, "upravljač paketima");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(texts(done).join(' ').contains("ZUV_WEB_Setup_1.0.15.deb"));
    test::saveScreenshot(&window, "update_downloaded_linux");
    QTest::mouseClick(button(done, "U redu"), Qt::LeftButton);
    ASSERT_TRUE(second->waitFinished());
    // On Linux the checked package has to remain, because the user installs it with the package
    // manager after the message.
    EXPECT_TRUE(QFileInfo::exists(m_downloads.filePath("ZUV_WEB_Setup_1.0.15.deb")));
}

// The offer comes after the first frame, over the login window of 480 px: it stays inside it,
// its lines and both buttons whole.
TEST_F(UpdateServerTest, TheOfferFitsTheLoginWindow)
{
    publish({{"version", "1.0.15"}, {"file", "pkg.deb"}, {"notes", "Nove funkcije"}}, QByteArray(5000, 'p'));
    m_settings.publisherKey = serverKey();
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    QWidget window;
    window.resize(480, 680);
    window.show();
    auto check = std::make_unique<RunningCheck>(&window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    // The widget's corner is translated into window coordinates, so a dialog or button that sticks
    // out by a single pixel on any side fails.
    const auto inWindow = [&](QWidget* w) { return window.rect().contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size())); };
    // Polled and not checked once: that the dialog is visible does not prove it has already
    // reached its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->isVisible() && inWindow(offer); }, 30000))
        << offer->mapTo(&window, QPoint(0, 0)).x() << " " << offer->width();
    for (const char* text : {"Kasnije", "Nadogradi"}) {
        QPushButton* b = button(offer, text);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_TRUE(inWindow(b)) << text;
        // A button narrower than its text would show it cut off, even when the button itself lies
        // inside the window.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(QString::fromUtf8(text))) << text;
    }
    test::saveScreenshot(&window, "update_offer_480");
    QTest::mouseClick(button(offer, "Kasnije"), Qt::LeftButton);
    ASSERT_TRUE(check->waitFinished());
}

TEST_F(UpdateServerTest, MandatoryOfferHasNoWayOutButUpgradeAndAFailureIsReported)
{
    publish({{"version", "2.0"}, {"file", "pkg.deb"}, {"mandatory", true}}, QByteArray(100, 'q'));
    // No publisher key on this device: the download cannot be checked and is refused.
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    QWidget window;
    window.resize(700, 560);
    window.show();
    auto checking = std::make_unique<RunningCheck>(&window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(button(offer, "Kasnije"), nullptr);
    EXPECT_TRUE(texts(offer).contains("Ova nadogradnja je obavezna za nastavak rada."));
    // Escape is the other usual way to dismiss a dialog, so it is tried in addition to the missing
    // button.
    QTest::keyClick(offer, Qt::Key_Escape);
    QTest::qWait(100); // a fixed time on purpose: the required offer does not close within it
    EXPECT_TRUE(offer->isVisible());
    QTest::mouseClick(button(offer, "Nadogradi"), Qt::LeftButton);
    ZuvConfirmDialog* failed = waitForMessage(&window, "Nadogradnja nije uspela");
    ASSERT_NE(failed, nullptr);
    // The message is a general sentence, an empty line and then the text of the AppError that
    // download() raised, so the user learns the actual reason.
    EXPECT_TRUE(texts(failed).join('\n').contains("Nova verzija nije mogla da se preuzme ili pokrene.\n\nIzdavač nadogradnje nije podešen"));
    QTest::mouseClick(button(failed, "U redu"), Qt::LeftButton);
    ASSERT_TRUE(checking->waitFinished());
}

TEST_F(UpdateServerTest, WindowsInstallerStartsElevatedAndTheProgramEndsOrKeepsRunningWhenDeclined)
{
    // The Windows flow, with the elevation stand-in in place of PowerShell.
    const QDir folder(m_server.dataDir() + "/updates/windows");
    // publish() writes into the Linux folder, so the Windows release is laid down by hand.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    QFile r(folder.filePath("release.json"));
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(R"({"version":"1.0.15","file":"ZUV_WEB_Setup.exe"})");
    r.close();
    QFile p(folder.filePath("ZUV_WEB_Setup.exe"));
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(QByteArray(2000, 'w'));
    p.close();
    // Has to be set before serverKey(), which asks for the manifest of the settings' platform; the
    // server has a release for Windows alone here.
    m_settings.platform = "windows";
    m_settings.powershell = standin();
    m_settings.publisherKey = serverKey();
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    // -1 means that the program has not asked to end. The session services below write the exit
    // code here, so the end of the program becomes a value the test can read and the test process
    // lives on.
    int exitCode = -1;
    const AppSessionServicesScope lifecycle(zuvTestSessionServices([&](int code) { exitCode = code; }));
    const ZuvScopedOverride fresh = AppSessionLifecycle::freshForTests();
    QWidget window;
    window.resize(700, 560);
    window.show();
    const QString installer = m_downloads.filePath("ZUV_WEB_Setup_1.0.15.exe");

    {
        test::ScopedEnv declined("ZUV_STANDIN_ELEVATION", "decline");
        auto checking = std::make_unique<RunningCheck>(&window);
        ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
        ASSERT_NE(offer, nullptr);
        EXPECT_TRUE(texts(offer).contains("Dostupna je nova verzija za Windows."));
        QTest::mouseClick(button(offer, "Nadogradi"), Qt::LeftButton);
        ASSERT_TRUE(checking->waitFinished());
        EXPECT_EQ(exitCode, -1); // declined: the program keeps running, without a message
        // After a declined elevation the checked installer stays in the folder, but without the
        // marker that a start would leave.
        EXPECT_TRUE(QFileInfo::exists(installer));
        EXPECT_FALSE(QFileInfo::exists(installer + ".started"));
    }

    m_update = AppUpdateService::freshForTests(); // the next start
    auto checking = std::make_unique<RunningCheck>(&window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(button(offer, "Nadogradi"), Qt::LeftButton);
    // The program ends with code 0 once the installer has started, and the marker expected next
    // shows that it really ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCode == 0; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(installer + ".started"));
    ASSERT_TRUE(checking->waitFinished());
}

TEST_F(UpdateServerTest, RootViewOffersTheUpdateOnceAfterItsFirstFrameButNotInAChildWindow)
{
    QTemporaryDir appData;
    test::ScopedEnv preferences("APPDATA", appData.path());
    publish({{"version", "1.0.15"}, {"file", "pkg.deb"}}, "x");
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    const ZuvScopedOverride fresh = AppSessionLifecycle::freshForTests();
    {
        // While these services are in force the process counts as a child window, and the root
        // view must leave the update check alone.
        const AppSessionServicesScope child(zuvChildSessionServices([](int) {}));
        QWidget window;
        window.resize(700, 560);
        window.show();
        ZuvRootView root(&window, zuvTestSessionServices(), &window);
        QTest::qWait(300); // a fixed time on purpose: no check starts within it
        // The child must not use up the once-per-process mark either, or the main window built
        // below would make no offer.
        EXPECT_FALSE(AppUpdateService::checkDone());
        EXPECT_EQ(window.findChild<ZuvConfirmDialog*>("updateOffer"), nullptr);
    }
    QWidget window;
    window.resize(700, 560);
    window.show();
    // Built after the block, so the child services are gone and the view starts its check by
    // itself; the test does not call checkForUpdates().
    auto* root = new ZuvRootView(&window, zuvTestSessionServices(), &window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(button(offer, "Kasnije"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return AppUpdateService::checkDone(); }, 10000));
    // Deleted by hand while the window it was built on still exists.
    delete root;
}

// A download server that answers its manifest, then sends the package's headers and first part of
// the body, then nothing more.
class StallingServer
{
public:
    explicit StallingServer(QJsonObject manifest = {})
        : m_manifest(std::move(manifest))
    {
        // No port is given, so the system picks a free one. base() and url() are therefore
        // meaningful just after this call.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // The request text decides the answer: one for version.json gets the manifest, and
                // any other is taken as the request for the package.
                if (request.contains("version.json")) {
                    QJsonObject manifest = m_manifest;
                    // The address is filled in when the request comes, since it holds the port. It
                    // is not part of the signed text, so the signature stays valid.
                    manifest.insert("url", url());
                    const QByteArray body = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection, so the manifest arrives whole.
                    socket->disconnectFromHost();
                    return;
                }
                // The header promises 100000 bytes, fewer are sent, and the connection stays open.
                // The client therefore sees a download that is still running and silent, not one
                // that ended early.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n");
                socket->write(QByteArray(m_sent, 's'));
                socket->flush();
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url() const { return base() + QStringLiteral("/stall.deb"); }

    void setManifest(QJsonObject manifest) { m_manifest = std::move(manifest); }
    void setSent(qint64 sent) { m_sent = sent; }

private:
    QTcpServer m_server;
    QJsonObject m_manifest;
    // How many bytes of the promised 100000 are sent: 4000 is a fraction of 0.04.
    qint64 m_sent = 4000;
};

// A manifest for the stalling server, signed with a key of this test.
AppUpdateManifest signedStallManifest(const QString& url, AppUpdateSettings& settings)
{
    // Each call makes a new key pair and puts its public half into the caller's settings, so a
    // manifest from an earlier call no longer passes with them. The settings' platform must be
    // right before the call, because it is signed too.
    const auto key = assets::test::TestKeyPair::generate();
    settings.publisherKey = key.publicKey;
    AppUpdateManifest m;
    m.version = "1.0.15";
    m.url = url;
    m.size = 100000;
    // The body does not arrive whole in these tests, so the digest is signed but not compared with
    // a file.
    m.sha256 = QString(64, u'0');
    // Signed last, because the signature covers the size and the digest set above.
    m.signature = assets::test::signLabelled(key, "ZUV-UPDATE-V1", m.signedMessage(settings.platform));
    return m;
}

TEST_F(UpdateServerTest, StalledDownloadStopsByItselfAndCanBeCancelled)
{
    // zuv_server's download that sends 4 % and then nothing for a minute.
    server::HttpRequest stall;
    stall.method = "POST";
    stall.url = QUrl(m_server.url() + "/__faults/stalling-download");
    stall.headers = {{"Content-Type", "application/json"}};
    stall.body = R"({"total":100000,"sent":4000,"hold_ms":60000})";
    const server::HttpResponse started = server::HttpClient::perform(stall);
    ASSERT_EQ(started.status, 200) << started.body.constData();
    const AppUpdateManifest m =
        signedStallManifest(QJsonDocument::fromJson(started.body).object().value("url").toString(), m_settings);
    // Far shorter than the 60 s for which the server holds the connection, so the stop has to come
    // from the client's own limit.
    m_settings.stallTimeout = 500ms;

    std::optional<double> last;
    try {
        awaitTask(AppUpdateService::download(m, m_settings, [&](std::optional<double> f) { last = f; },
                                             std::make_shared<std::atomic_bool>(false)));
        ADD_FAILURE() << "a stalled download must stop";
    } catch (const AppError& e) {
        // The limit of 500 ms is shown in seconds with a decimal comma: 0,5 s.
        EXPECT_EQ(e.message(), "Preuzimanje je zastalo: ništa nije stiglo za 0,5 s.");
    }
    ASSERT_TRUE(last);
    // 4000 of 100000 bytes is 0.04: the part that did arrive was reported before the download
    // stopped.
    EXPECT_NEAR(*last, 0.04, 0.001);
    EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());

    // The user's "Otkaži" stops it long before the stall limit.
    m_settings.stallTimeout = 60s;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // The timer fires from the event loop that turns while the download is awaited. The lambda
    // holds its own share of the flag, so the flag lives until the timer is done.
    QTimer::singleShot(300, [cancel] { cancel->store(true); });
    try {
        awaitTask(AppUpdateService::download(m, m_settings, {}, cancel));
        ADD_FAILURE() << "a cancelled download must stop";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(AppUpdateService::kCancelledText));
    }
    EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateServerTest, ProgressDialogShowsThePercentageAndItsCancelStopsQuietly)
{
    StallingServer stalling;
    // Order matters here: the manifest needs the server's port, the server then needs the signed
    // manifest, and the settings go into the override below with the new key already in them.
    const AppUpdateManifest m = signedStallManifest(stalling.url(), m_settings);
    stalling.setManifest({{"version", m.version}, {"size", double(m.size)}, {"sha256", m.sha256},
                          {"signature", QString::fromLatin1(m.signature.toBase64())}});
    m_settings.serverUrl = stalling.base();
    m_settings.stallTimeout = 60s;
    m_update = AppUpdateService::setSettingsForTests(m_settings);
    stalling.setSent(4996); // 4.996 % shows as 5 %: the percentage is rounded, not cut
    QWidget window;
    window.resize(700, 560);
    window.show();
    auto checking = std::make_unique<RunningCheck>(&window);
    ZuvConfirmDialog* offer = waitForDialog(&window, "updateOffer");
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(button(offer, "Nadogradi"), Qt::LeftButton);
    ZuvConfirmDialog* progress = waitForDialog(&window, "updateProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(texts(progress).contains("Preuzimam novu verziju..."));
    QLabel* percent = progress->findChild<QLabel*>("updatePercent");
    ASSERT_NE(percent, nullptr);
    // The first tick may show 0 % before the first part has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return percent->isVisible() && percent->text() != "0 %"; }, 10000));
    // 4996 of 100000 bytes is 4.996 %, which rounds to 5. The label and the bar must agree on it.
    EXPECT_EQ(percent->text(), "5 %");
    EXPECT_EQ(progress->findChild<QProgressBar*>()->value(), 5);
    test::saveScreenshot(&window, "update_progress");
    QTest::mouseClick(button(progress, "Otkaži"), Qt::LeftButton);
    // The wait lasts ten seconds at most while the stall limit is 60 s, so it is the click on
    // "Otkaži" that ends the check.
    ASSERT_TRUE(checking->waitFinished());
    // Stopped by the user: no failure message, nothing left in the download folder.
    for (ZuvConfirmDialog* d : window.findChildren<ZuvConfirmDialog*>())
        EXPECT_FALSE(d->isVisible() && texts(d).contains("Nadogradnja nije uspela"));
    EXPECT_TRUE(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
