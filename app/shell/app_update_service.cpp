#include "app/shell/app_update_service.h"

#include "app/server/package_download_client.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_device_config.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/assets/zuv_asset_trust.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "platform/zuv_json_number.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>

#include <cmath>

namespace zuv {

const char* const AppUpdateService::kCancelledText = "Preuzimanje je prekinuto.";

namespace {

constexpr char kUpdateLabel[] = "ZUV-UPDATE-V1";

struct CheckState
{
    bool running = false;
    bool done = false;
    std::optional<QString> versionForTests;
    std::optional<AppUpdateSettings> settingsForTests;
};

CheckState& state()
{
    static CheckState s;
    return s;
}

QString platformTitle(const QString& platform)
{
    return platform == u"windows" ? QStringLiteral("Windows") : QStringLiteral("Linux");
}

// The offer; true when the user chose "Nadogradi". A mandatory update leaves no other way out.
QCoro::Task<bool> showUpdateDialog(QWidget* context, QString current, AppUpdateManifest manifest, QString platform)
{
    ZuvDialogOptions options;
    options.barrierDismissible = !manifest.mandatory;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [current, manifest, platform](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("updateOffer"));
            dialog->setMaximumDialogWidth(520);
            dialog->setTitle(QStringLiteral("Nova verzija ZUV WEB-a"));
            auto* content = new QWidget;
            content->setMinimumWidth(420);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            auto line = [layout](const QString& text) {
                auto* label = new QLabel(text);
                label->setWordWrap(true);
                layout->addWidget(label);
                return label;
            };
            line(QStringLiteral("Dostupna je nova verzija za ") + platformTitle(platform) + QStringLiteral("."));
            layout->addSpacing(12);
            line(QStringLiteral("Trenutna verzija: ") + current);
            line(QStringLiteral("Nova verzija: ") + manifest.version);
            if (!manifest.notes.isEmpty()) {
                layout->addSpacing(12);
                line(manifest.notes);
            }
            if (manifest.mandatory) {
                layout->addSpacing(12);
                QLabel* must = line(QStringLiteral("Ova nadogradnja je obavezna za nastavak rada."));
                QFont semiBold = must->font();
                semiBold.setWeight(QFont::DemiBold);
                must->setFont(semiBold);
                dialog->setOnEscape([] {}); // Esc does not close a mandatory offer
            } else {
                dialog->addCloseAction(QStringLiteral("Kasnije"), false);
            }
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("Nadogradi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answer = awaitDialog(surface);
    const QVariant result = co_await answer;
    co_return result.toBool();
}

// The download's progress dialog: the moving bar until a fraction is known, then the percentage.
// "Otkaži" stops the download; nothing else closes it.
class UpdateProgress
{
public:
    UpdateProgress(QWidget* context, std::shared_ptr<std::atomic_bool> cancel)
    {
        m_surface = zuvParentDialogRoute(
            context,
            [this, cancel](ZuvDialogSurface*) {
                auto* dialog = new ZuvConfirmDialog;
                dialog->setObjectName(QStringLiteral("updateProgress"));
                dialog->setTitle(QStringLiteral("Nadogradnja ZUV WEB-a"));
                auto* content = new QWidget;
                content->setFixedWidth(380);
                auto* layout = new QVBoxLayout(content);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(new QLabel(QStringLiteral("Preuzimam novu verziju...")));
                m_bar = new QProgressBar;
                m_bar->setRange(0, 0);
                m_bar->setTextVisible(false);
                layout->addWidget(m_bar);
                m_percent = new QLabel;
                m_percent->setObjectName(QStringLiteral("updatePercent"));
                m_percent->hide();
                layout->addWidget(m_percent);
                dialog->setContent(content);
                dialog->setOnEscape([] {});
                QPushButton* stop = dialog->addAction(QStringLiteral("Otkaži"));
                QObject::connect(stop, &QPushButton::clicked, stop, [cancel, stop] {
                    cancel->store(true);
                    stop->setEnabled(false);
                });
                return dialog;
            },
            false, true);
    }
    ~UpdateProgress() { close(); }

    void show(std::optional<double> fraction)
    {
        if (!m_bar || !fraction)
            return;
        const int percent = int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 100));
        m_bar->setRange(0, 100);
        m_bar->setValue(percent);
        m_percent->setText(QString::number(percent) + QStringLiteral(" %"));
        m_percent->show();
    }
    void close()
    {
        if (m_surface)
            m_surface->finish();
        m_surface = nullptr;
    }

private:
    QPointer<ZuvDialogSurface> m_surface;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_percent;
};

// The failure of a download, check or installer start; the program keeps running.
QCoro::Task<> showUpdateFailure(QPointer<QWidget> context, QString failure)
{
    if (!context)
        co_return;
    const QString text = QStringLiteral("Nova verzija nije mogla da se preuzme ili pokrene.\n\n") + failure;
    QCoro::Task<> telling = showMessage(context.data(), text, QStringLiteral("Nadogradnja nije uspela"));
    co_await telling;
}

QCoro::Task<> downloadAndInstall(QPointer<QWidget> context, AppUpdateManifest manifest, AppUpdateSettings settings)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto progress = std::make_shared<UpdateProgress>(context.data(), cancel);
    QString failure;
    bool cancelled = false;
    QString path;
    try {
        QCoro::Task<QString> downloading = AppUpdateService::download(
            manifest, settings, [progress](std::optional<double> fraction) { progress->show(fraction); }, cancel);
        path = co_await downloading;
    } catch (const AppError& e) {
        failure = e.message();
        cancelled = cancel->load();
    }
    progress->close();
    if (cancelled)
        co_return; // the user stopped it: nothing to report, the offer comes again at the next start
    if (!failure.isEmpty()) {
        QCoro::Task<> telling = showUpdateFailure(context, failure);
        co_await telling;
        co_return;
    }
    if (settings.platform == u"windows") {
        bool started = false;
        QString launchFailure;
        try {
            QCoro::Task<bool> launching = AppUpdateService::launchWindowsUpdate(path, settings.powershell);
            started = co_await launching;
        } catch (const AppError& e) {
            launchFailure = e.message();
        }
        if (!launchFailure.isEmpty()) {
            QCoro::Task<> telling = showUpdateFailure(context, launchFailure);
            co_await telling;
            co_return;
        }
        // Declined elevation: the program keeps running and the installer stays where it is.
        if (!started)
            co_return;
        // The installer replaces the program: the session is released (at most 5 s) and it ends.
        const std::chrono::milliseconds bound{5000};
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication(bound);
        co_await closing;
        co_return;
    }
    if (context) {
        const QString text = QStringLiteral("Nova verzija ") + manifest.version
            + QStringLiteral(" je preuzeta i proverena:\n") + QDir::toNativeSeparators(path)
            + QStringLiteral("\n\nNa ovom sistemu instalaciju obavlja sistemski upravljač paketima.");
        QCoro::Task<> telling = showMessage(context.data(), text, QStringLiteral("Nadogradnja ZUV WEB-a"));
        co_await telling;
    }
}

} // namespace

std::optional<AppUpdateManifest> AppUpdateManifest::parse(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AppUpdateManifest m;
    // Any JSON value counts as the version's text; the build number after "+" is not compared.
    const QJsonValue version = o.value(QLatin1String("version"));
    m.publishedVersion = (version.isString() ? version.toString() : version.toVariant().toString()).trimmed();
    m.version = m.publishedVersion.section(QLatin1Char('+'), 0, 0).trimmed();
    m.url = o.value(QLatin1String("url")).toString().trimmed();
    m.mandatory = o.value(QLatin1String("mandatory")) == QJsonValue(true);
    m.notes = o.value(QLatin1String("notes")).toString().trimmed();
    m.size = zuvJsonInteger(o.value(QLatin1String("size"))).value_or(-1);
    m.sha256 = o.value(QLatin1String("sha256")).toString().trimmed().toLower();
    m.signature = QByteArray::fromBase64(o.value(QLatin1String("signature")).toString().toLatin1());
    if (m.version.isEmpty() || m.url.isEmpty())
        return std::nullopt;
    return m;
}

QByteArray AppUpdateManifest::signedMessage(const QString& platform) const
{
    const QString signedVersion = publishedVersion.isEmpty() ? version : publishedVersion;
    return (platform + u'\n' + signedVersion + u'\n' + QString::number(size) + u'\n' + sha256).toUtf8();
}

AppUpdateSettings AppUpdateSettings::fromPreferences()
{
    if (state().settingsForTests)
        return *state().settingsForTests;
    AppUpdateSettings s;
    // No download server is built in: a workstation without one configured asks nobody.
    s.serverUrl = ZuvPreferences::value(QStringLiteral("zuv.update.serverUrl")).toString().trimmed();
    s.publisherKey = assets::decodeAssetKey(ZuvPreferences::value(QStringLiteral("zuv.update.publisherKey")).toString().trimmed());
    s.platform = ZuvDeviceConfig::platformName();
    s.downloadFolder = QDir::tempPath();
    const QString root = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    s.powershell = root + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    return s;
}

QString AppUpdateSettings::manifestUrl() const
{
    QString base = serverUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/nuvex/download/") + platform + QStringLiteral("/version.json");
}

ZuvScopedOverride AppUpdateService::setVersionForTests(std::optional<QString> version)
{
    return ZuvScopedOverride::replace(state().versionForTests, std::move(version));
}
ZuvScopedOverride AppUpdateService::setSettingsForTests(std::optional<AppUpdateSettings> settings)
{
    return ZuvScopedOverride::replace(state().settingsForTests, std::move(settings));
}
ZuvScopedOverride AppUpdateService::freshForTests()
{
    const auto newStart = [] {
        state().running = false;
        state().done = false;
    };
    newStart();
    return ZuvScopedOverride(newStart);
}
bool AppUpdateService::checkDone() { return state().done; }

QString AppUpdateService::readZuvWebVersion()
{
    // Read once; every caller gets the same answer, a failure included.
    static const QString read = QCoreApplication::applicationVersion().isEmpty()
        ? QStringLiteral(ZUV_APP_VERSION)
        : QCoreApplication::applicationVersion();
    const QString& version = state().versionForTests ? *state().versionForTests : read;
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty())
        throw AppError(QStringLiteral("Verzija aplikacije nije dostupna iz build metapodataka."));
    return trimmed.section(QLatin1Char('+'), 0, 0);
}

QList<qint64> AppUpdateService::versionParts(const QString& text)
{
    static const QRegularExpression run(QStringLiteral("\\d+(?:\\.\\d+)*"));
    const QRegularExpressionMatch match = run.match(text);
    if (!match.hasMatch())
        return {0};
    QList<qint64> parts;
    for (const QString& piece : match.captured(0).split(u'.')) {
        bool ok = false;
        const qint64 v = piece.toLongLong(&ok);
        parts.append(ok ? v : 0);
    }
    return parts;
}

bool AppUpdateService::isNewerVersion(const QString& remote, const QString& current)
{
    const QList<qint64> a = versionParts(remote.section(u'+', 0, 0));
    const QList<qint64> b = versionParts(current.section(u'+', 0, 0));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QString AppUpdateService::installerFileName(const QString& version, const QString& platform)
{
    QString safe = version;
    for (QChar& c : safe) {
        const bool allowed = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.'
            || c == u'_' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    // The Windows installer; elsewhere the package for the system's package manager.
    return QStringLiteral("ZUV_WEB_Setup_") + safe + (platform == u"windows" ? QStringLiteral(".exe") : QStringLiteral(".deb"));
}

void AppUpdateService::verifyManifest(const AppUpdateManifest& manifest, const AppUpdateSettings& settings)
{
    if (settings.publisherKey.isEmpty())
        throw AppError(QStringLiteral("Izdavač nadogradnje nije podešen, pa paket ne može da se proveri."));
    if (manifest.size < 0 || manifest.sha256.size() != 64 || manifest.signature.isEmpty())
        throw AppError(QStringLiteral("Opis nove verzije ne sadrži potpis paketa."));
    if (!assets::verifyLabelled(settings.publisherKey, kUpdateLabel, manifest.signedMessage(settings.platform), manifest.signature))
        throw AppError(QStringLiteral("Potpis nove verzije nije ispravan."));
}

void AppUpdateService::verifyPackage(const QString& path, const AppUpdateManifest& manifest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Preuzeti paket ne može da se pročita."));
    if (file.size() != manifest.size)
        throw AppError(QStringLiteral("Preuzeti paket nema očekivanu veličinu."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    if (QString::fromLatin1(hash.result().toHex()) != manifest.sha256)
        throw AppError(QStringLiteral("Preuzeti paket nije isti kao objavljeni (SHA-256)."));
}

QCoro::Task<QString> AppUpdateService::download(AppUpdateManifest manifest, AppUpdateSettings settings, Progress progress,
                                                std::shared_ptr<std::atomic_bool> cancel)
{
    // What the transfer has received so far, written on the request's thread and read by the watch
    // below on this one.
    struct Seen
    {
        std::atomic<qint64> received{0};
        std::atomic<qint64> total{-1};
    };
    // Nothing is downloaded for a manifest that the publisher did not sign.
    verifyManifest(manifest, settings);
    auto seen = std::make_shared<Seen>();
    auto abort = std::make_shared<std::atomic_bool>(false);
    server::PackageRequest request;
    request.url = QUrl(manifest.url);
    request.startTimeoutMs = int(settings.startTimeout.count());
    request.abort = abort;
    // No more than was announced; a package of unknown size is bounded all the same.
    request.maxBytes = manifest.size >= 0 ? manifest.size : (qint64(2) << 30);
    request.progress = [seen](qint64 received, qint64 total) {
        seen->received.store(received);
        seen->total.store(total);
        return true; // the watch below stops the transfer through the abort flag
    };

    // The watch: reports the fraction, and stops the transfer when the user cancels or when nothing
    // arrived for the stall time.
    bool stalled = false;
    QElapsedTimer sinceData;
    sinceData.start();
    qint64 lastReceived = 0;
    std::optional<double> lastFraction;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancel && cancel->load())
            abort->store(true);
        const qint64 received = seen->received.load();
        if (received != lastReceived) {
            lastReceived = received;
            sinceData.restart();
        } else if (sinceData.elapsed() >= settings.stallTimeout.count()) {
            stalled = true;
            abort->store(true);
        }
        const qint64 total = seen->total.load() > 0 ? seen->total.load() : manifest.size;
        if (total > 0 && progress) {
            const double fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
            if (fraction != lastFraction) {
                lastFraction = fraction;
                progress(fraction);
            }
        }
    });
    watch.start();

    const QString path = QDir(settings.downloadFolder).filePath(installerFileName(manifest.version, settings.platform));
    QFile::remove(path);
    server::HttpResponse response;
    try {
        QFuture<server::HttpResponse> sending = server::PackageDownloadClient::package(std::move(request));
        response = co_await sending;
    } catch (const server::HttpError& e) {
        watch.stop();
        if (cancel && cancel->load())
            throw AppError(QString::fromUtf8(kCancelledText));
        if (stalled)
            throw AppError(QStringLiteral("Preuzimanje je zastalo: ništa nije stiglo za ")
                           + QString::number(settings.stallTimeout.count() / 1000.0, 'g', 3).replace(u'.', u',')
                           + QStringLiteral(" s."));
        throw AppError(e.message());
    }
    watch.stop();
    if (response.status != 200)
        throw AppError(QStringLiteral("Server za preuzimanje je odgovorio HTTP ") + QString::number(response.status) + u'.');
    if (progress) {
        if (const qint64 total = seen->total.load() > 0 ? seen->total.load() : manifest.size; total > 0)
            progress(std::clamp(double(response.body.size()) / double(total), 0.0, 1.0));
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(response.body) != response.body.size() || !out.commit())
        throw AppError(QStringLiteral("Preuzeti paket nije mogao da se sačuva u ") + QDir::toNativeSeparators(settings.downloadFolder)
                       + u'.');
    try {
        verifyPackage(path, manifest);
    } catch (...) {
        QFile::remove(path); // a package that failed its check is never left to be started
        throw;
    }
    co_return path;
}

QString AppUpdateService::windowsUpdateScript(const QString& installerPath)
{
    QString quoted = installerPath;
    quoted.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("try { Start-Process -FilePath '") + quoted
        + QStringLiteral("' -Verb RunAs -ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS' "
                         "-ErrorAction Stop | Out-Null; exit 0 } catch { $e = $_.Exception; while ($null -ne $e) { if (($e "
                         "-is [System.ComponentModel.Win32Exception]) -and ($e.NativeErrorCode -eq 1223)) { exit 23 }; $e = "
                         "$e.InnerException }; [Console]::Error.WriteLine($_.Exception.Message); exit 1 }");
}

QString AppUpdateService::encodeCommand(const QString& script)
{
    const QByteArray utf16(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    // QString holds UTF-16 in the machine's byte order; PowerShell wants little-endian.
    QByteArray little = utf16;
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (qsizetype i = 0; i + 1 < little.size(); i += 2)
            std::swap(little[i], little[i + 1]);
    }
    return QString::fromLatin1(little.toBase64());
}

QCoro::Task<bool> AppUpdateService::launchWindowsUpdate(QString installerPath, QString powershell,
                                                       std::chrono::milliseconds limit)
{
    // The script only starts the installer and answers; a PowerShell that hangs (a consent prompt
    // nobody answers) is ended at the limit, so nothing of it stays behind the program.
    const auto process = std::make_shared<QProcess>();
    process->start(powershell, {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-EncodedCommand"),
                                encodeCommand(windowsUpdateScript(installerPath))});
    auto watched = qCoro(process.get());
    const std::chrono::milliseconds startLimit{15000};
    QCoro::Task<bool> starting = watched.waitForStarted(startLimit);
    if (!co_await starting)
        throw AppError(QStringLiteral("Windows Setup nije pokrenut: ") + process->errorString());
    QCoro::Task<bool> finishing = watched.waitForFinished(limit);
    if (!co_await finishing) {
        process->kill();
        const std::chrono::milliseconds killLimit{2000};
        QCoro::Task<bool> ending = watched.waitForFinished(killLimit);
        co_await ending;
        throw AppError(QStringLiteral("Windows Setup nije odgovorio na vreme; instalacija nije pokrenuta."));
    }
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
        co_return true;
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 23)
        co_return false;
    throw AppError(QStringLiteral("Windows Setup: ") + QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
}

QCoro::Task<> AppUpdateService::checkForUpdates(QWidget* context)
{
    CheckState& s = state();
    if (s.running || s.done)
        co_return;
    s.running = true;
    QPointer<QWidget> mounted(context);
    try {
        const AppUpdateSettings settings = AppUpdateSettings::fromPreferences();
        if (settings.serverUrl.isEmpty())
            throw AppError(QStringLiteral("Server za nadogradnju nije podešen."));
        QFuture<server::HttpResponse> sending = server::PackageDownloadClient::document(
            QUrl(settings.manifestUrl()), int(settings.manifestTimeout.count()), 1 << 20);
        const server::HttpResponse response = co_await sending;
        std::optional<AppUpdateManifest> manifest;
        if (response.status == 200)
            manifest = AppUpdateManifest::parse(response.body);
        if (manifest) {
            const QString current = readZuvWebVersion();
            if (isNewerVersion(manifest->version, current) && mounted) {
                QCoro::Task<bool> offering = showUpdateDialog(mounted.data(), current, *manifest, settings.platform);
                const bool yes = co_await offering;
                if (yes && mounted) {
                    QCoro::Task<> installing = downloadAndInstall(mounted, *manifest, settings);
                    co_await installing;
                }
            }
        }
    } catch (const std::exception&) {
        // The check never shows an error: no answer, a bad reply or an unreadable version end it
        // quietly, and the next start asks again.
    }
    s.running = false;
    s.done = true;
}

} // namespace zuv
