#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuv {

// The firm's global variables (its FGLOBAL row, ID='*'), cached per token, work server, firm and
// business year for the whole process.
class ZuvGlobalVariables
{
public:
    // The shared-dictionary key: the SHA-256 (hex) of the token without "Bearer ", the server without
    // trailing slashes, firm and year, joined by "|".
    static QString key(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year);
    static std::optional<QVariantMap> read(const QString& key);
    // Fails with "Nedostaje osnovni serverski FGLOBAL zapis ID=*." unless the row's ID is "*".
    static void replace(const QString& key, const QVariantMap& row);
    // Merges the values (keys in upper case) into the cached row; does nothing while no row is cached.
    static void update(const QString& key, const QVariantMap& values);
    static void clear();
    static int changeCounter();
};

// Tells each change of the cached rows as it happens (a replace, an update that found its row, a
// clear), with the counter after it; listeners run inside the call that made the change.
class ZuvGlobalVariableChanges : public QObject
{
    Q_OBJECT

public:
    static ZuvGlobalVariableChanges& instance();

signals:
    void changed(int counter);
};

} // namespace zuv
