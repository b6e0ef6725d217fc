#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zuv {

// The workstation's key-value preferences store, shared by every process of the program: an INI
// file under APPDATA/ZUVWEB. Every call opens the file afresh, so a value another process (a child
// window) wrote is seen at once; the last write wins. Writes report whether they reached the disk.
class ZuvPreferences
{
public:
    static QString filePath();

    static QVariant value(const QString& key, const QVariant& fallback = {});
    static bool contains(const QString& key);
    // False when the store could not be written.
    [[nodiscard]] static bool setValue(const QString& key, const QVariant& value);
    [[nodiscard]] static bool remove(const QStringList& keys);

    // A stored number, when the entry exists and reads as a finite number.
    static std::optional<double> number(const QString& key);
};

} // namespace zuv
