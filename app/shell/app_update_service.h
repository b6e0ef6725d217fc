#pragma once

#include "platform/zuv_scoped_override.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

// What the download server says of the newest version. The package's size, SHA-256 and the
// publisher's Ed25519 signature over them let the device check what it downloaded.
struct AppUpdateManifest
{
    QString version;          // compared: the published text before any "+"
    QString publishedVersion; // as published, build number included; the signature covers it
    QString url;
    bool mandatory = false;
    QString notes;
    qint64 size = -1;
    QString sha256;
    QByteArray signature;

    // None when the reply is not an object with a version and an address.
    static std::optional<AppUpdateManifest> parse(const QByteArray& body);
    // The signed text: platform, version, size and SHA-256, one a line.
    QByteArray signedMessage(const QString& platform) const;
};

struct AppUpdateSettings
{
    QString serverUrl;            // the download server; preference "zuv.update.serverUrl" (none: no check)
    QByteArray publisherKey;      // Ed25519 public key; preference "zuv.update.publisherKey" (Base64)
    QString platform;             // "windows" or "linux"
    QString downloadFolder;       // the system's temporary folder
    std::chrono::milliseconds manifestTimeout{8000};
    std::chrono::milliseconds startTimeout{15000};
    // A download that receives nothing for this long stops by itself.
    std::chrono::milliseconds stallTimeout{45000};
    // Windows only: the PowerShell that starts the installer elevated.
    QString powershell;

    static AppUpdateSettings fromPreferences();
    QString manifestUrl() const;
};

// The one update check per start of a main-window or remote-support process: offer, download with
// progress, check size, SHA-256 and the publisher's signature, then install. On Windows the
// installer is started elevated and the program ends; elsewhere the system's package manager
// installs the checked package, and the program says so.
class AppUpdateService
{
public:
    static QCoro::Task<> checkForUpdates(QWidget* context);
    // "1.0.14" of "1.0.14+15"; raises AppError when the build carries no version.
    static QString readZuvWebVersion();

    static bool isNewerVersion(const QString& remote, const QString& current);
    static QList<qint64> versionParts(const QString& text);
    static QString installerFileName(const QString& version, const QString& platform);

    // Downloads the package into the settings' folder and checks it; the path of the checked file.
    // progress gets the fraction (none while the length is unknown). Setting cancel stops it.
    using Progress = std::function<void(std::optional<double> fraction)>;
    static QCoro::Task<QString> download(AppUpdateManifest manifest, AppUpdateSettings settings, Progress progress,
                                         std::shared_ptr<std::atomic_bool> cancel);
    // Raise AppError unless the publisher signed the manifest, and unless the file has its size and
    // SHA-256.
    static void verifyManifest(const AppUpdateManifest& manifest, const AppUpdateSettings& settings);
    static void verifyPackage(const QString& path, const AppUpdateManifest& manifest);

    // The installer start: true when started, false when the user declined elevation; raises
    // AppError naming "Windows Setup" otherwise, also when PowerShell has not answered within the
    // limit (it is then ended). Never waits on the UI thread.
    static QCoro::Task<bool> launchWindowsUpdate(QString installerPath, QString powershell,
                                                 std::chrono::milliseconds limit = std::chrono::minutes(3));
    static QString windowsUpdateScript(const QString& installerPath);
    static QString encodeCommand(const QString& script);

    // Tests: the version and the settings, each until the returned override goes; the
    // once-per-process marks forgotten (a new start), now and again when the override goes.
    static ZuvScopedOverride setVersionForTests(std::optional<QString> version);
    static ZuvScopedOverride setSettingsForTests(std::optional<AppUpdateSettings> settings);
    static ZuvScopedOverride freshForTests();
    static bool checkDone();

    // The message a user sees when the download was stopped by the user.
    static const char* const kCancelledText;
};

} // namespace zuv
