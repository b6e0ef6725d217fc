/*
 * Hands addresses and files to the desktop and reports whether the hand-over worked; an address of
 * another scheme or a missing file is refused before anything is started.
 */
#include "platform/zuv_desktop_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace zuv::desktop {

bool openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                           && scheme != QLatin1String("mailto")))
        return false;
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString& path)
{
    // The path is made absolute below, so a relative one is resolved against the current
    // directory.
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool revealFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
#ifdef Q_OS_WIN
    // The switch and the path form one argument, with backslashes for Explorer. True means only
    // that the process started.
    return QProcess::startDetached(QStringLiteral("explorer.exe"),
                                   {QStringLiteral("/select,") + QDir::toNativeSeparators(info.absoluteFilePath())});
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
#endif
}

} // namespace zuv::desktop
