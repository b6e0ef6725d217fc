/*
 * Picks standard folders from environment variables, read again at each call, with Linux defaults
 * under the home folder or the system's own paths.
 */
#include "platform/zuv_standard_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace zuv::paths {
namespace {

// Unset and empty variables both give an empty result, which sends the caller to its next choice.
// Cleaning drops a trailing slash, so callers can append "/Fonts" and the like.
QString fromEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}

QString xdgDataHome()
{
    if (QString v = fromEnv("XDG_DATA_HOME"); !v.isEmpty())
        return v;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

} // namespace

QString localAppData()
{
    if (QString v = fromEnv("LOCALAPPDATA"); !v.isEmpty())
        return v;
    return xdgDataHome();
}

// Falls back to the configuration folder, not to the data folder localAppData uses.
QString appData()
{
    if (QString v = fromEnv("APPDATA"); !v.isEmpty())
        return v;
    if (QString v = fromEnv("XDG_CONFIG_HOME"); !v.isEmpty())
        return v;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString programData()
{
    if (QString v = fromEnv("PROGRAMDATA"); !v.isEmpty())
        return v;
    // Machine-wide folders on Linux are not writable by users; the device file lives per user.
    return xdgDataHome() + QStringLiteral("/ProgramData");
}

QString windowsFonts()
{
    if (QString v = fromEnv("WINDIR"); !v.isEmpty())
        return v + QStringLiteral("/Fonts");
    return QStringLiteral("/usr/share/fonts");
}

QString tempDir()
{
    return QDir::cleanPath(QDir::tempPath());
}

} // namespace zuv::paths
