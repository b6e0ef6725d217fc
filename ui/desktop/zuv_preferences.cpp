#include "ui/desktop/zuv_preferences.h"

#include "platform/zuv_standard_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cmath>

namespace zuv {

QString ZuvPreferences::filePath()
{
    return paths::appData() + QStringLiteral("/ZUVWEB/preferences.ini");
}

namespace {

bool flushed(QSettings& settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QVariant ZuvPreferences::value(const QString& key, const QVariant& fallback)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, fallback);
}

bool ZuvPreferences::contains(const QString& key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(key);
}

bool ZuvPreferences::setValue(const QString& key, const QVariant& value)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    return flushed(settings);
}

bool ZuvPreferences::remove(const QStringList& keys)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    bool any = false;
    for (const QString& key : keys) {
        if (settings.contains(key)) {
            settings.remove(key);
            any = true;
        }
    }
    return !any || flushed(settings);
}

std::optional<double> ZuvPreferences::number(const QString& key)
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = stored.toString().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace zuv
