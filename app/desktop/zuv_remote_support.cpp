/*
 * Finds or downloads a support client whose SHA-256 equals the digest pinned in the preferences,
 * and starts it from a small status dialog. showZuvRemoteSupport drives the sequence: it loads the
 * settings, searches this machine with zuvInstalledRemoteSupportClient and, if that finds nothing,
 * calls prepareZuvRemoteSupport to download. Both compare a file's digest before they return its
 * path, and without a valid pinned digest neither returns one. The download's progress callback
 * runs on another thread and shares a Progress record with the waiting coroutine. Failures travel
 * as exceptions to the dialog, which shows their text.
 */
#include "app/desktop/zuv_remote_support.h"

#include "app/server/package_download_client.h"
#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <memory>
#include <qcoro/qcoroprocess.h>

namespace zuv {

namespace {

const QString kClientName = QStringLiteral("ZUVPodrskaKlijent.exe");
const QString kDownloadName = QStringLiteral("ZUV_Podrska_Klijent.exe");
const QString kNoDigest = QStringLiteral("ZUV Podrška nije podešena: nedostaje provereni otisak klijenta.");

// Allows one support dialog at a time. It is set before the first suspension of
// showZuvRemoteSupport, so a second call made while the first is waiting returns at once.
bool g_dialogOpen = false;

// The order of the tests matters. zuvFileSha256 gives an empty string for a file it cannot read,
// and an unset digest is empty as well; asking pinned() first keeps those two from comparing
// equal.
bool verified(const QString& path, const ZuvRemoteSupportSettings& settings)
{
    return settings.pinned() && QFileInfo(path).isFile() && zuvFileSha256(path) == settings.pinnedSha256;
}

#ifdef Q_OS_WIN
// Replaces %NAME% by the environment variable of that name. With ProgramFiles set to C:\Program
// Files, "%ProgramFiles%\Zuv" becomes "C:\Program Files\Zuv". A name that is not set stays as
// written, percent signs included, and inserted values are not expanded again.
QString expandPercentNames(QString text)
{
    static const QRegularExpression name(QStringLiteral("%([^%]+)%"));
    QString result;
    qsizetype at = 0;
    for (auto match = name.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        result += text.mid(at, m.capturedStart() - at);
        const QByteArray variable = m.captured(1).toLocal8Bit();
        result += qEnvironmentVariableIsSet(variable.constData()) ? qEnvironmentVariable(variable.constData()) : m.captured(0);
        at = m.capturedEnd();
    }
    return result + text.mid(at);
}

// Runs reg.exe and takes the text after the first listed type name that is followed by white
// space: the line "(Default)  REG_SZ  "C:\Zuv\a.exe"" gives C:\Zuv\a.exe, without the quotes. A
// non-zero exit code, as for a key that does not exist, gives nullopt, while a query that cannot
// start or takes over five seconds throws.
QCoro::Task<std::optional<QString>> registryValue(QStringList arguments, QStringList types)
{
    QProcess process;
    process.start(QStringLiteral("reg.exe"), arguments);
    if (!co_await qCoro(process).waitForStarted(5000))
        throw AppError(process.errorString());
    if (!co_await qCoro(process).waitForFinished(5000)) {
        process.kill();
        throw AppError(QStringLiteral("Upit registra je trajao predugo."));
    }
    if (process.exitCode() != 0)
        co_return std::nullopt;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        for (const QString& type : types) {
            const qsizetype at = line.indexOf(type);
            if (at >= 0 && at + type.size() < line.size() && line.at(at + type.size()).isSpace()) {
                const QString value = line.mid(at + type.size()).trimmed().remove(QLatin1Char('"'));
                if (!value.isEmpty())
                    co_return value;
            }
        }
    }
    co_return std::nullopt;
}
#endif

} // namespace

ZuvRemoteSupportSettings ZuvRemoteSupportSettings::load()
{
    ZuvRemoteSupportSettings settings;
    // Lower case is needed because pinned() accepts only the digits a to f in that form and
    // toHex() produces them so. A digest entered in capitals works after this step.
    settings.pinnedSha256 = ZuvPreferences::value(QStringLiteral("zuv.remoteSupport.sha256")).toString().trimmed().toLower();
    settings.downloadBaseUrl = ZuvPreferences::value(QStringLiteral("zuv.remoteSupport.downloadUrl")).toString().trimmed();
    return settings;
}

bool ZuvRemoteSupportSettings::pinned() const
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(pinnedSha256).hasMatch();
}

// Gives lower-case hex, or an empty string when the file cannot be opened or read. A pinned digest
// has 64 digits, so a failed read never matches one.
QString zuvFileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Collects possible paths first and hashes them afterwards, in the order they were added, so the
// first match wins. Registry entries come before the application's own folder, then the program
// folders and Downloads. Outside Windows the registry part is not compiled. A path that does not
// exist costs nothing more than the isFile() test in verified().
QCoro::Task<std::optional<QString>> zuvInstalledRemoteSupportClient(ZuvRemoteSupportSettings settings)
{
    // No pinned digest: nothing found is trusted, wherever it lies.
    if (!settings.pinned())
        co_return std::nullopt;
    QStringList candidates;
#ifdef Q_OS_WIN
    for (const QString& hive : {QStringLiteral("HKCU"), QStringLiteral("HKLM")}) {
        for (const QString& name : {kClientName, kDownloadName}) {
            const QString key = hive + QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name;
            const QStringList arguments{QStringLiteral("query"), key, QStringLiteral("/ve")};
            const QStringList types{QStringLiteral("REG_SZ")};
            if (auto value = co_await registryValue(arguments, types))
                candidates.append(*value);
        }
    }
    // InstallLocation holds a folder, so the client's name is added to it; the App Paths values
    // above are taken as complete file paths. The value may contain %NAME% parts, which are
    // expanded first.
    for (const QString& key : {QStringLiteral("HKLM\\Software\\ZUVPodrskaKlijent\\InstallState\\ZUVPodrskaKlijent"),
                               QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZUVPodrskaKlijent"),
                               QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZUVPodrskaKlijent")}) {
        const QStringList arguments{QStringLiteral("query"), key, QStringLiteral("/v"), QStringLiteral("InstallLocation")};
        const QStringList types{QStringLiteral("REG_EXPAND_SZ"), QStringLiteral("REG_SZ")};
        if (auto value = co_await registryValue(arguments, types))
            candidates.append(QDir(expandPercentNames(*value)).filePath(kClientName));
    }
#endif
    const QDir own(QCoreApplication::applicationDirPath());
    candidates.append(own.filePath(kClientName));
    candidates.append(own.filePath(kDownloadName));
    // In a 32-bit process on 64-bit Windows, ProgramFiles names the x86 folder and ProgramW6432
    // the 64-bit one. Two variables may name the same folder; that only tests the same path twice.
    for (const char* variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        if (qEnvironmentVariableIsSet(variable))
            candidates.append(QDir(qEnvironmentVariable(variable)).filePath(QStringLiteral("ZUVPodrskaKlijent/") + kClientName));
    }
    if (qEnvironmentVariableIsSet("LOCALAPPDATA"))
        candidates.append(QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(QStringLiteral("Programs/ZUVPodrskaKlijent/") + kClientName));
    if (qEnvironmentVariableIsSet("USERPROFILE"))
        candidates.append(QDir(qEnvironmentVariable("USERPROFILE")).filePath(QStringLiteral("Downloads/") + kDownloadName));
    for (const QString& candidate : std::as_const(candidates)) {
        // Every candidate must be the pinned build, not only the one in Downloads.
        if (verified(candidate, settings))
            co_return candidate;
    }
    co_return std::nullopt;
}

// With a known total the percentage is rounded down: 1500000 of 4000000 gives 37%. A total of 0 or
// less means that the size is unknown, which also avoids dividing by zero, and the amount is shown
// instead: 1572864 bytes give 1.5 MB.
QString zuvRemoteSupportProgressText(qint64 received, qint64 total)
{
    if (total >= 1)
        return QStringLiteral("Preuzimam ZUV Podrška Klijent… %1%").arg(received * 100 / total);
    return QStringLiteral("Preuzimam ZUV Podrška Klijent… %1 MB").arg(double(received) / 1048576.0, 0, 'f', 1);
}

QCoro::Task<QString> prepareZuvRemoteSupport(QString directory,
                                             std::function<void(const QString&)> onStatus,
                                             ZuvRemoteSupportSettings settings)
{
    if (!settings.pinned())
        throw AppError(kNoDigest);
    const auto status = [&](const QString& text) {
        if (onStatus)
            onStatus(text);
    };
    if (!QDir().mkpath(directory))
        throw AppError(QStringLiteral("Fascikla ") + directory + QStringLiteral(" nije napravljena."));
    const QString target = QDir(directory).filePath(kDownloadName);
    if (QFileInfo::exists(target)) {
        status(QStringLiteral("Proveravam ZUV Podrška Klijent…"));
        if (zuvFileSha256(target) == settings.pinnedSha256)
            co_return target;
        // QFile::rename does not replace an existing file, so a copy with another digest has to go
        // before the new one can take its name.
        QFile::remove(target);
    }
    QUrl url(settings.downloadBaseUrl);
    const bool loopback = server::HttpClient::isLoopbackHost(url.host());
    // Plain http is accepted only for a loopback host; other hosts need https. The path and query
    // of the configured address are then replaced, so only its scheme, host and port choose where
    // the download comes from.
    if (!url.isValid() || url.host().isEmpty() || !(url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && loopback)))
        throw AppError(QStringLiteral("Adresa za preuzimanje ZUV podrške nije ispravna."));
    url.setPath(QString::fromLatin1(kRemoteSupportDownloadPath));
    url.setQuery(QStringLiteral("v=20261209-title-tray"));

    const QString partPath = target + QStringLiteral(".part");
    QFile part(partPath);
    // Removes the partial file however this call ends. After a successful rename nothing is left
    // under that name, so the removal does nothing. The file is closed first because Windows does
    // not delete a file that is open, and cleanup is declared after part so that its reference is
    // still valid then.
    struct Cleanup
    {
        QFile& file;
        QString path;
        ~Cleanup()
        {
            file.close();
            QFile::remove(path);
        }
    } cleanup{part, partPath};

    status(QStringLiteral("Preuzimam ZUV Podrška Klijent…"));
    // The progress function runs on the request's thread. It keeps its own idle clock and posts each
    // new text to this thread; texts that arrive after this call has ended find no one to show them.
    struct Progress
    {
        std::function<void(const QString&)> show; // UI thread only
        QString lastText;                         // request thread only
        // Starting at -1 makes the first callback count as a change even when 0 bytes have
        // arrived. That starts sinceData before elapsed() is ever asked, which an unstarted
        // QElapsedTimer does not support.
        qint64 lastReceived = -1;                 // request thread only, read after its end
        qint64 lastTotal = -1;                    // the same
        QElapsedTimer sinceData;                  // request thread only
        std::atomic_bool stalled = false;
    };
    auto progress = std::make_shared<Progress>();
    progress->show = status;
    const int idleTimeoutMs = settings.idleTimeoutMs;
    server::PackageRequest request;
    request.url = url;
    // The head must come within the response limit; the body then has the idle limit only.
    request.startTimeoutMs = settings.responseTimeoutMs;
    request.maxBytes = settings.sizeLimit;
    request.abort = std::make_shared<std::atomic_bool>(false);
    request.progress = [weak = std::weak_ptr<Progress>(progress), idleTimeoutMs](qint64 received, qint64 total) {
        const std::shared_ptr<Progress> p = weak.lock();
        if (!p)
            return false;
        p->lastTotal = total;
        // The idle clock restarts only when the byte count changes. With a limit of 20000 ms, a
        // count that stays at 4096 is tolerated for 20 seconds; the next callback after that sets
        // stalled and returns false, which stops the request. stalled lets the handler below tell
        // this stop from another abort.
        if (received != p->lastReceived) {
            p->lastReceived = received;
            p->sinceData.restart();
        } else if (p->sinceData.elapsed() > idleTimeoutMs) {
            p->stalled = true;
            return false;
        }
        if (received > 0) {
            const QString text = zuvRemoteSupportProgressText(received, total);
            if (text != p->lastText) {
                p->lastText = text;
                QMetaObject::invokeMethod(
                    qApp,
                    [weak, text] {
                        if (const std::shared_ptr<Progress> shown = weak.lock())
                            shown->show(text);
                    },
                    Qt::QueuedConnection);
            }
        }
        return true;
    };
    // Should this call be dropped while the download runs, the download stops too.
    struct AbortOnExit
    {
        // A copy of the shared flag, taken before the request is moved away. It is also set on a
        // normal exit, when the request has already ended.
        server::AbortFlag flag;
        ~AbortOnExit() { flag->store(true); }
    } abortOnExit{request.abort};
    server::HttpResponse reply;
    try {
        QFuture<server::HttpResponse> sending = server::PackageDownloadClient::package(std::move(request));
        reply = co_await sending;
    } catch (const server::HttpError& error) {
        switch (error.kind()) {
        case server::HttpError::Kind::Timeout:
            throw AppError(QStringLiteral("Server za preuzimanje nije odgovorio na vreme."));
        case server::HttpError::Kind::TooLarge:
            throw AppError(QStringLiteral("Preuzeti paket je prevelik."));
        case server::HttpError::Kind::Aborted:
            if (progress->stalled)
                throw AppError(QStringLiteral("Preuzimanje je prekinuto: server ne šalje podatke."));
            throw;
        case server::HttpError::Kind::Connection:
            // A body cut short of its announced size is an unfinished download, not a lost server.
            if (progress->lastTotal >= 1 && progress->lastReceived > 0 && progress->lastReceived < progress->lastTotal)
                throw AppError(QStringLiteral("Preuzimanje nije završeno. Pokušajte ponovo."));
            throw;
        default:
            throw;
        }
    }
    // The texts queued by the request's thread were posted before its end and are shown by now.
    if (reply.status != 200)
        throw AppError(QStringLiteral("Preuzimanje nije uspelo (HTTP %1).").arg(reply.status));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(part.errorString());
    bool lengthKnown = false;
    // A missing or unreadable header leaves lengthKnown false. The final text then shows
    // megabytes, and the length comparison is skipped; the digest still decides.
    const qint64 length = reply.header("content-length").trimmed().toLongLong(&lengthKnown);
    const qint64 received = reply.body.size();
    if (received > settings.sizeLimit)
        throw AppError(QStringLiteral("Preuzeti paket je prevelik."));
    if (part.write(reply.body) != received)
        throw AppError(part.errorString());
    // The last figure, unless the request's thread has shown it already.
    const QString finalText = zuvRemoteSupportProgressText(received, lengthKnown ? length : -1);
    if (received > 0 && finalText != progress->lastText)
        status(finalText);
    // write() may only have filled QFile's buffer. Flushing here brings a full disk to light as an
    // error of its own, before the length and digest are looked at.
    if (!part.flush())
        throw AppError(part.errorString());
    part.close();
    if (lengthKnown && length >= 1 && received != length)
        throw AppError(QStringLiteral("Preuzimanje nije završeno. Pokušajte ponovo."));
    status(QStringLiteral("Proveravam preuzeti program…"));
    // The digest is taken from the closed file on disk, so it covers what was really written. Only
    // after it matches does the file get the target name, where a later call looks first.
    if (zuvFileSha256(partPath) != settings.pinnedSha256)
        throw AppError(QStringLiteral("Paket ne odgovara proverenoj verziji ZUV podrške."));
    if (!QFile::rename(partPath, target))
        throw AppError(QStringLiteral("Preuzeti program nije sačuvan."));
    co_return target;
}

bool zuvStartRemoteSupportClient(const QString& path)
{
    // The client runs detached and so outlives this application. The path goes in as the program
    // itself, with an empty argument list, so spaces in it need no quoting.
    return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
}

QCoro::Task<void> showZuvRemoteSupport(QWidget* context, std::function<bool(const QString&)> start)
{
    if (g_dialogOpen)
        co_return;
    g_dialogOpen = true;
    struct Flag
    {
        ~Flag() { g_dialogOpen = false; }
    } flag;

    // The dialog can be destroyed while this coroutine is suspended. These pointers turn null
    // then, which is why they are tested before each use after a co_await.
    QPointer<QLabel> statusLabel;
    QPointer<ZuvBusyIndicator> progress;
    QPointer<QWidget> gap;
    QPointer<ZuvConfirmDialog> dialog;
    bool working = true;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* d = new ZuvConfirmDialog(parent);
            d->setTitle(QStringLiteral("Remote Desktop — ZUV Podrška"));
            // The content is 380 wide; the dialog's own insets come around it.
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("zuvRemoteSupportContent"));
            box->setFixedWidth(380);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(QStringLiteral("Tražim ZUV Podrška Klijent…"), box);
            label->setObjectName(QStringLiteral("zuvRemoteSupportStatus"));
            label->setWordWrap(true);
            auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, box);
            bar->setObjectName(QStringLiteral("zuvRemoteSupportProgress"));
            bar->start();
            column->addWidget(label);
            // The gap belongs to the bar: a final message stands alone.
            auto* barGap = new QWidget(box);
            barGap->setFixedHeight(16);
            column->addWidget(barGap);
            column->addWidget(bar);
            d->setContent(box);
            d->setKeyboardActions(true);
            // While it works, neither Escape nor a press beside it closes the dialog.
            d->setOnEscape([&working, d] {
                if (!working)
                    d->closeWith(QVariant());
            });
            statusLabel = label;
            progress = bar;
            gap = barGap;
            dialog = d;
            return d;
        },
        options);
    try {
        const ZuvRemoteSupportSettings settings = ZuvRemoteSupportSettings::load();
        std::optional<QString> file = co_await zuvInstalledRemoteSupportClient(settings);
        if (!file) {
            const QString directory = paths::localAppData() + QStringLiteral("/ZUVWEB/ZUVPodrska");
            const std::function<void(const QString&)> onStatus = [&](const QString& text) {
                if (statusLabel && statusLabel->text() != text)
                    statusLabel->setText(text);
            };
            file = co_await prepareZuvRemoteSupport(directory, onStatus, settings);
        }
        // Without its dialog the request counts as withdrawn: a client found or downloaded
        // meanwhile is not started.
        if (!surface)
            co_return;
        // An empty start function is treated like a failed start. The exception is caught just
        // below and ends up as the dialog's message.
        if (!start || !start(*file))
            throw AppError(QStringLiteral("ZUV Podrška Klijent nije pokrenut."));
        surface->finish();
        co_return;
    } catch (const AppError& error) {
        working = false;
        if (statusLabel)
            statusLabel->setText(error.message());
    } catch (const std::exception& error) {
        working = false;
        if (statusLabel)
            statusLabel->setText(QString::fromUtf8(error.what()));
    }
    if (!surface || !dialog)
        co_return;
    if (progress)
        progress->stop();
    if (gap)
        gap->hide();
    dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Text, true);
    // The button joins a dialog that is already on screen, and Qt leaves a child widget added that
    // late hidden until it is shown. It needs to be visible before it can take the focus.
    dialog->actions().last()->show();
    dialog->actions().last()->setFocus();
    // Waiting here keeps flag alive, so no second dialog opens while the message is still being
    // read.
    co_await zuvDialogResult(surface);
}

} // namespace zuv

